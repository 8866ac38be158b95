/*
 * Turns a parsed command request into a Plan: a list of steps, each pairing a target device with a
 * factory that makes the library task when the step runs. makePlan finds the command's planner in
 * a table, and the planner parses and checks the command's words, throwing UsageError on any
 * misuse. makePlan then adds the relaying station and the idle time-out, and checks that each
 * step's target can be reached over the chosen connection. write and set-apn chain a read step
 * before a write step whose factory applies the changes to the device object just read; upgrade
 * may put a notice step before the packets.
 */
#include "plan.h"

#include "framereader.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include "argcheck.h"
#include "commandrequest.h"
#include "fields.h"
#include "firmwareimages.h"
#include "framereader.h"
#include "nodelisttask.h"
#include "core/device/device.h"
#include "core/device/node.h"
#include "core/device/station.h"
#include "core/task/changeidtask.h"
#include "core/task/node/correctparkstatetask.h"
#include "core/task/node/sleep433task.h"
#include "core/task/node/wakeup433task.h"
#include "core/task/readcachetask.h"
#include "core/task/readstatetask.h"
#include "core/task/readtask.h"
#include "core/task/restarttask.h"
#include "core/task/scanidtask.h"
#include "core/task/station/clearstatetask.h"
#include "core/task/station/getnetsleeptask.h"
#include "core/task/station/readapntask.h"
#include "core/task/station/scanfrequencytask.h"
#include "core/task/station/setnetsleeptask.h"
#include "core/task/station/writeapntask.h"
#include "core/task/upgrade2task.h"
#include "core/task/upgradenotifytask.h"
#include "core/task/upgradetask.h"
#include "core/task/writecachetask.h"
#include "core/task/writetask.h"

namespace {

// A frame holds at most 255 data bytes: a register reply adds 5 bytes of its
// own, and a station that passes a node's reply on adds 11 more.
constexpr int MAX_REGISTERS_DIRECT = 250;
// maxRegisters picks this limit only for a node addressed through --via; every other target of
// regs and set-regs gets 250.
constexpr int MAX_REGISTERS_RELAYED = 239;
// Packets are numbered with 16 bits.
constexpr qint64 MAX_IMAGE_BYTES = 65535LL * 128;
// Name, user and password share the APN block, each with its closing zero.
constexpr int MAX_APN_TEXT = 57;
// Only named in the error text when no password could be had; reading the variable is left to the
// host's askSecret.
const char APN_PASSWORD_VARIABLE[] = "PARKLINK_APN_PASSWORD";
// How long a relayed command may wait for its node by default, and at most.
constexpr int RELAYED_IDLE_SECONDS = 300;
// The upper bound for --timeout: 86400 seconds are 24 hours.
constexpr int MAX_IDLE_SECONDS = 86400;

using Create = std::function<BaseTask *(Device *)>;

// Wraps a one-argument factory as a step factory that never sets a problem; `create` is captured
// by value and outlives the call.
Plan single(const Target &target, const Create &create)
{
    Plan plan;
    plan.steps << TaskStep{target, [create](Device *device, QString *) { return create(device); }};
    return plan;
}

// The kind comes from word 0 and the ID from word 1; a missing word reaches the parsers as an
// empty string, since QStringList::value returns one.
Target deviceTarget(const QStringList &args)
{
    const DeviceType kind = parseKind(args.value(0));
    return {kind, parseDeviceId(kind, args.value(1), QStringLiteral("ID"))};
}

// For the kindless commands word 0 is already the station's ID.
Target stationTarget(const QStringList &args)
{
    return {DEVICE_STATION, parseDeviceId(DEVICE_STATION, args.value(0), QStringLiteral("STATION"))};
}

Target nodeTarget(const QStringList &args)
{
    return {DEVICE_NODE, parseDeviceId(DEVICE_NODE, args.value(0), QStringLiteral("NODE"))};
}

// The refusal names every accepted kind joined by " or ", along with the kind that was given.
void requireKinds(const Target &target, std::initializer_list<DeviceType> kinds, const QString &command)
{
    for (DeviceType kind : kinds) {
        if (target.kind == kind)
            return;
    }
    QStringList names;
    for (DeviceType kind : kinds)
        names << kindName(kind);
    throw UsageError{QStringLiteral("%1 works on a %2, not on a %3")
                         .arg(command, names.join(QStringLiteral(" or ")), kindName(target.kind))};
}

bool has(const CommandRequest &inv, const char *option)
{
    return inv.options.contains(QLatin1String(option));
}

int maxRegisters(const Target &target, const CommandRequest &inv)
{
    return target.kind == DEVICE_NODE && !inv.via.isEmpty() ? MAX_REGISTERS_RELAYED : MAX_REGISTERS_DIRECT;
}

// Without an ID word the scan uses a string of '0' characters as long as the kind's IDs. A node is
// refused here unless --via is given.
Plan planScan(const CommandRequest &inv)
{
    const DeviceType kind = parseKind(inv.args.value(0));
    const QString id = inv.args.size() > 1 ? parseDeviceId(kind, inv.args.value(1), QStringLiteral("ID"))
                                           : QString(idLength(kind), QLatin1Char('0'));
    if (kind == DEVICE_NODE && inv.via.isEmpty())
        throw UsageError{QStringLiteral("nodes answer a scan only through a station: add --via STATION")};
    return single({kind, id}, [](Device *d) { return new ScanIdTask(d); });
}

Plan planRead(const CommandRequest &inv)
{
    return single(deviceTarget(inv.args), [](Device *d) { return new ReadTask(d); });
}

// Two steps: planRead's read, then a write whose factory applies the parsed changes to the device
// object only when the step runs, that is after the read, so the write starts from the values just
// read. `written` keeps "name=value" pairs joined by spaces, as the plan's summary of the change.
Plan planWrite(const CommandRequest &inv)
{
    const Target target = deviceTarget(inv.args);
    const QList<FieldChange> changes = parseFieldChanges(target.kind, inv.args.mid(2));
    Plan plan = planRead(inv);
    QStringList written;
    for (const FieldChange &change : changes)
        written << change.name + QLatin1Char('=') + change.value;
    plan.written = written.join(QLatin1Char(' '));
    plan.steps << TaskStep{target, [changes](Device *device, QString *) -> BaseTask * {
                               for (const FieldChange &change : changes)
                                   change.apply(device);
                               // Every node field offered lies in the first half of the block.
                               if (auto *node = qobject_cast<Node *>(device))
                                   node->writeMode = 0;
                               return new WriteTask(device);
                           }};
    return plan;
}

Plan planState(const CommandRequest &inv)
{
    return single(deviceTarget(inv.args), [](Device *d) { return new ReadStateTask(d); });
}

Plan planRestart(const CommandRequest &inv)
{
    return single(deviceTarget(inv.args), [](Device *d) { return new RestartTask(d); });
}

Plan planChangeId(const CommandRequest &inv)
{
    const Target target = deviceTarget(inv.args);
    // NEWID is word 2, after the kind and the current ID.
    const QString newId = parseNewId(target.kind, inv.args.value(2), QStringLiteral("NEWID"));
    return single(target, [newId](Device *d) { return new ChangeIDTask(d, newId); });
}

struct RegisterRange {
    unsigned short start;
    int length;
};

// START is word 2 (0 to 65535). The area must end at register 65535 at the latest: start 65496
// with 40 bytes reaches exactly 65536 and passes, while start 65500 with 40 bytes reaches 65540
// and is refused. For set-regs the length is the number of hex bytes and is bounded only here.
RegisterRange registerRange(const CommandRequest &inv, const Target &target, int length)
{
    const int max = maxRegisters(target, inv);
    const qint64 start = parseInteger(inv.args.value(2), 0, 65535, QStringLiteral("START"));
    if (length < 1 || length > max) {
        throw UsageError{QStringLiteral("give 1 to %1 register bytes%2, got %3")
                             .arg(max)
                             .arg(max == MAX_REGISTERS_RELAYED ? QStringLiteral(" through a station") : QString())
                             .arg(length),
                         QStringLiteral("HEX")};
    }
    if (start + length > 65536)
        throw UsageError{QStringLiteral("the registers end at 65535; START + LEN goes beyond"), QStringLiteral("START")};
    return {static_cast<unsigned short>(start), length};
}

// A plan whose registers meet the APN texts, as FrameReader judges for the kind, is marked as
// sensitive traffic.
bool meetsApnTexts(const Target &target, const RegisterRange &range)
{
    return FrameReader::meetsApnTexts(target.kind, range.start, range.length);
}

Plan planRegs(const CommandRequest &inv)
{
    const Target target = deviceTarget(inv.args);
    requireKinds(target, {DEVICE_STATION, DEVICE_NODE}, QStringLiteral("regs"));
    // LEN is word 3 and is bounded by the same limit as in registerRange.
    const qint64 length = parseInteger(inv.args.value(3), 1, maxRegisters(target, inv), QStringLiteral("LEN"));
    const RegisterRange range = registerRange(inv, target, int(length));
    Plan plan = single(target, [range](Device *d) {
        return new ReadCacheTask(d, range.start, static_cast<unsigned short>(range.length));
    });
    plan.sensitiveTraffic = meetsApnTexts(target, range);
    return plan;
}

Plan planSetRegs(const CommandRequest &inv)
{
    const Target target = deviceTarget(inv.args);
    requireKinds(target, {DEVICE_STATION, DEVICE_NODE}, QStringLiteral("set-regs"));
    // Every word from word 3 on is hex data, and their byte count becomes the length.
    const QByteArray bytes = parseHex(inv.args.mid(3), QStringLiteral("HEX"));
    const RegisterRange range = registerRange(inv, target, bytes.size());
    Plan plan = single(target, [range, bytes](Device *d) {
        return new WriteCacheTask(d, range.start, static_cast<unsigned short>(range.length), bytes);
    });
    plan.sensitiveTraffic = meetsApnTexts(target, range);
    return plan;
}

// The firmware cut into packets, its version as six hex digits, and its size in KiB as UpgradeTask
// counts it.
struct Image {
    QList<QByteArray> packets;
    QString version;
    int kib = 0;
};

void checkImageKind(const QFileInfo &info, DeviceType expected)
{
    // A file name that names no kind (0) passes; only a name of another kind is refused.
    const int named = Device::parseFirmwareDevice(info.fileName());
    if (named != 0 && named != expected) {
        throw UsageError{QStringLiteral("\"%1\" is named as %2 firmware, not as %3 firmware")
                             .arg(info.fileName(), kindName(DeviceType(named)), kindName(expected))};
    }
}

QString imageVersion(const CommandRequest &inv, const QFileInfo &info)
{
    const QString given = inv.options.value(QStringLiteral("--version"));
    // A --version given with an empty value fails the six-digit match and is refused, and does not
    // fall back to the file name. The value is upper-cased.
    if (has(inv, "--version")) {
        static const QRegularExpression sixHex(QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Fa-f]{6}")));
        if (!sixHex.match(given).hasMatch())
            throw UsageError{QStringLiteral("--version must be 6 hex digits, got \"%1\"").arg(given), QStringLiteral("--version")};
        return given.toUpper();
    }
    const QString fromName = Device::parseFirmwareVersion(info.fileName());
    if (fromName.isEmpty()) {
        throw UsageError{QStringLiteral("\"%1\" carries no version code (NAME.V_xxxxxx_V.bin): give --version V")
                             .arg(info.fileName()),
                         QStringLiteral("--version")};
    }
    return fromName;
}

// The checks run from cheapest to most costly: existence, regular file, the kind in the name,
// readable, not empty, not above 65535 × 128 bytes. The version is required only when
// `needsVersion` is set, and a DTU image does not need one.
Image loadImage(const CommandRequest &inv, DeviceType expected, bool needsVersion)
{
    const QString path = inv.args.value(2);
    const QFileInfo info(path);
    if (!info.exists())
        throw UsageError{QStringLiteral("firmware file \"%1\" not found").arg(path)};
    // A directory, a FIFO or a device has no image to cut into packets.
    if (!info.isFile())
        throw UsageError{QStringLiteral("firmware file \"%1\" is not a regular file").arg(path)};
    checkImageKind(info, expected);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UsageError{QStringLiteral("cannot read firmware file \"%1\": %2").arg(path, file.errorString())};
    if (file.size() == 0)
        throw UsageError{QStringLiteral("firmware file \"%1\" is empty").arg(path)};
    if (file.size() > MAX_IMAGE_BYTES) {
        throw UsageError{QStringLiteral("firmware file \"%1\" is too large: at most %2 bytes can be numbered")
                             .arg(path)
                             .arg(MAX_IMAGE_BYTES)};
    }
    Image image;
    if (needsVersion)
        image.version = imageVersion(inv, info);
    image.packets = FirmwareImages::shared().packets(&file);
    image.kib = UpgradeTask::getFileSize(image.packets);
    return image;
}

// Tells whether node firmware goes to a station; the option is refused for any other target kind.
bool toStation(const CommandRequest &inv, const Target &target)
{
    if (has(inv, "--to-station") && target.kind != DEVICE_STATION)
        throw UsageError{QStringLiteral("--to-station needs a station as the target")};
    return has(inv, "--to-station");
}

// The notice tells a station or node which firmware comes and how big it
// is; the device then starts asking for the packets.
TaskStep noticeStep(const Target &target, const Image &image, bool boot, bool nodeFirmware)
{
    // The six hex digits are read as one number: "000102" becomes 258.
    const int version = image.version.toInt(nullptr, 16);
    const int kib = image.kib;
    return TaskStep{target, [boot, version, kib, nodeFirmware](Device *d, QString *) {
                        auto *task = new UpgradeNotifyTask(d, boot, version, kib);
                        task->setUpgradeNodeViaStation(nodeFirmware);
                        return task;
                    }};
}

Image noticeImage(const CommandRequest &inv, const Target &target, bool nodeFirmware)
{
    // Node firmware is checked against the node kind even though a station is the target.
    Image image = loadImage(inv, nodeFirmware ? DEVICE_NODE : target.kind, true);
    // Only the notice carries the size, so --no-notice skips this limit.
    if (image.kib > 255) {
        throw UsageError{QStringLiteral("the upgrade notice gives the size in one byte: at most 255 KiB, "
                                        "the image has %1 (use --no-notice if the device was told otherwise)")
                             .arg(image.kib)};
    }
    return image;
}

Plan planUpgrade(const CommandRequest &inv)
{
    const Target target = deviceTarget(inv.args);
    const bool boot = has(inv, "--boot");
    const bool nodeFirmware = toStation(inv, target);
    // A DTU gets a single UpgradeTask with no notice and no version, and the options that only
    // shape the notice are refused.
    if (target.kind == DEVICE_DTU) {
        if (has(inv, "--version") || has(inv, "--no-notice"))
            throw UsageError{QStringLiteral("--version and --no-notice apply to stations and nodes")};
        const Image image = loadImage(inv, DEVICE_DTU, false);
        return single(target, [image, boot](Device *d) { return new UpgradeTask(d, image.packets, boot); });
    }
    const bool notice = !has(inv, "--no-notice");
    const Image image = notice ? noticeImage(inv, target, nodeFirmware)
                               : loadImage(inv, nodeFirmware ? DEVICE_NODE : target.kind, true);
    Plan plan;
    if (notice)
        plan.steps << noticeStep(target, image, boot, nodeFirmware);
    plan.steps << TaskStep{target, [image, boot, nodeFirmware](Device *d, QString *) {
                               auto *task = new Upgrade2Task(d, image.packets, boot, image.version);
                               task->setNodeFirmware2station(nodeFirmware);
                               return task;
                           }};
    return plan;
}

Plan planNotifyUpgrade(const CommandRequest &inv)
{
    const Target target = deviceTarget(inv.args);
    requireKinds(target, {DEVICE_STATION, DEVICE_NODE}, QStringLiteral("notify-upgrade"));
    const bool nodeFirmware = toStation(inv, target);
    Plan plan;
    // Only the notice is sent, with no packets after it.
    plan.steps << noticeStep(target, noticeImage(inv, target, nodeFirmware), has(inv, "--boot"), nodeFirmware);
    return plan;
}

Plan planNodes(const CommandRequest &inv)
{
    return single(stationTarget(inv.args), [](Device *d) { return new NodeListTask(d); });
}

Plan nodeListChange(const CommandRequest &inv, AddOrDeleteNodeTask::CmdType type)
{
    // The station is word 0 and the node word 1.
    const QString node = parseDeviceId(DEVICE_NODE, inv.args.value(1), QStringLiteral("NODE"));
    return single(stationTarget(inv.args), [node, type](Device *d) { return new AddOrDeleteNodeTask(d, node, type); });
}

Plan planAddNode(const CommandRequest &inv)
{
    return nodeListChange(inv, AddOrDeleteNodeTask::ADD_NODE);
}

Plan planDeleteNode(const CommandRequest &inv)
{
    return nodeListChange(inv, AddOrDeleteNodeTask::DELETE_NODE);
}

Plan planClearState(const CommandRequest &inv)
{
    const QString node = parseDeviceId(DEVICE_NODE, inv.args.value(1), QStringLiteral("NODE"));
    // The flags are given in the order login, set, upgrade; one of them at least must be set.
    const ClearStateTask::CmdFlag flags{has(inv, "--login"), has(inv, "--set"), has(inv, "--upgrade")};
    if (!flags.clearLogin && !flags.clearSet && !flags.clearUpgrade)
        throw UsageError{QStringLiteral("clear-state needs at least one of --login, --set and --upgrade")};
    return single(stationTarget(inv.args), [node, flags](Device *d) { return new ClearStateTask(d, node, flags); });
}

Plan planApn(const CommandRequest &inv)
{
    // Reading the APN texts is always sensitive traffic. set-apn also uses this plan as its first
    // step.
    Plan plan = single(stationTarget(inv.args), [](Device *d) { return new ReadApnTask(d); });
    plan.sensitiveTraffic = true;
    return plan;
}

bool isPrintableAscii(const QString &text)
{
    // Accepts 0x20 to 0x7E only; an empty string passes.
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
}

QString apnText(const CommandRequest &inv, const char *option)
{
    const QString text = inv.options.value(QLatin1String(option));
    if (!isPrintableAscii(text) || text.length() > MAX_APN_TEXT)
        throw UsageError{QStringLiteral("%1 must be printable ASCII of at most %2 characters").arg(option).arg(MAX_APN_TEXT),
                         QLatin1String(option)};
    return text;
}

QString apnPassword(const CommandRequest &inv)
{
    // The host decides where the secret comes from: the command line's
    // environment or prompt, a window's masked field.
    QString password;
    // A request with no askSecret function is refused the same way as one whose prompt yields
    // nothing.
    if (!(inv.askSecret && inv.askSecret(QStringLiteral("APN password: "), &password))) {
        throw UsageError{QStringLiteral("--password needs %1 or a terminal to ask on").arg(APN_PASSWORD_VARIABLE),
                         QStringLiteral("--password")};
    }
    if (!isPrintableAscii(password) || password.length() > MAX_APN_TEXT)
        throw UsageError{QStringLiteral("the APN password must be printable ASCII of at most %1 characters").arg(MAX_APN_TEXT),
                         QStringLiteral("--password")};
    return password;
}

QStringList substations(const CommandRequest &inv)
{
    // Exactly six IDs, each trimmed, so "A, B" passes. An empty value splits into one empty word
    // and is refused.
    const QStringList ids = inv.options.value(QStringLiteral("--substations")).split(QLatin1Char(','));
    if (ids.size() != 6)
        throw UsageError{QStringLiteral("--substations takes six station IDs separated by commas"),
                         QStringLiteral("--substations")};
    QStringList checked;
    for (const QString &id : ids)
        checked << parseDeviceId(DEVICE_STATION, id.trimmed(), QStringLiteral("--substations"));
    return checked;
}

// The APN settings a set-apn changes; unset members stay as read.
struct ApnChange {
    int enable = -1;   // -1 unchanged
    bool name = false, user = false, password = false, stations = false;
    QString nameText, userText, passwordText;
    QStringList stationIds;
};

// Applies the change onto what the read step left in the station, then checks the three texts
// together, since the texts left unchanged only become known after that read: 30 + 20 + 10
// characters make 60, above 57, and return a message. Returns an empty string when the write may
// go ahead.
QString applyApn(const ApnChange &change, Station *station)
{
    if (change.enable >= 0)
        station->apnEnable = change.enable == 1;
    if (change.name)
        station->apnName = change.nameText;
    if (change.user)
        station->apnUser = change.userText;
    if (change.password)
        station->apnPassword = change.passwordText;
    if (change.stations)
        station->subStationIdList = change.stationIds;
    const QString all = station->apnName + station->apnUser + station->apnPassword;
    if (!isPrintableAscii(all) || all.length() > MAX_APN_TEXT) {
        return QStringLiteral("APN name, user and password must be printable ASCII of at most %1 characters "
                              "together; they would be %2")
            .arg(MAX_APN_TEXT)
            .arg(all.length());
    }
    return QString();
}

// All usage checks run before apnPassword, so the prompt is shown only for a command that is
// otherwise valid.
Plan planSetApn(const CommandRequest &inv)
{
    if (has(inv, "--enable") && has(inv, "--disable"))
        throw UsageError{QStringLiteral("--enable and --disable contradict each other")};
    ApnChange change;
    change.enable = has(inv, "--enable") ? 1 : has(inv, "--disable") ? 0 : -1;
    if ((change.name = has(inv, "--name")))
        change.nameText = apnText(inv, "--name");
    if ((change.user = has(inv, "--user")))
        change.userText = apnText(inv, "--user");
    if ((change.stations = has(inv, "--substations")))
        change.stationIds = substations(inv);
    if (change.enable < 0 && !change.name && !change.user && !change.stations && !has(inv, "--password")) {
        throw UsageError{QStringLiteral("set-apn needs at least one of --enable, --disable, --name, --user, "
                                        "--password and --substations")};
    }
    if ((change.password = has(inv, "--password")))
        change.passwordText = apnPassword(inv);
    Plan plan = planApn(inv);
    // The write step targets the same station as the read step. Its factory returns no task and
    // sets *problem when the combined texts are too long; the static_cast relies on stationTarget
    // making every target a station.
    plan.steps << TaskStep{plan.steps.first().target, [change](Device *device, QString *problem) -> BaseTask * {
                               *problem = applyApn(change, static_cast<Station *>(device));
                               return problem->isEmpty() ? new WriteApnTask(device) : nullptr;
                           }};
    return plan;
}

Plan planNetSleep(const CommandRequest &inv)
{
    const Target target = stationTarget(inv.args);
    // Without a MINUTES word the station's net sleep is read; with one, it is set to 0 to 65535
    // minutes.
    if (inv.args.size() < 2)
        return single(target, [](Device *d) { return new GetNetSleepTask(d); });
    const int minutes = int(parseInteger(inv.args.value(1), 0, 65535, QStringLiteral("MINUTES")));
    return single(target, [minutes](Device *d) { return new SetNetSleepTask(d, minutes); });
}

Plan planScanFrequency(const CommandRequest &inv)
{
    return single(stationTarget(inv.args), [](Device *d) { return new ScanFrequencyTask(d); });
}

int seconds(const CommandRequest &inv)
{
    // SECONDS is word 1, after the node's ID.
    return int(parseInteger(inv.args.value(1), 0, 65535, QStringLiteral("SECONDS")));
}

Plan planSleep(const CommandRequest &inv)
{
    const int s = seconds(inv);
    return single(nodeTarget(inv.args), [s](Device *d) { return new Sleep433Task(d, s); });
}

Plan planWakeup(const CommandRequest &inv)
{
    const int s = seconds(inv);
    return single(nodeTarget(inv.args), [s](Device *d) { return new Wakeup433Task(d, s); });
}

Plan planCorrectPark(const CommandRequest &inv)
{
    return single(nodeTarget(inv.args), [](Device *d) { return new CorrectParkStateTask(d); });
}

using Planner = Plan (*)(const CommandRequest &);

const QHash<QString, Planner> &planners()
{
    // Built once, on the first call; every command name maps to its planner.
    static const QHash<QString, Planner> table = {
        {QStringLiteral("scan"), planScan},
        {QStringLiteral("read"), planRead},
        {QStringLiteral("write"), planWrite},
        {QStringLiteral("state"), planState},
        {QStringLiteral("restart"), planRestart},
        {QStringLiteral("change-id"), planChangeId},
        {QStringLiteral("regs"), planRegs},
        {QStringLiteral("set-regs"), planSetRegs},
        {QStringLiteral("upgrade"), planUpgrade},
        {QStringLiteral("notify-upgrade"), planNotifyUpgrade},
        {QStringLiteral("nodes"), planNodes},
        {QStringLiteral("add-node"), planAddNode},
        {QStringLiteral("delete-node"), planDeleteNode},
        {QStringLiteral("clear-state"), planClearState},
        {QStringLiteral("apn"), planApn},
        {QStringLiteral("set-apn"), planSetApn},
        {QStringLiteral("net-sleep"), planNetSleep},
        {QStringLiteral("scan-frequency"), planScanFrequency},
        {QStringLiteral("sleep"), planSleep},
        {QStringLiteral("wakeup"), planWakeup},
        {QStringLiteral("correct-park"), planCorrectPark},
    };
    return table;
}

// The commands whose first word is the ID of a station or a node, not a kind.
const QStringList &kindlessCommands()
{
    // deviceCommand reads this list to decide whether a request starts with a kind word, so it
    // must name every planner that reads its target with stationTarget or nodeTarget.
    static const QStringList names = {
        QStringLiteral("nodes"), QStringLiteral("add-node"), QStringLiteral("delete-node"),
        QStringLiteral("clear-state"), QStringLiteral("apn"), QStringLiteral("set-apn"),
        QStringLiteral("net-sleep"), QStringLiteral("scan-frequency"), QStringLiteral("sleep"),
        QStringLiteral("wakeup"), QStringLiteral("correct-park"),
    };
    return names;
}

// Each transport cuts only some kinds of frames out of what it receives; a
// task whose answer it cannot see would only wait for its time-out.
void checkReachable(const ConnectionChoice &connection, const Target &target, const QString &via)
{
    const ConnectionChoice::Kind link = connection.kind;
    // The simulator sits behind a pseudo-terminal and counts as serial.
    const bool serial = link == ConnectionChoice::Serial || link == ConnectionChoice::Sim;
    const QString name = connection.optionName;
    if (target.kind == DEVICE_DTU && !serial)
        throw UsageError{QStringLiteral("a DTU is reached over a serial port only, not over %1").arg(name)};
    if (target.kind == DEVICE_STATION && link == ConnectionChoice::Udp)
        throw UsageError{QStringLiteral("%1 carries node frames only; reach a station over another connection").arg(name)};
    if (target.kind != DEVICE_NODE)
        return;
    // A node without --via needs serial, the simulator or UDP, and UDP refuses --via. A node with
    // --via over a TCP client passes, while one without --via over a TCP server is refused.
    if (via.isEmpty() && !serial && link != ConnectionChoice::Udp)
        throw UsageError{QStringLiteral("over %1 a node is reached through a station: add --via STATION").arg(name)};
    if (!via.isEmpty() && link == ConnectionChoice::Udp)
        throw UsageError{QStringLiteral("%1 carries no station frames, so --via cannot work over it").arg(name)};
}

} // namespace

Plan makePlan(const CommandRequest &inv)
{
    const Planner planner = planners().value(inv.command);
    if (planner == nullptr)
        throw UsageError{QStringLiteral("unknown command \"%1\"").arg(inv.command)};
    // Planners see the raw --via text and test only whether it is empty; the ID is parsed after
    // the planner has run.
    Plan plan = planner(inv);
    plan.via = inv.via.isEmpty() ? QString() : parseDeviceId(DEVICE_STATION, inv.via, QStringLiteral("--via"));
    // Only the upper bound is checked here; 0 or less falls through to the default below.
    if (inv.idleSeconds > MAX_IDLE_SECONDS)
        throw UsageError{QStringLiteral("--timeout must be a number from 1 to %1, got %2").arg(MAX_IDLE_SECONDS).arg(inv.idleSeconds)};
    // Once a station has taken on a relayed command the task waits for the
    // node without end; a field tool must not hang on a node that never wakes.
    plan.idleSeconds = inv.idleSeconds > 0 ? inv.idleSeconds : (inv.via.isEmpty() ? 0 : RELAYED_IDLE_SECONDS);
    const bool anyNode = std::any_of(plan.steps.cbegin(), plan.steps.cend(),
                                     [](const TaskStep &step) { return step.target.kind == DEVICE_NODE; });
    // --via is refused when no step targets a node, for example a read of a station.
    if (!inv.via.isEmpty() && !anyNode)
        throw UsageError{QStringLiteral("--via relays commands to nodes; %1 does not talk to a node").arg(inv.command)};
    // Every step is checked, both the read and the write of a write plan included.
    for (const TaskStep &step : qAsConst(plan.steps))
        checkReachable(inv.connection, step.target, inv.via);
    return plan;
}

QStringList planCommands()
{
    // Sorted, since the hash keeps no order.
    QStringList names = planners().keys();
    names.sort();
    return names;
}

CommandRequest deviceCommand(const QString &command, DeviceType kind, const QString &id, const QStringList &words)
{
    CommandRequest request;
    request.command = command;
    // The words are the kind's name (left out for kindless commands), the ID, then `words`: "read"
    // for a node gives kind, ID; "sleep" gives ID, SECONDS. The request's other members keep their
    // defaults.
    if (!kindlessCommands().contains(command))
        request.args << kindName(kind);
    request.args << id << words;
    return request;
}
