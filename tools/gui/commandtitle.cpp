/*
 * Turns a command request into a readable title. A scan names its device kind; a command listed in
 * TITLES gets its sentence with the device kind and ID, and its further words follow after a
 * colon. Any other command is shown as its name and words. commandTitle adds the relaying station
 * when the request goes through one, and all text is translated under the "CommandTitle" context.
 */
#include "commandtitle.h"

#include <QCoreApplication>

#include "argcheck.h"
#include "commandrequest.h"

namespace {

struct Title {
    const char *command;
    const char *text;          // %1: the device
    // DeviceType(0) means the command's first word may name the kind; any other value is the kind
    // the command always acts on.
    DeviceType kindless;       // the device kind of a command whose words name none
};

const Title TITLES[] = {
    {"read", QT_TRANSLATE_NOOP("CommandTitle", "Read the parameters of %1"), DeviceType(0)},
    {"write", QT_TRANSLATE_NOOP("CommandTitle", "Write the parameters of %1"), DeviceType(0)},
    {"state", QT_TRANSLATE_NOOP("CommandTitle", "Read the state of %1"), DeviceType(0)},
    {"restart", QT_TRANSLATE_NOOP("CommandTitle", "Restart %1"), DeviceType(0)},
    {"change-id", QT_TRANSLATE_NOOP("CommandTitle", "Change the ID of %1"), DeviceType(0)},
    {"regs", QT_TRANSLATE_NOOP("CommandTitle", "Read registers of %1"), DeviceType(0)},
    {"set-regs", QT_TRANSLATE_NOOP("CommandTitle", "Write registers of %1"), DeviceType(0)},
    {"upgrade", QT_TRANSLATE_NOOP("CommandTitle", "Upgrade the firmware of %1"), DeviceType(0)},
    {"notify-upgrade", QT_TRANSLATE_NOOP("CommandTitle", "Announce an upgrade to %1"), DeviceType(0)},
    {"nodes", QT_TRANSLATE_NOOP("CommandTitle", "Read the node list of %1"), DEVICE_STATION},
    {"add-node", QT_TRANSLATE_NOOP("CommandTitle", "Add a node to %1"), DEVICE_STATION},
    {"delete-node", QT_TRANSLATE_NOOP("CommandTitle", "Delete a node from %1"), DEVICE_STATION},
    {"clear-state", QT_TRANSLATE_NOOP("CommandTitle", "Clear a node's state in %1"), DEVICE_STATION},
    {"apn", QT_TRANSLATE_NOOP("CommandTitle", "Read the APN of %1"), DEVICE_STATION},
    {"set-apn", QT_TRANSLATE_NOOP("CommandTitle", "Write the APN of %1"), DEVICE_STATION},
    {"net-sleep", QT_TRANSLATE_NOOP("CommandTitle", "Network sleep of %1"), DEVICE_STATION},
    {"scan-frequency", QT_TRANSLATE_NOOP("CommandTitle", "Start a frequency scan on %1"), DEVICE_STATION},
    {"sleep", QT_TRANSLATE_NOOP("CommandTitle", "Put the radio of %1 to sleep"), DEVICE_NODE},
    {"wakeup", QT_TRANSLATE_NOOP("CommandTitle", "Wake up %1"), DEVICE_NODE},
    {"correct-park", QT_TRANSLATE_NOOP("CommandTitle", "Correct the parking state of %1"), DEVICE_NODE},
};

// KINDS and SCANS are indexed by a device kind's value minus one, in the order station, node, DTU;
// kindIndex returns that index.
const char *const KINDS[] = {QT_TRANSLATE_NOOP("CommandTitle", "station"), QT_TRANSLATE_NOOP("CommandTitle", "node"),
                             QT_TRANSLATE_NOOP("CommandTitle", "DTU")};
const char *const SCANS[] = {QT_TRANSLATE_NOOP("CommandTitle", "Scan for stations"),
                             QT_TRANSLATE_NOOP("CommandTitle", "Scan for nodes"),
                             QT_TRANSLATE_NOOP("CommandTitle", "Scan for DTUs")};

QString translate(const char *text)
{
    return QCoreApplication::translate("CommandTitle", text);
}

// The kind a command's first word names ("station", "node", "dtu").
int kindIndex(const QString &word)
{
    // Compared case-insensitively with kindName; returns -1 when no kind matches, an empty word
    // included.
    for (DeviceType kind : {DEVICE_STATION, DEVICE_NODE, DEVICE_DTU}) {
        if (word.compare(kindName(kind), Qt::CaseInsensitive) == 0)
            return int(kind) - 1;
    }
    return -1;
}

QString titleOf(const CommandRequest &request)
{
    QStringList words = request.args;
    // For example, "scan node" gives "Scan for nodes"; "scan" alone, or with an unknown word,
    // gives "Scan".
    if (request.command == QLatin1String("scan")) {
        const int kind = kindIndex(words.value(0));
        return kind < 0 ? translate("Scan") : translate(SCANS[kind]);
    }
    for (const Title &title : TITLES) {
        if (request.command != QLatin1String(title.command))
            continue;
        // For example, read with args {"node", "17", "x"} finds the kind node, drops that word and
        // gives "Read the parameters of node 17: x". A fixed-kind command such as nodes with {"5"}
        // gives "Read the node list of station 5".
        const int kind = title.kindless == DeviceType(0) ? kindIndex(words.value(0)) : int(title.kindless) - 1;
        // Only a kind word taken from the args is removed; a fixed-kind command keeps every word,
        // so its first word is the ID.
        if (title.kindless == DeviceType(0) && kind >= 0)
            words.removeFirst();
        const QString id = words.value(0);
        // With no known kind, the ID is shown alone.
        const QString device = kind < 0 ? id : kindTitle(DeviceType(kind + 1)) + QLatin1Char(' ') + id;
        QString text = translate(title.text).arg(device);
        if (words.size() > 1)
            text += QStringLiteral(": ") + words.mid(1).join(QLatin1Char(' '));
        return text;
    }
    // For an unlisted command with no args, trimming drops the trailing space, e.g. "ping".
    return (request.command + QLatin1Char(' ') + words.join(QLatin1Char(' '))).trimmed();
}

} // namespace

QString kindTitle(DeviceType kind)
{
    // `kind` must be station, node or DTU, as its value minus one indexes KINDS.
    return translate(KINDS[int(kind) - 1]);
}

QString commandTitle(const CommandRequest &request)
{
    QString text = titleOf(request);
    if (!request.via.isEmpty())
        text += QCoreApplication::translate("CommandTitle", " through station %1").arg(request.via);
    return text;
}
