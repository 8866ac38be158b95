/*
 * Edits one byte through a row of inputs: a check box for each one-bit part and a spin box for
 * each wider part. setValue spreads a read byte over the inputs, and value lays the inputs back
 * over the held byte. The filling flag keeps changes made by setValue from counting as edits.
 */
#include "bitfieldedit.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>

BitFieldEdit::BitFieldEdit(const QList<FieldBits> &parts, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const FieldBits &bits : parts) {
        const QString label = QCoreApplication::translate("WritableField", bits.label);
        QWidget *input = nullptr;
        if (bits.width == 1) {
            auto *box = new QCheckBox(label);
            connect(box, &QCheckBox::toggled, this, &BitFieldEdit::partEdited);
            input = box;
        } else {
            auto *number = new QSpinBox;
            // A spin box shows the raw bits plus the part's offset. For example, width 3 at shift
            // 2 with offset 1 gives mask 0x1C, raw values 0..7, shown as 1..8.
            number->setRange(bits.offset, bits.offset + int(mask(bits) >> bits.shift));
            connect(number, QOverload<int>::of(&QSpinBox::valueChanged), this, &BitFieldEdit::partEdited);
            layout->addWidget(new QLabel(label));
            input = number;
        }
        // Named by shift, so switchFor and numberFor find each part by its shift.
        input->setObjectName(QStringLiteral("bits%1").arg(bits.shift));
        layout->addWidget(input);
        shown << Part{bits, input};
    }
    layout->addStretch();
}

void BitFieldEdit::setValue(const QString &text)
{
    known = !text.isEmpty();
    // Only the low 8 bits are kept, and text that is not a number gives 0. Empty text clears every
    // part and leaves the value unknown.
    held = text.toUInt() & 0xFF;
    filling = true;
    for (const Part &part : qAsConst(shown))
        setPart(part, held);
    filling = false;
}

QString BitFieldEdit::value() const
{
    if (!known)
        return QString();
    unsigned byte = held;
    for (const Part &part : shown)
        byte = (byte & ~mask(part.bits)) | (partValue(part) << part.bits.shift);
    return QString::number(byte);
}

QAbstractButton *BitFieldEdit::switchFor(int shift) const
{
    return findChild<QAbstractButton *>(QStringLiteral("bits%1").arg(shift));
}

QSpinBox *BitFieldEdit::numberFor(int shift) const
{
    return findChild<QSpinBox *>(QStringLiteral("bits%1").arg(shift));
}

// A change the person made, not one a read filled in.
void BitFieldEdit::partEdited()
{
    if (filling)
        return;
    // Any edit makes the value known, so value() returns text even after an empty read.
    known = true;
    emit edited();
}

unsigned BitFieldEdit::mask(const FieldBits &bits) const
{
    // For example, width 2 at shift 4 gives 3 << 4 = 0x30.
    return ((1u << bits.width) - 1) << bits.shift;
}

unsigned BitFieldEdit::partValue(const Part &part) const
{
    if (auto *box = qobject_cast<QCheckBox *>(part.input))
        return box->isChecked() ? 1 : 0;
    // Anything that is not a check box is a spin box, since the constructor creates only those two
    // kinds of input.
    return unsigned(static_cast<QSpinBox *>(part.input)->value() - part.bits.offset);
}

void BitFieldEdit::setPart(const Part &part, unsigned byte)
{
    // For example, byte 0xA5 with mask 0x30 and shift 4 gives 0x20 >> 4 = 2, shown as 2 plus the
    // offset.
    const unsigned bits = (byte & mask(part.bits)) >> part.bits.shift;
    if (auto *box = qobject_cast<QCheckBox *>(part.input))
        box->setChecked(bits != 0);
    else
        static_cast<QSpinBox *>(part.input)->setValue(int(bits) + part.bits.offset);
}
