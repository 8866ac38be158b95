/*
 * Shrinks wanted to fit available, then clamps its top-left corner so the whole rectangle lies
 * inside, moving it only when it sticks out.
 */
#include "screenfit.h"

#include <QtGlobal>

QRect fitInside(const QRect &wanted, const QRect &available)
{
    const QSize size = wanted.size().boundedTo(available.size());
    const int left = qBound(available.left(), wanted.left(), available.left() + available.width() - size.width());
    const int top = qBound(available.top(), wanted.top(), available.top() + available.height() - size.height());
    return {QPoint(left, top), size};
}
