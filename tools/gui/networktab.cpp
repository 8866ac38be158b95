/*
 * Builds the tab shown for stations, with groups for the APN, network sleep and a frequency scan
 * drawn on a chart. Its buttons turn into command requests through the DeviceTab base.
 * taskFinished takes only finished results for the station on show and fills the APN form, the
 * remaining-sleep text or the chart from them. heldApn keeps the APN as last reported, normalised
 * like the form, so that an unchanged form is not written back. The window passes each station's
 * own channels through noteChannels; they are kept per station so that switching devices shows the
 * right ones.
 */
#include "networktab.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "fieldmark.h"
#include "frequencychart.h"
#include "taskresult.h"
#include "core/common/options.h"
#include "core/task/basetask.h"

namespace {

// How long a station scans before its result can be read.
constexpr int SCAN_SECONDS = 120;

QLineEdit *apnField(const QString &placeholder)
{
    auto *edit = new QLineEdit;
    edit->setPlaceholderText(placeholder);
    // Typing clears any mark on the field. setText does not emit textEdited, so filling the form
    // from a result leaves marks alone.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit]() { clearMark(edit); });
    return edit;
}

// One flag per frequency of the library's list, as the chart draws them;
// none when the station has not scanned.
QVector<bool> occupancyOf(const QJsonObject &state)
{
    // Without a finished scan the chart gets an empty vector, which deviceChanged also uses to
    // clear it.
    if (!state.value(QLatin1String("frequencyScanned")).toBool())
        return {};
    const QJsonArray occupied = state.value(QLatin1String("occupiedFrequencies")).toArray();
    QVector<bool> flags;
    // Each list entry is turned into an integer and looked up among the occupied values. With
    // three frequencies of which only the second is occupied, the flags are {false, true, false}.
    for (const QString &frequency : FREQUENCIES)
        flags << occupied.contains(frequency.toInt());
    return flags;
}

} // namespace

NetworkTab::NetworkTab(QWidget *parent)
    : DeviceTab(parent),
      apnEnable(new QCheckBox(tr("APN in use"))),
      apnName(apnField(tr("such as cmnet"))),
      apnUser(apnField(tr("user name, often empty"))),
      password(apnField(tr("unchanged"))),
      substations(apnField(tr("six station IDs, separated by commas"))),
      apnNote(new QLabel),
      sleepMinutes(new QSpinBox),
      sleepLeft(new QLabel),
      scanNote(new QLabel),
      occupancy(new FrequencyChart)
{
    setObjectName(QStringLiteral("networkTab"));
    // The password is masked, and showApn never fills it in, only its placeholder.
    password->setEchoMode(QLineEdit::Password);
    password->setObjectName(QStringLiteral("apnPassword"));
    nameInput(QStringLiteral("--name"), apnName);
    nameInput(QStringLiteral("--user"), apnUser);
    nameInput(QStringLiteral("--password"), password);
    nameInput(QStringLiteral("--substations"), substations);
    QPushButton *readApn = starter(tr("Read APN"));
    readApn->setObjectName(QStringLiteral("readApn"));
    QPushButton *writeApnButton = starter(tr("Write APN"));
    writeApnButton->setObjectName(QStringLiteral("writeApn"));
    setMainButtons(readApn, writeApnButton);
    connect(readApn, &QPushButton::clicked, this, [this]() { request(command(QStringLiteral("apn"))); });
    connect(writeApnButton, &QPushButton::clicked, this, &NetworkTab::writeApn);

    auto *apn = new QGroupBox(tr("APN"));
    auto *apnForm = new QFormLayout(apn);
    apnForm->addRow(QString(), apnEnable);
    apnForm->addRow(tr("Name"), apnName);
    apnForm->addRow(tr("User"), apnUser);
    apnForm->addRow(tr("Password"), password);
    apnForm->addRow(tr("Sub-stations"), substations);
    auto *apnButtons = new QHBoxLayout;
    apnButtons->addWidget(readApn);
    apnButtons->addWidget(writeApnButton);
    apnButtons->addStretch();
    apnForm->addRow(apnButtons);
    apnNote->setObjectName(QStringLiteral("apnNote"));
    apnNote->setWordWrap(true);
    apnForm->addRow(apnNote);

    sleepMinutes->setRange(0, 65535);
    sleepMinutes->setSuffix(tr(" min"));
    QPushButton *readSleep = starter(tr("Read remaining"));
    QPushButton *setSleep = starter(tr("Sleep"));
    connect(readSleep, &QPushButton::clicked, this, [this]() { request(command(QStringLiteral("net-sleep"))); });
    connect(setSleep, &QPushButton::clicked, this, [this]() {
        // Reading and setting use the same command; only the minutes argument tells them apart.
        request(command(QStringLiteral("net-sleep"), {QString::number(sleepMinutes->value())}));
    });
    auto *sleep = new QGroupBox(tr("Network sleep"));
    auto *sleepLayout = new QVBoxLayout(sleep);
    auto *sleepRow = new QHBoxLayout;
    sleepRow->addWidget(sleepMinutes);
    sleepRow->addWidget(setSleep);
    sleepRow->addWidget(readSleep);
    sleepLayout->addLayout(sleepRow);
    sleepLeft->setWordWrap(true);
    sleepLayout->addWidget(sleepLeft);
    sleepLayout->addStretch();

    QPushButton *scan = starter(tr("Start scan"));
    scan->setObjectName(QStringLiteral("startScan"));
    QPushButton *result = starter(tr("Read result"));
    result->setObjectName(QStringLiteral("readScan"));
    connect(scan, &QPushButton::clicked, this, [this]() { request(command(QStringLiteral("scan-frequency"))); });
    // The scan's result is read with a plain state request, and taskFinished turns that state into
    // the chart.
    connect(result, &QPushButton::clicked, this, [this]() { request(command(QStringLiteral("state"))); });
    scanNote->setText(tr("The station scans for about two minutes; then read the result."));
    auto *frequency = new QGroupBox(tr("Frequency scan"));
    auto *frequencyLayout = new QVBoxLayout(frequency);
    auto *scanRow = new QHBoxLayout;
    scanRow->addWidget(scan);
    scanRow->addWidget(result);
    scanRow->addStretch();
    scanNote->setWordWrap(true);
    frequencyLayout->addLayout(scanRow);
    frequencyLayout->addWidget(scanNote);
    frequencyLayout->addWidget(occupancy, 1);

    // The settings on the left, the chart with the height it needs on the
    // right.
    auto *settingsColumn = new QVBoxLayout;
    settingsColumn->addWidget(apn);
    settingsColumn->addWidget(sleep);
    settingsColumn->addStretch();
    auto *layout = new QHBoxLayout(this);
    // The 2:3 stretch gives the chart three fifths of the width.
    layout->addLayout(settingsColumn, 2);
    layout->addWidget(frequency, 3);
}

bool NetworkTab::appliesTo(const DeviceRef &device) const
{
    return device.kind == DEVICE_STATION;
}

void NetworkTab::taskFinished(const TaskResult &result)
{
    // Results for another device, such as one that finishes after the person switched stations,
    // are ignored, and so are unfinished ones.
    if (result.deviceId != device().id || result.state != STATE_DONE)
        return;
    // A finished write is shown like a read, so the form and heldApn take what the station
    // returns.
    if (result.command == QLatin1String("apn") || result.command == QLatin1String("set-apn"))
        showApn(result.values);
    else if (result.command == QLatin1String("net-sleep"))
        sleepLeft->setText(result.content.trimmed());
    else if (result.command == QLatin1String("state"))
        occupancy->setOccupancy(occupancyOf(result.values));
    else if (result.command == QLatin1String("scan-frequency"))
        occupancy->scanOrdered(SCAN_SECONDS);
}

void NetworkTab::noteChannels(const QString &stationId, const QJsonObject &parameters)
{
    // A missing key reads as 0. The channels are stored even for a station not on show, so
    // deviceChanged can draw them later.
    const QVector<int> channels{parameters.value(QLatin1String("frequency0")).toInt(),
                                parameters.value(QLatin1String("frequency1")).toInt()};
    ownChannels.insert(stationId, channels);
    if (stationId == device().id)
        occupancy->setOwnFrequencies(channels);
}

void NetworkTab::deviceChanged()
{
    // Clearing heldApn too keeps a write to the new station from being skipped by comparison with
    // the old station's values.
    for (QLineEdit *edit : {apnName, apnUser, password, substations}) {
        edit->clear();
        clearMark(edit);
    }
    apnEnable->setChecked(false);
    apnNote->clear();
    heldApn = QJsonObject();
    sleepLeft->clear();
    occupancy->setOccupancy({});
    // A station whose channels were never noted gets an empty vector.
    occupancy->setOwnFrequencies(ownChannels.value(device().id));
}

void NetworkTab::writeApn()
{
    // A second press would write back what the station holds already.
    if (!heldApn.isEmpty() && password->text().isEmpty() && formApn() == heldApn) {
        apnNote->setText(tr("Nothing was sent: the form shows what the station holds."));
        return;
    }
    apnNote->clear();
    CommandRequest wanted = command(QStringLiteral("set-apn"));
    // The state goes as a flag option with an empty value.
    wanted.options.insert(apnEnable->isChecked() ? QStringLiteral("--enable") : QStringLiteral("--disable"), QString());
    wanted.options.insert(QStringLiteral("--name"), apnName->text());
    wanted.options.insert(QStringLiteral("--user"), apnUser->text());
    // An empty sub-station field sends no option at all rather than an empty list.
    if (!substations->text().trimmed().isEmpty())
        wanted.options.insert(QStringLiteral("--substations"), substations->text().trimmed());
    // The password goes to the host layer as a secret, only when one was
    // typed; it never shows in the request's options.
    const QString secret = password->text();
    if (!secret.isEmpty()) {
        wanted.options.insert(QStringLiteral("--password"), QString());
        // The lambda holds its own copy of the typed password and answers any question with it.
        wanted.askSecret = [secret](const QString &, QString *answer) {
            *answer = secret;
            return true;
        };
    }
    request(wanted);
}

QJsonObject NetworkTab::formApn() const
{
    QJsonArray stations;
    // Commas split the IDs, empty parts are dropped, and each ID is trimmed and upper-cased, so "a
    // , b" and "A,B" give the same list.
    const QStringList typed = substations->text().split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &id : typed)
        stations.append(id.trimmed().toUpper());
    return {{QStringLiteral("enabled"), apnEnable->isChecked()},
            {QStringLiteral("name"), apnName->text()},
            {QStringLiteral("user"), apnUser->text()},
            {QStringLiteral("subStationIds"), stations}};
}

void NetworkTab::showApn(const QJsonObject &apn)
{
    apnEnable->setChecked(apn.value(QLatin1String("enabled")).toBool());
    apnName->setText(apn.value(QLatin1String("name")).toString());
    apnUser->setText(apn.value(QLatin1String("user")).toString());
    // The password field is always cleared. The placeholder says whether the station holds one.
    password->clear();
    password->setPlaceholderText(apn.value(QLatin1String("passwordSet")).toBool() ? tr("set; type to change")
                                                                                   : tr("none set"));
    QStringList stations;
    for (const QJsonValue &id : apn.value(QLatin1String("subStationIds")).toArray())
        stations << id.toString();
    substations->setText(stations.join(QLatin1Char(',')));
    // heldApn is read back from the form, so it is normalised exactly as the form is when writeApn
    // compares the two.
    heldApn = formApn();
}
