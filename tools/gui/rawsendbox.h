#ifndef PARKLINK_GUI_RAWSENDBOX_H
#define PARKLINK_GUI_RAWSENDBOX_H

#include <QByteArray>
#include <QTimer>
#include <QWidget>

#include "deviceref.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// Sends a frame typed by hand: the device, the function code and the data
// in hex; the header, the length and the check byte are added as for any
// frame to that device, and a node behind a station is reached through it.
// It can send the frame again and again, at a chosen period.
class RawSendBox : public QWidget
{
    Q_OBJECT
public:
    explicit RawSendBox(QWidget *parent = nullptr);

    void setDevice(const DeviceRef &device);
    // The frame the fields describe; empty, with the reason, when they do not
    // make one.
    QByteArray frame(QString *problem);
    // Tells how the last send went.
    void showResult(const QString &text, bool failed);

signals:
    void sendRequested(const QByteArray &frame);

private:
    void send();
    void setRepeating(bool on);
    DeviceType kind() const;

    QComboBox *kindChoice;
    QLineEdit *id;
    QLineEdit *via;
    QLineEdit *code;
    QLineEdit *data;
    QCheckBox *repeat;
    QSpinBox *period;
    QLabel *result;
    QTimer repeater;
    unsigned char relaySeq = 0;
};

#endif // PARKLINK_GUI_RAWSENDBOX_H
