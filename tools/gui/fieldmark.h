#ifndef PARKLINK_GUI_FIELDMARK_H
#define PARKLINK_GUI_FIELDMARK_H

#include <QString>

class QWidget;

// An input field whose text was refused: a red frame, the reason as its
// tooltip, and the property "invalid" set, until the text changes or passes.
void markInvalid(QWidget *field, const QString &reason);
void clearMark(QWidget *field);
bool isMarkedInvalid(const QWidget *field);

#endif // PARKLINK_GUI_FIELDMARK_H
