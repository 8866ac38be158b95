/*
 * Marks an input field as refused with a fixed red style sheet, the reason as its tooltip and a
 * boolean "invalid" property, and clears all three again.
 */
#include "fieldmark.h"

#include <QStyle>
#include <QVariant>
#include <QWidget>

namespace {

const char INVALID_PROPERTY[] = "invalid";

void restyle(QWidget *field)
{
    // Unpolishing and polishing makes the style re-read the widget, so selectors on the property
    // see its new value.
    field->style()->unpolish(field);
    field->style()->polish(field);
    field->update();
}

} // namespace

void markInvalid(QWidget *field, const QString &reason)
{
    field->setProperty(INVALID_PROPERTY, true);
    field->setStyleSheet(QStringLiteral("border: 2px solid #c01c1c; background: #fff0f0;"));
    field->setToolTip(reason);
    restyle(field);
}

void clearMark(QWidget *field)
{
    if (!isMarkedInvalid(field))
        return;
    field->setProperty(INVALID_PROPERTY, false);
    field->setStyleSheet(QString());
    field->setToolTip(QString());
    restyle(field);
}

bool isMarkedInvalid(const QWidget *field)
{
    return field->property(INVALID_PROPERTY).toBool();
}
