#include "widgets/ktcombobox.h"

#include <QSerialPortInfo>

#include <algorithm>

#include "core/common/qtcompat.h"

namespace {
int portNumber(const QString &name)
{
    return name.mid(3).toInt();
}
} // namespace

QStringList SerialPortNames::sortByNumber(QStringList names)
{
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return portNumber(a) < portNumber(b); });
    return names;
}

void SerialPortNames::run()
{
    QStringList names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        if (!QtCompat::isPortBusy(info))
            names.append(info.portName());
    }
    emit sendNames(sortByNumber(names));
}

KTComboBox::KTComboBox(QWidget *parent)
    : QComboBox(parent)
{
    // As a child the scan can be found (and waited for) from outside.
    portNames.setParent(this);
    connect(&portNames, &SerialPortNames::sendNames, this, &KTComboBox::refreshCOM);
    portNames.start();
}

KTComboBox::~KTComboBox()
{
    // The scan thread must not outlive its object.
    portNames.wait();
}

void KTComboBox::setDefaultPort(const QString &port)
{
    defaultPort = port;
}

void KTComboBox::showPopup()
{
    QComboBox::showPopup();
    portNames.start();
}

void KTComboBox::refreshCOM(QStringList names)
{
    QStringList shown;
    for (int i = 0; i < count(); ++i)
        shown.append(itemText(i));
    // Leaves an open drop-down and the selection undisturbed.
    if (shown == names)
        return;
    const QString current = currentText().isEmpty() ? defaultPort : currentText();
    clear();
    addItems(names);
    const int index = findText(current);
    if (index >= 0)
        setCurrentIndex(index);
    else if (isEditable())
        setEditText(current);   // typed by hand: a pseudo-terminal, a port not listed
}
