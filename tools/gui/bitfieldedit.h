#ifndef PARKLINK_GUI_BITFIELDEDIT_H
#define PARKLINK_GUI_BITFIELDEDIT_H

#include <QList>
#include <QWidget>

#include "fields.h"

class QAbstractButton;
class QSpinBox;

// A byte of switches and small numbers, each part under its own name, for
// a field the device keeps as one number. Bits without a name keep the
// value they were read with.
class BitFieldEdit : public QWidget
{
    Q_OBJECT
public:
    explicit BitFieldEdit(const QList<FieldBits> &parts, QWidget *parent = nullptr);

    // The byte as decimal text; empty shows every part cleared and reads
    // back empty until a part is changed.
    void setValue(const QString &text);
    QString value() const;

    QAbstractButton *switchFor(int shift) const;
    QSpinBox *numberFor(int shift) const;

signals:
    void edited();

private:
    struct Part {
        FieldBits bits;
        QWidget *input;
    };

    void partEdited();
    unsigned mask(const FieldBits &bits) const;
    unsigned partValue(const Part &part) const;
    void setPart(const Part &part, unsigned byte);

    QList<Part> shown;
    unsigned held = 0;     // the byte as read, for the bits without a name
    bool known = false;
    bool filling = false;
};

#endif // PARKLINK_GUI_BITFIELDEDIT_H
