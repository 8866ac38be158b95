/*
 * A bar for choosing how the window reaches its devices, turning the chosen kind and its settings
 * into a ConnectionChoice, and showing the state of the link. The KINDS table drives the kind
 * list, the option name and the port each kind starts with, and showFieldsForKind shows either the
 * serial fields or the host and port fields. choice() reads the widgets and setChoice writes them;
 * load and save go through them with the "connection/" settings keys. setLinkState sets the lamp,
 * the text and the button, and locks the fields while a link opens or is open. showSilence and
 * showBacklog later add to what that state shows.
 */
#include "connectionbar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>

#include "fieldmark.h"
#include "widgets/ktcombobox.h"

namespace {

// One row of KINDS: the text in the kind list, the name copied into ConnectionChoice::optionName,
// and the port put into the port field when the kind is chosen (0 where the kind has no port).
struct KindEntry {
    ConnectionChoice::Kind kind;
    const char *label;
    const char *optionName;   // how the host layer names it in messages
    quint16 defaultPort;
};

// The order here is the order of the kind list. Its item data is the Kind value, so lookups go by
// data, never by index.
const KindEntry KINDS[] = {
    {ConnectionChoice::Sim, QT_TRANSLATE_NOOP("ConnectionBar", "Built-in simulator"), "--sim", 0},
    {ConnectionChoice::Serial, QT_TRANSLATE_NOOP("ConnectionBar", "Serial port"), "--serial", 0},
    {ConnectionChoice::Tcp, QT_TRANSLATE_NOOP("ConnectionBar", "Station TCP port"), "--tcp", 10203},
    {ConnectionChoice::Server, QT_TRANSLATE_NOOP("ConnectionBar", "Application server"), "--server", 18000},
    {ConnectionChoice::Listen, QT_TRANSLATE_NOOP("ConnectionBar", "TCP server (stations dial in)"), "--listen", 18000},
    {ConnectionChoice::Udp, QT_TRANSLATE_NOOP("ConnectionBar", "UDP"), "--udp", 5000},
};

// Linear search of KINDS. A kind not in the table gets the first row, the simulator; load()
// compares the returned row's kind with the one asked for to spot a stored kind that no longer
// exists.
const KindEntry &entryFor(ConnectionChoice::Kind kind)
{
    for (const KindEntry &entry : KINDS) {
        if (entry.kind == kind)
            return entry;
    }
    // Reached only for a kind missing from KINDS.
    return KINDS[0];
}

// Line settings as Qt's serial port numbers them, with their labels.
const QList<QPair<QString, int>> PARITIES = {
    {QStringLiteral("None"), 0}, {QStringLiteral("Even"), 2}, {QStringLiteral("Odd"), 3},
    {QStringLiteral("Space"), 4}, {QStringLiteral("Mark"), 5}};
// Qt numbers 1.5 stop bits as 3, after 2, so the list order and the data differ.
const QList<QPair<QString, int>> STOP_BITS = {
    {QStringLiteral("1"), 1}, {QStringLiteral("1.5"), 3}, {QStringLiteral("2"), 2}};
// Only suggestions: the baud box is editable and choice() reads its text, so any rate the
// validator lets through is taken.
const int BAUD_RATES[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// Indexed by LinkState (Closed, Opening, Open, Lost, in that order); a change to the enum has to
// keep this array in step.
const char *const LAMP_COLOURS[] = {"#9a9a9a", "#d8a300", "#2ea043", "#d0342c"};
// Stands in for the Open colour while showSilence reports a device that has stopped answering.
const char *const SILENT_COLOUR = "#e07b00";
// A menu of a thousand stations helps nobody; the count says the rest.
constexpr int MAX_LISTED_STATIONS = 200;
// Lateness below this is the batching of the traffic, not a backlog.
constexpr qint64 LATE_MS = 1000;

// Each label goes in with its number as item data, which choice() reads back with currentData.
void fill(QComboBox *box, const QList<QPair<QString, int>> &items)
{
    for (const auto &item : items)
        box->addItem(item.first, item.second);
}

// A value not in the box leaves the current item as it is, so an unknown stored setting keeps the
// box's default.
void selectData(QComboBox *box, const QVariant &value)
{
    const int index = box->findData(value);
    if (index >= 0)
        box->setCurrentIndex(index);
}

// The label has no parent until the layout takes it.
QLabel *caption(const QString &text)
{
    auto *label = new QLabel(text);
    label->setContentsMargins(6, 0, 0, 0);
    return label;
}

} // namespace

ConnectionBar::ConnectionBar(QWidget *parent)
    : QWidget(parent),
      kind(new QComboBox),
      ports(new KTComboBox),
      refresh(new QToolButton),
      baud(new QComboBox),
      parity(new QComboBox),
      dataBits(new QComboBox),
      stopBits(new QComboBox),
      wired(new QCheckBox(tr("Wired"))),
      host(new QLineEdit),
      port(new QSpinBox),
      toggle(new QPushButton(tr("Connect"))),
      lamp(new QLabel),
      status(new QLabel),
      stationsShown(new QToolButton),
      backlog(new QLabel)
{
    setObjectName(QStringLiteral("connectionBar"));
    // The item data is the Kind as an int; choice() and showFieldsForKind convert it back.
    for (const KindEntry &entry : KINDS)
        kind->addItem(tr(entry.label), int(entry.kind));
    // A port missing from the list (a pseudo-terminal, say) can be typed.
    ports->setEditable(true);
    // Typed text stays as the edit text and is not added to the list.
    ports->setInsertPolicy(QComboBox::NoInsert);
    ports->setMinimumContentsLength(10);
    ports->setToolTip(tr("Free serial ports, read again each time the list opens; a port not listed, such as /dev/pts/3, can be typed"));
    refresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    refresh->setText(tr("Refresh"));
    refresh->setToolTip(tr("Look for serial ports again"));
    // Refresh only opens the port list's popup; looking for ports is left to KTComboBox.
    connect(refresh, &QToolButton::clicked, ports, &KTComboBox::showPopup);
    baud->setEditable(true);
    for (int rate : BAUD_RATES)
        baud->addItem(QString::number(rate), rate);
    // Typed rates are held to 50..4000000; an empty box still reads as 0 in choice() through
    // toInt.
    baud->setValidator(new QIntValidator(50, 4000000, baud));
    fill(parity, PARITIES);
    for (int bits = 5; bits <= 8; ++bits)
        dataBits->addItem(QString::number(bits), bits);
    fill(stopBits, STOP_BITS);
    wired->setToolTip(tr("A cable to a station: its reports are answered"));
    host->setPlaceholderText(tr("host or address"));
    host->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("192.168.100.100__")));
    // 0 is outside this range, so the default port 0 of the simulator and serial kinds is clamped
    // to 1; those kinds hide the field.
    port->setRange(1, 65535);
    lamp->setFixedSize(12, 12);
    // On a laptop the serial line's fields need the room: the kind list
    // shows its entries in full only when open, and the state text, also in
    // the status bar and the tooltip, takes what width is left.
    kind->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    kind->setMinimumContentsLength(14);
    status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    stationsShown->setObjectName(QStringLiteral("stations"));
    stationsShown->setPopupMode(QToolButton::InstantPopup);
    // The menu is filled only when it is about to show, from stationList.
    stationsShown->setMenu(new QMenu(stationsShown));
    connect(stationsShown->menu(), &QMenu::aboutToShow, this, &ConnectionBar::fillStationMenu);
    // Hidden until setStations gets a non-empty list.
    stationsShown->setVisible(false);
    backlog->setObjectName(QStringLiteral("backlog"));
    backlog->setStyleSheet(QStringLiteral("color: #b35900;"));
    // Like the state text it takes what width is left, never more.
    backlog->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    backlog->setVisible(false);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(kind);
    // These lists decide which widgets showFieldsForKind shows and which setLinkState locks; a new
    // settings field has to join one of them. "Port" appears twice: the serial port and the
    // network port.
    serialWidgets = {caption(tr("Port")), ports, refresh, caption(tr("Baud")), baud, caption(tr("Parity")), parity,
                     caption(tr("Data")), dataBits, caption(tr("Stop")), stopBits, wired};
    hostWidgets = {caption(tr("Host")), host};
    portWidgets = {caption(tr("Port")), port};
    for (QWidget *widget : serialWidgets + hostWidgets + portWidgets)
        layout->addWidget(widget);
    layout->addSpacing(8);
    layout->addWidget(toggle);
    layout->addSpacing(8);
    layout->addWidget(lamp);
    layout->addWidget(status, 1);
    layout->addWidget(stationsShown);
    layout->addWidget(backlog, 1);

    // A new kind resets the port to that kind's default and drops any listen wait taken from the
    // start options.
    connect(kind, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this]() {
        port->setValue(entryFor(ConnectionChoice::Kind(kind->currentData().toInt())).defaultPort);
        listenWait = 0;
        showFieldsForKind();
    });
    connect(host, &QLineEdit::textChanged, this, [this]() { clearMark(host); });
    // edited fires for every change, including those made by setChoice and takeChoice, and for a
    // change of kind.
    for (QComboBox *box : {kind, static_cast<QComboBox *>(ports), baud, parity, dataBits, stopBits})
        connect(box, &QComboBox::currentTextChanged, this, &ConnectionBar::edited);
    connect(wired, &QCheckBox::toggled, this, &ConnectionBar::edited);
    connect(host, &QLineEdit::textChanged, this, &ConnectionBar::edited);
    connect(port, QOverload<int>::of(&QSpinBox::valueChanged), this, &ConnectionBar::edited);
    connect(toggle, &QPushButton::clicked, this, &ConnectionBar::toggleClicked);
    // Fits the fields to the first kind before any choice is loaded.
    showFieldsForKind();
    // Starts closed: grey lamp, "Connect", fields enabled.
    setLinkState(Closed, tr("Not connected"));
}

ConnectionChoice ConnectionBar::choice() const
{
    ConnectionChoice chosen;
    // Every field is filled whatever the kind; which ones count is left to whoever reads the
    // choice. explicitChoice and lineOptions are always true here.
    chosen.kind = ConnectionChoice::Kind(kind->currentData().toInt());
    chosen.optionName = QLatin1String(entryFor(chosen.kind).optionName);
    chosen.explicitChoice = true;
    chosen.portName = ports->currentText().trimmed();
    chosen.baudRate = baud->currentText().toInt();
    chosen.parity = parity->currentData().toInt();
    chosen.dataBits = dataBits->currentData().toInt();
    chosen.stopBits = stopBits->currentData().toInt();
    chosen.wired = wired->isChecked();
    chosen.lineOptions = true;
    chosen.host = host->text().trimmed();
    chosen.port = quint16(port->value());
    // A wait is passed on only for Listen and only when takeChoice received one; any change of
    // kind has cleared it to 0.
    chosen.waitGiven = chosen.kind == ConnectionChoice::Listen && listenWait > 0;
    if (chosen.waitGiven)
        chosen.waitSeconds = listenWait;
    return chosen;
}

void ConnectionBar::setChoice(const ConnectionChoice &chosen)
{
    // The kind goes first: its change handler overwrites the port with the kind's default, and the
    // given port, set further down, wins when it is not 0.
    selectData(kind, int(chosen.kind));
    ports->setDefaultPort(chosen.portName);
    if (!chosen.portName.isEmpty())
        ports->setEditText(chosen.portName);
    // On the editable box this sets the text even for a rate not in the list.
    baud->setCurrentText(QString::number(chosen.baudRate));
    selectData(parity, chosen.parity);
    selectData(dataBits, chosen.dataBits);
    selectData(stopBits, chosen.stopBits);
    wired->setChecked(chosen.wired);
    host->setText(chosen.host);
    if (chosen.port != 0)
        port->setValue(chosen.port);
    // Also needed when the kind did not change, since then no index change is signalled and the
    // handler does not run.
    showFieldsForKind();
}

void ConnectionBar::takeChoice(const ConnectionChoice &given)
{
    // Starting from what the widgets show keeps the other kinds' fields: a serial choice given at
    // start replaces the serial fields and leaves an earlier host and port alone. For Sim only the
    // kind changes.
    ConnectionChoice shown = choice();
    shown.kind = given.kind;
    if (given.kind == ConnectionChoice::Serial) {
        shown.portName = given.portName;
        shown.baudRate = given.baudRate;
        shown.parity = given.parity;
        shown.dataBits = given.dataBits;
        shown.stopBits = given.stopBits;
        shown.wired = given.wired;
    } else if (given.kind != ConnectionChoice::Sim) {
        shown.host = given.host;
        shown.port = given.port;
    }
    setChoice(shown);
    // Set after setChoice, whose kind change resets listenWait to 0.
    listenWait = given.waitGiven ? given.waitSeconds : 0;
}

void ConnectionBar::load(const QSettings &settings)
{
    // Missing keys fall back to ConnectionChoice's defaults; a missing port reads 0, which
    // setChoice skips, leaving the kind's default port.
    ConnectionChoice saved;
    saved.kind = ConnectionChoice::Kind(settings.value(QStringLiteral("connection/kind"), int(saved.kind)).toInt());
    saved.portName = settings.value(QStringLiteral("connection/serialPort")).toString();
    saved.baudRate = settings.value(QStringLiteral("connection/baudRate"), saved.baudRate).toInt();
    saved.parity = settings.value(QStringLiteral("connection/parity"), saved.parity).toInt();
    saved.dataBits = settings.value(QStringLiteral("connection/dataBits"), saved.dataBits).toInt();
    saved.stopBits = settings.value(QStringLiteral("connection/stopBits"), saved.stopBits).toInt();
    saved.wired = settings.value(QStringLiteral("connection/wired"), saved.wired).toBool();
    saved.host = settings.value(QStringLiteral("connection/host")).toString();
    saved.port = quint16(settings.value(QStringLiteral("connection/port"), 0).toUInt());
    // A stored kind that KINDS no longer has becomes the simulator.
    if (entryFor(saved.kind).kind != saved.kind)
        saved.kind = ConnectionChoice::Sim;
    setChoice(saved);
}

void ConnectionBar::save(QSettings &settings) const
{
    // Fields of kinds not chosen are saved too, so they are back when the person switches kind
    // later.
    const ConnectionChoice chosen = choice();
    settings.setValue(QStringLiteral("connection/kind"), int(chosen.kind));
    settings.setValue(QStringLiteral("connection/serialPort"), chosen.portName);
    settings.setValue(QStringLiteral("connection/baudRate"), chosen.baudRate);
    settings.setValue(QStringLiteral("connection/parity"), chosen.parity);
    settings.setValue(QStringLiteral("connection/dataBits"), chosen.dataBits);
    settings.setValue(QStringLiteral("connection/stopBits"), chosen.stopBits);
    settings.setValue(QStringLiteral("connection/wired"), chosen.wired);
    settings.setValue(QStringLiteral("connection/host"), chosen.host);
    settings.setValue(QStringLiteral("connection/port"), chosen.port);
}

void ConnectionBar::setLinkState(LinkState newState, const QString &text)
{
    // Only the step into Opening resets the dropped-frame count; a repeated Opening keeps it.
    if (newState == Opening && state != Opening)
        droppedFrames = 0;
    state = newState;
    linkText = text;
    showLamp(LAMP_COLOURS[newState]);
    status->setText(text);
    status->setToolTip(text);
    // Fields are editable only while idle (Closed or Lost); in Opening and Open the button reads
    // "Disconnect".
    const bool idle = newState == Closed || newState == Lost;
    toggle->setText(idle ? tr("Connect") : tr("Disconnect"));
    kind->setEnabled(idle);
    for (QWidget *widget : serialWidgets + hostWidgets + portWidgets)
        widget->setEnabled(idle);
}

QString ConnectionBar::stateText() const
{
    // The label's text, which showSilence may have lengthened, not linkText.
    return status->text();
}

// The lamp stays green only while the device answers: a silent device
// looks like a dead one, and the technician should know it at once.
void ConnectionBar::showSilence(int seconds)
{
    // Ignored outside Open; 0 or less puts back the green lamp and the plain link text.
    if (state != Open)
        return;
    if (seconds <= 0) {
        showLamp(LAMP_COLOURS[Open]);
        status->setText(linkText);
        return;
    }
    showLamp(SILENT_COLOUR);
    // With linkText "Connected" and 7 this reads "Connected – no answer for 7 s".
    status->setText(tr("%1 – no answer for %2 s").arg(linkText).arg(seconds));
}

void ConnectionBar::setStations(const QStringList &stations)
{
    stationList = stations;
    stationsShown->setText(tr("%n station(s)", nullptr, int(stations.size())));
    stationsShown->setToolTip(tr("The stations connected now and where from"));
    stationsShown->setVisible(!stations.isEmpty());
}

void ConnectionBar::fillStationMenu()
{
    // Entries are disabled because they only inform. With 250 stations, 200 are listed, then "…
    // and 50 more".
    QMenu *menu = stationsShown->menu();
    menu->clear();
    for (const QString &station : stationList.mid(0, MAX_LISTED_STATIONS))
        menu->addAction(station)->setEnabled(false);
    if (stationList.size() > MAX_LISTED_STATIONS)
        menu->addAction(tr("… and %1 more").arg(stationList.size() - MAX_LISTED_STATIONS))->setEnabled(false);
}

void ConnectionBar::showBacklog(int dropped, qint64 lateMs)
{
    // Dropped frames add up across calls until the next Opening; lateness is taken fresh each
    // call. lateMs 1500 shows "traffic shown 1.5 s late", 999 shows nothing; with neither part the
    // label hides.
    droppedFrames += dropped;
    QStringList parts;
    if (lateMs >= LATE_MS)
        parts << tr("traffic shown %1 s late").arg(double(lateMs) / 1000.0, 0, 'f', 1);
    if (droppedFrames > 0)
        parts << tr("%1 frames too many to list").arg(droppedFrames);
    backlog->setText(parts.join(QStringLiteral("; ")));
    backlog->setToolTip(backlog->text());
    backlog->setVisible(!parts.isEmpty());
}

QString ConnectionBar::backlogText() const
{
    // A hidden label gives an empty string.
    return backlog->isVisible() ? backlog->text() : QString();
}

void ConnectionBar::showLamp(const char *colour)
{
    lamp->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px;").arg(QLatin1String(colour)));
}

void ConnectionBar::showFieldsForKind()
{
    const auto chosen = ConnectionChoice::Kind(kind->currentData().toInt());
    const bool serial = chosen == ConnectionChoice::Serial;
    // The simulator shows neither group; every other non-serial kind shows host and port.
    const bool network = chosen != ConnectionChoice::Sim && !serial;
    for (QWidget *widget : serialWidgets)
        widget->setVisible(serial);
    for (QWidget *widget : hostWidgets + portWidgets)
        widget->setVisible(network);
    host->setPlaceholderText(chosen == ConnectionChoice::Listen ? tr("every interface") : tr("host or address"));
}

void ConnectionBar::toggleClicked()
{
    // Clicking while Opening cancels the attempt as well as closing an open link.
    if (state == Opening || state == Open) {
        emit disconnectRequested();
        return;
    }
    if (checkFields())
        emit connectRequested(choice());
}

// What the person typed is checked before any link is opened; the field
// the trouble is in is marked.
bool ConnectionBar::checkFields()
{
    // The problem text is matched by phrase against each field's name, in this order; the first
    // match is marked and ends the loop, fields before it are cleared and those after keep any
    // earlier mark. A problem naming none of them marks nothing but still returns false.
    const QString problem = choice().problem();
    const QPair<const char *, QWidget *> owners[] = {
        {"serial port", ports}, {"line speed", baud}, {"data bits", dataBits}, {"host", host}, {"port", port}};
    for (const auto &owner : owners) {
        clearMark(owner.second);
        if (!problem.isEmpty() && problem.contains(QLatin1String(owner.first))) {
            markInvalid(owner.second, problem);
            return false;
        }
    }
    return problem.isEmpty();
}
