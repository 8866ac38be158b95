#ifndef PARKLINK_GUI_FIRMWARETAB_H
#define PARKLINK_GUI_FIRMWARETAB_H

#include "devicetab.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class UpgradeProgress;

// A firmware upgrade: the image file, function or boot firmware, the
// upgrade notice, and the transfer as it goes: packets, KiB/s, time left
// and resends, with Cancel.
class FirmwareTab : public DeviceTab
{
    Q_OBJECT
public:
    explicit FirmwareTab(QWidget *parent = nullptr);

    bool appliesTo(const DeviceRef &device) const override;
    void taskFinished(const TaskResult &result) override;
    void commandFinished(const CommandRequest &request, TaskOutcome outcome, const QString &text) override;
    void refused(const CommandRequest &request, const UsageError &problem) override;
    void showProgress(const UpgradeProgress &progress);

    void setFile(const QString &path);
    // What the chosen image holds, or why it cannot be sent.
    QLabel *imageInfo() const { return image; }
    // After an upgrade: the version the device reports.
    QLabel *readBackNote() const { return readBack; }
    QProgressBar *progressBar() const { return bar; }
    QLabel *figures() const { return packets; }
    QPushButton *cancelButton() const { return cancel; }

signals:
    void cancelRequested();

protected:
    void deviceChanged() override;

private:
    void browse();
    void start();
    void showImage();
    void readVersionBack(const TaskResult &result);

    QLineEdit *file;
    QRadioButton *function;
    QRadioButton *boot;
    QCheckBox *notice;
    QCheckBox *toStation;
    QLineEdit *version;
    QProgressBar *bar;
    QLabel *packets;
    QLabel *speed;
    QLabel *left;
    QLabel *resends;
    QPushButton *cancel;
    QLabel *image;
    QLabel *readBack;
    QString sentVersion;        // the version the last upgrade gave, six hex digits
    bool readingBack = false;   // the read after an upgrade runs
};

#endif // PARKLINK_GUI_FIRMWARETAB_H
