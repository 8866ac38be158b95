#ifndef PARKLINK_GUI_PARAMETERSTAB_H
#define PARKLINK_GUI_PARAMETERSTAB_H

#include <QHash>

#include "devicetab.h"

class QComboBox;
class QJsonObject;
class QFormLayout;
class QLabel;
class QPlainTextEdit;
class QWidget;
struct WritableField;

// The parameter block of the device: the decoded text, and its writable
// fields as a form. Write sends the fields changed since the last read,
// each one checked first; a refused one is marked and nothing is sent.
// A write that went through is read back, so that form and text show what
// the device now holds.
class ParametersTab : public DeviceTab
{
    Q_OBJECT
public:
    explicit ParametersTab(QWidget *parent = nullptr);

    bool appliesTo(const DeviceRef &device) const override;
    void taskFinished(const TaskResult &result) override;
    void commandFinished(const CommandRequest &request, TaskOutcome outcome, const QString &text) override;

    QWidget *field(const QString &name) const;
    void setFieldText(const QString &name, const QString &text);
    QString fieldText(const QString &name) const;
    QString decodedText() const;

protected:
    void deviceChanged() override;

private:
    void buildForm();
    QWidget *input(const WritableField &info);
    void fieldEdited(QWidget *widget);
    void fill(const QJsonObject &texts);
    void write();
    QStringList changedAssignments(bool *valid);

    QFormLayout *form;
    QWidget *formHolder;
    QPlainTextEdit *decoded;
    QLabel *note;
    QHash<QString, QWidget *> fields;
    QHash<QString, QString> readValues;
    DeviceType formKind = DeviceType(0);
};

#endif // PARKLINK_GUI_PARAMETERSTAB_H
