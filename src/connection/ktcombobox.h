#ifndef PARKLINK_KTCOMBOBOX_H
#define PARKLINK_KTCOMBOBOX_H

#include <QComboBox>
#include <QString>
#include <QStringList>
#include <QThread>

// Looks for the free serial ports off the user-interface thread, since
// enumerating them can take a while.
class SerialPortNames : public QThread
{
    Q_OBJECT
public:
    // Ascending by the number after the first three characters, so that
    // COM2 comes before COM10; a name without one counts as 0.
    static QStringList sortByNumber(QStringList names);

signals:
    void sendNames(QStringList names);

protected:
    void run() override;
};

// Drop-down list of the PC's free serial ports, refreshed each time it is
// opened without losing the current choice.
class KTComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit KTComboBox(QWidget *parent = nullptr);
    ~KTComboBox() override;

    // Selected when nothing is selected yet.
    void setDefaultPort(const QString &port);
    void showPopup() override;

public slots:
    void refreshCOM(QStringList names);

private:
    SerialPortNames portNames;
    QString defaultPort;
};

#endif // PARKLINK_KTCOMBOBOX_H
