#ifndef PARKLINK_KTCOMBOBOX_H
#define PARKLINK_KTCOMBOBOX_H

/// \file
/// The serial-port picker widget, in the library parklink-widgets (CMake:
/// find_package(parklink COMPONENTS widgets) and parklink::widgets;
/// pkg-config: parklink-widgets), so that the core library needs no QtWidgets.

#include <QComboBox>
#include <QString>
#include <QStringList>
#include <QThread>

/// Looks for the free serial ports off the user-interface thread, since
/// enumerating them can take a while.
class SerialPortNames : public QThread
{
    Q_OBJECT
public:
    /// Ascending by the number after the first three characters, so that
    /// COM2 comes before COM10; a name without one counts as 0.
    static QStringList sortByNumber(QStringList names);

signals:
    /// The free ports found by one scan, sorted; emitted once per run.
    void sendNames(QStringList names);

protected:
    /// One scan: lists the ports no program has open.
    void run() override;
};

/// Drop-down list of the PC's free serial ports, refreshed each time it is
/// opened without losing the current choice.
class KTComboBox : public QComboBox
{
    Q_OBJECT
public:
    /// Constructs the list and starts the first scan; the ports arrive shortly after.
    explicit KTComboBox(QWidget *parent = nullptr);
    /// Waits for a running scan to end.
    ~KTComboBox() override;

    /// Selected when nothing is selected yet.
    void setDefaultPort(const QString &port);
    /// Opens the list and scans the ports again.
    void showPopup() override;

public slots:
    /// Replaces the items when the ports changed, keeping the selected one.
    void refreshCOM(QStringList names);

private:
    SerialPortNames portNames;
    QString defaultPort;
};

#endif // PARKLINK_KTCOMBOBOX_H
