#ifndef PARKLINK_GUI_SCREENFIT_H
#define PARKLINK_GUI_SCREENFIT_H

#include <QRect>

// `wanted` made no larger than `available` and moved inside it, keeping
// its place where it fits: a window restored from a larger screen opens
// whole on a laptop.
QRect fitInside(const QRect &wanted, const QRect &available);

#endif // PARKLINK_GUI_SCREENFIT_H
