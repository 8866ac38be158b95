/*
 * Keeps one table of writable device fields, and every public function here reads it, so that
 * parsing, help text, form descriptions, reading back and checking all agree. Each row ties a
 * device kind and a field name to a value kind, the checks for that kind, a setter and a reader.
 * parseFieldChanges splits each FIELD=VALUE word, finds its row by kind and by name in any case,
 * and parses the text. It then returns the setter bound to the parsed value, so the change can be
 * applied later to a device that has been read. fieldHelp prints a heading each time the kind
 * changes, so the rows of each kind must stay together.
 */
#include "fields.h"

#include <QSet>

#include "argcheck.h"
#include "core/common/options.h"
#include "core/device/dtu.h"
#include "core/device/node.h"
#include "core/device/station.h"

namespace {

using ValueKind = WritableField::Kind;

// What a value means once it has passed its checks.
struct FieldValue {
    // Only the member that matches the row's value kind is filled: number for Integer, text for
    // Ipv4 and StationId, bytes for Bytes4.
    qint64 number = 0;
    QString text;
    QByteArray bytes;
};

// One row of the table. min and max are checked only for Integer rows. A non-null labels makes the
// number an index into that list, which checkChoice then enforces.
struct FieldSpec {
    DeviceType kind;
    QString name;
    const char *label;   // in English with its unit; translated in the context "WritableField"
    ValueKind valueKind;
    qint64 min;
    qint64 max;
    const QStringList *labels;   // the option list an index field selects from
    QString help;
    std::function<void(Device *, const FieldValue &)> apply;
    // The value in a device, as the text it is written with.
    std::function<QString(const Device *)> read;
    // Left empty except by dtuFieldByte and nodeOptionFlags.
    QList<FieldBits> bits = {};
};

QString number(qint64 value)
{
    return QString::number(value);
}

// Takes a pointer to the int member, so one builder serves every integer field of a station; the
// lower bound is always 0. The setter narrows to int, which holds for the largest max used here,
// 0xFFFFFF.
FieldSpec stationInt(const QString &name, const char *label, qint64 max, const QStringList *labels, const QString &help,
                     int Station::*member)
{
    return {DEVICE_STATION, name, label, ValueKind::Integer, 0, max, labels, help,
            [member](Device *d, const FieldValue &v) { static_cast<Station *>(d)->*member = int(v.number); },
            [member](const Device *d) { return number(static_cast<const Station *>(d)->*member); }};
}

// min and max stay 0 because parseIpv4 does the checking; the setter stores whatever text
// parseIpv4 returned.
FieldSpec stationIp(const QString &name, const char *label, const QString &help, QString Station::*member)
{
    return {DEVICE_STATION, name, label, ValueKind::Ipv4, 0, 0, nullptr, help,
            [member](Device *d, const FieldValue &v) { static_cast<Station *>(d)->*member = v.text; },
            [member](const Device *d) { return static_cast<const Station *>(d)->*member; }};
}

// Unlike stationInt, this takes a lower bound, so channel can start at 1.
FieldSpec nodeInt(const QString &name, const char *label, qint64 min, qint64 max, const QStringList *labels,
                  const QString &help, int Node::*member)
{
    return {DEVICE_NODE, name, label, ValueKind::Integer, min, max, labels, help,
            [member](Device *d, const FieldValue &v) { static_cast<Node *>(d)->*member = int(v.number); },
            [member](const Device *d) { return number(static_cast<const Node *>(d)->*member); }};
}

// The setter casts to unsigned char, so max must not exceed 255; the table uses 255 and 15.
FieldSpec nodeByte(const QString &name, const char *label, qint64 max, const QString &help, unsigned char Node::*member)
{
    return {DEVICE_NODE, name, label, ValueKind::Integer, 0, max, nullptr, help,
            [member](Device *d, const FieldValue &v) {
                static_cast<Node *>(d)->*member = static_cast<unsigned char>(v.number);
            },
            [member](const Device *d) { return number(static_cast<const Node *>(d)->*member); }};
}

// Single-register DTU fields, limited to 0..255 but held in an int member.
FieldSpec dtuInt(const QString &name, const char *label, const QString &help, int Dtu::*member)
{
    return {DEVICE_DTU, name, label, ValueKind::Integer, 0, 255, nullptr, help,
            [member](Device *d, const FieldValue &v) { static_cast<Dtu *>(d)->*member = int(v.number); },
            [member](const Device *d) { return number(static_cast<const Dtu *>(d)->*member); }};
}

// The help names the register by dropping the first six characters of the name, so "fields20"
// gives 20. max 127 keeps bit 7 out of the input, and the reader masks it off, so a value read
// back can be written again unchanged. The three FieldBits give shift and width 0/4, 4/2 and 6/1.
FieldSpec dtuFieldByte(const QString &name, const char *label, DtuFieldByte Dtu::*member)
{
    return {DEVICE_DTU, name, label, ValueKind::Integer, 0, 127, nullptr,
            QStringLiteral("bits 0-3, 4-5 and 6 of register %1 (bit 7 is always written set)").arg(name.mid(6)),
            [member](Device *d, const FieldValue &v) {
                static_cast<Dtu *>(d)->*member = DtuFieldByte::fromByte(static_cast<unsigned char>(v.number));
            },
            // Bit 7 is not a field: it is set whatever is written.
            [member](const Device *d) { return number((static_cast<const Dtu *>(d)->*member).toByte() & 0x7F); },
            {{0, 4, QT_TRANSLATE_NOOP("WritableField", "Bits 0-3"), 0},
             {4, 2, QT_TRANSLATE_NOOP("WritableField", "Bits 4-5"), 0},
             {6, 1, QT_TRANSLATE_NOOP("WritableField", "Bit 6"), 0}}};
}

// One byte of switches and a channel, as the node decodes it; bit 5 has no
// name and is written back as read.
FieldSpec nodeOptionFlags()
{
    // Starts from the plain 0..255 byte row and adds only the named bit parts.
    FieldSpec flags
        = nodeByte(QStringLiteral("optionFlags"), QT_TRANSLATE_NOOP("WritableField", "Options"), 255,
                   QStringLiteral("bit 7 speed calculation, bit 6 camera capture, bits 0-4 their channel - 1"),
                   &Node::optionFlags);
    // The channel part has offset 1, so bits 0-4 holding 2 are shown as channel 3.
    flags.bits = {{7, 1, QT_TRANSLATE_NOOP("WritableField", "Speed calculation"), 0},
                  {6, 1, QT_TRANSLATE_NOOP("WritableField", "Camera capture"), 0},
                  {0, 5, QT_TRANSLATE_NOOP("WritableField", "Speed or capture channel"), 1}};
    return flags;
}

const QList<FieldSpec> &fieldSpecs()
{
    // A function-local static is built once, on first use. The addresses of its rows stay fixed
    // for the life of the program, which the pointers returned by findField and kept in the seen
    // set rely on. Station and node both have a "heartbeat" row; the kind tells them apart.
    // value12 needs the qint64 range for its 0xFFFFFFFF maximum before it is narrowed to quint32.
    static const QList<FieldSpec> definitions = {
        stationInt(QStringLiteral("workMode"), QT_TRANSLATE_NOOP("WritableField", "Work mode"), 15, &STATION_WORK_MODES,
                   QStringLiteral("work mode"), &Station::workMode),
        stationInt(QStringLiteral("frequency0"), QT_TRANSLATE_NOOP("WritableField", "Channel 0 frequency (kHz)"),
                   0xFFFFFF, nullptr, QStringLiteral("radio channel 0 carrier frequency, kHz"), &Station::frequency0),
        stationInt(QStringLiteral("airRate0"), QT_TRANSLATE_NOOP("WritableField", "Channel 0 air rate (bps)"), 5,
                   &AIR_RATES, QStringLiteral("radio channel 0 air rate, bps"), &Station::airRate0),
        stationInt(QStringLiteral("frequency1"), QT_TRANSLATE_NOOP("WritableField", "Channel 1 frequency (kHz)"),
                   0xFFFFFF, nullptr, QStringLiteral("radio channel 1 carrier frequency, kHz"), &Station::frequency1),
        stationInt(QStringLiteral("airRate1"), QT_TRANSLATE_NOOP("WritableField", "Channel 1 air rate (bps)"), 5,
                   &AIR_RATES, QStringLiteral("radio channel 1 air rate, bps"), &Station::airRate1),
        stationIp(QStringLiteral("serverIp"), QT_TRANSLATE_NOOP("WritableField", "Server address"),
                  QStringLiteral("application server address"), &Station::serverIp),
        stationInt(QStringLiteral("serverPort"), QT_TRANSLATE_NOOP("WritableField", "Server port"), 65535, nullptr,
                   QStringLiteral("application server port"), &Station::serverPort),
        stationIp(QStringLiteral("stationIp"), QT_TRANSLATE_NOOP("WritableField", "Station address"),
                  QStringLiteral("the station's own address"), &Station::stationIp),
        stationInt(QStringLiteral("stationPort"), QT_TRANSLATE_NOOP("WritableField", "Station port"), 65535, nullptr,
                   QStringLiteral("the station's own port"), &Station::stationPort),
        stationIp(QStringLiteral("gateway"), QT_TRANSLATE_NOOP("WritableField", "Gateway"), QStringLiteral("gateway"),
                  &Station::gateway),
        stationIp(QStringLiteral("subnetMask"), QT_TRANSLATE_NOOP("WritableField", "Subnet mask"),
                  QStringLiteral("subnet mask"), &Station::subnetMask),
        stationInt(QStringLiteral("nodeLostMinutes"), QT_TRANSLATE_NOOP("WritableField", "Node lost after (min)"), 255,
                   nullptr, QStringLiteral("minutes after which a silent node counts as lost"),
                   &Station::nodeLostMinutes),
        stationInt(QStringLiteral("reportMinutes"),
                   QT_TRANSLATE_NOOP("WritableField", "Node report period (min, 0 off)"), 255, nullptr,
                   QStringLiteral("period of the node-status report, minutes (0: off)"), &Station::reportMinutes),
        stationInt(QStringLiteral("heartbeat"), QT_TRANSLATE_NOOP("WritableField", "Heartbeat period (s)"), 65535,
                   nullptr, QStringLiteral("heartbeat period, seconds"), &Station::heartbeat),
        stationInt(QStringLiteral("maxSleepHours"), QT_TRANSLATE_NOOP("WritableField", "Longest sleep (h)"), 255,
                   nullptr, QStringLiteral("longest sleep allowed, hours"), &Station::maxSleepHours),
        stationInt(QStringLiteral("baudRate485"), QT_TRANSLATE_NOOP("WritableField", "RS485 baud rate (bps)"), 5,
                   &BAUD_RATES, QStringLiteral("RS485 baud rate"), &Station::baudRate485),
        stationInt(QStringLiteral("stopBits485"), QT_TRANSLATE_NOOP("WritableField", "RS485 stop bits"), 1, &STOP_BITS,
                   QStringLiteral("RS485 stop bits"), &Station::stopBits485),
        stationInt(QStringLiteral("parity485"), QT_TRANSLATE_NOOP("WritableField", "RS485 parity"), 2, &PARITIES,
                   QStringLiteral("RS485 parity"), &Station::parity485),
        stationInt(QStringLiteral("dataBits485"), QT_TRANSLATE_NOOP("WritableField", "RS485 data bits"), 3, &DATA_BITS,
                   QStringLiteral("RS485 data bits"), &Station::dataBits485),

        {DEVICE_NODE, QStringLiteral("stationId"), QT_TRANSLATE_NOOP("WritableField", "Station ID"),
         ValueKind::StationId, 0, 0, nullptr, QStringLiteral("station the node runs under, 4 hex digits"),
         [](Device *d, const FieldValue &v) { static_cast<Node *>(d)->stationId = v.text; },
         [](const Device *d) { return static_cast<const Node *>(d)->stationId; }},
        nodeInt(QStringLiteral("frequency"), QT_TRANSLATE_NOOP("WritableField", "Frequency (kHz)"), 0, 0x7FFFFFFF,
                nullptr, QStringLiteral("carrier frequency, kHz"), &Node::frequency),
        nodeInt(QStringLiteral("airRate"), QT_TRANSLATE_NOOP("WritableField", "Air rate (bps)"), 0, 5, &AIR_RATES,
                QStringLiteral("air rate, bps"), &Node::airRate),
        nodeInt(QStringLiteral("workType"), QT_TRANSLATE_NOOP("WritableField", "Work type"), 0, 15, &NODE_WORK_TYPES,
                QStringLiteral("work type"), &Node::workType),
        nodeByte(QStringLiteral("workSubType"), QT_TRANSLATE_NOOP("WritableField", "Work sub-type"), 15,
                 QStringLiteral("work sub-type"), &Node::workSubType),
        nodeOptionFlags(),
        nodeInt(QStringLiteral("channel"), QT_TRANSLATE_NOOP("WritableField", "Parking space / adapter channel"), 1,
                256, nullptr, QStringLiteral("parking-space number or adapter-board channel"), &Node::channel),
        nodeInt(QStringLiteral("heartbeat"), QT_TRANSLATE_NOOP("WritableField", "Heartbeat period (s)"), 0, 65535,
                nullptr, QStringLiteral("heartbeat period, seconds"), &Node::heartbeat),

        {DEVICE_DTU, QStringLiteral("value12"), QT_TRANSLATE_NOOP("WritableField", "Registers 12-15"),
         ValueKind::Integer, 0, 0xFFFFFFFFLL, nullptr, QStringLiteral("registers 12-15, big-endian"),
         [](Device *d, const FieldValue &v) { static_cast<Dtu *>(d)->value12 = quint32(v.number); },
         [](const Device *d) { return number(static_cast<const Dtu *>(d)->value12); }},
        dtuInt(QStringLiteral("value16"), QT_TRANSLATE_NOOP("WritableField", "Register 16"),
               QStringLiteral("register 16"), &Dtu::value16),
        dtuInt(QStringLiteral("value18"), QT_TRANSLATE_NOOP("WritableField", "Register 18"),
               QStringLiteral("register 18"), &Dtu::value18),
        dtuFieldByte(QStringLiteral("fields20"), QT_TRANSLATE_NOOP("WritableField", "Register 20"), &Dtu::fields20),
        dtuFieldByte(QStringLiteral("fields21"), QT_TRANSLATE_NOOP("WritableField", "Register 21"), &Dtu::fields21),
        dtuFieldByte(QStringLiteral("fields22"), QT_TRANSLATE_NOOP("WritableField", "Register 22"), &Dtu::fields22),
        {DEVICE_DTU, QStringLiteral("bytes24"), QT_TRANSLATE_NOOP("WritableField", "Registers 24-27 (hex)"),
         ValueKind::Bytes4, 0, 0, nullptr, QStringLiteral("registers 24-27 as 4 hex bytes"),
         [](Device *d, const FieldValue &v) { static_cast<Dtu *>(d)->bytes24 = v.bytes; },
         [](const Device *d) { return QString::fromLatin1(static_cast<const Dtu *>(d)->bytes24.toHex().toUpper()); }},
    };
    return definitions;
}

// In table order; used to list the valid fields in the unknown-field error.
QStringList fieldNames(DeviceType kind)
{
    QStringList names;
    for (const FieldSpec &definition : fieldSpecs()) {
        if (definition.kind == kind)
            names << definition.name;
    }
    return names;
}

// Matches names in any case, so "HEARTBEAT" finds the heartbeat row of the given kind. The
// returned pointer points into the static table. Within each kind the names are unique, so the
// first match is the only one.
const FieldSpec *findField(DeviceType kind, const QString &name)
{
    for (const FieldSpec &definition : fieldSpecs()) {
        if (definition.kind == kind && definition.name.compare(name, Qt::CaseInsensitive) == 0)
            return &definition;
    }
    return nullptr;
}

// Some option lists carry their index already ("1-静态停车"), or have no
// name for an entry at all ("7").
QString choiceText(int index, const QString &label)
{
    // Returns empty for an entry that has no name. Otherwise it gives "index=label", so index 3
    // with label "odd" becomes "3=odd".
    const QString number = QString::number(index);
    if (label == number)
        return QString();
    if (label.startsWith(number + QLatin1Char('-')))
        return label;
    return QStringLiteral("%1=%2").arg(number, label);
}

QStringList choicesOf(const FieldSpec &definition)
{
    QStringList choices;
    // Dereferences labels without a check; both callers reach it only when labels is non-null.
    // Entries without a name are left out.
    for (int i = 0; i < definition.labels->size(); ++i) {
        const QString choice = choiceText(i, definition.labels->at(i));
        if (!choice.isEmpty())
            choices << choice;
    }
    return choices;
}

// An entry the list has no name for is a code the device does not know
// (a work mode 4 reads back as a bare "4").
void checkChoice(const FieldSpec &definition, qint64 number, const QString &text)
{
    // QStringList::value falls back to the bare number for an index past the end of the list, so
    // that case also gives an empty choiceText and is rejected. For example, 12 on a list shorter
    // than 13 entries fails. This runs after parseInteger, so the number is already within
    // min..max.
    if (definition.labels == nullptr
        || !choiceText(int(number), definition.labels->value(int(number), QString::number(number))).isEmpty())
        return;
    throw UsageError{QStringLiteral("%1 must be one of %2, got \"%3\"")
                         .arg(definition.name, choicesOf(definition).join(QStringLiteral(", ")), text)};
}

FieldValue parseValueText(const FieldSpec &definition, const QString &text)
{
    FieldValue value;
    switch (definition.valueKind) {
    case ValueKind::Integer:
        // The bounds come from the row, so channel=0 fails here before any list check.
        value.number = parseInteger(text, definition.min, definition.max, definition.name);
        checkChoice(definition, value.number, text);
        break;
    case ValueKind::Ipv4:
        value.text = parseIpv4(text, definition.name);
        break;
    case ValueKind::StationId:
        // 0000 is the scan address, never a station to run under.
        value.text = parseNewId(DEVICE_STATION, text, definition.name);
        break;
    case ValueKind::Bytes4:
        // The text goes in as a one-word list. The byte count is checked afterwards, so three
        // bytes fail with the exact-4 message.
        value.bytes = parseHex({text}, definition.name);
        if (value.bytes.size() != 4)
            throw UsageError{QStringLiteral("%1 must be exactly 4 hex bytes, got \"%2\"").arg(definition.name, text)};
        break;
    }
    return value;
}

// The value as it is written: numbers in decimal, addresses in their plain
// form, bytes in hex.
QString shownValue(const FieldSpec &definition, const FieldValue &value)
{
    switch (definition.valueKind) {
    case ValueKind::Integer:
        return QString::number(value.number);
    case ValueKind::Ipv4:
    case ValueKind::StationId:
        return value.text;
    case ValueKind::Bytes4:
        return QString::fromLatin1(value.bytes.toHex().toUpper());
    }
    // Reached only for a kind outside the four handled above.
    return QString();
}

// Catching by non-const reference and rethrowing with a bare throw passes on the same exception
// object, now tagged with the field name, so a caller can point at the field.
FieldValue parseValue(const FieldSpec &definition, const QString &text)
{
    try {
        return parseValueText(definition, text);
    } catch (UsageError &error) {
        error.field = definition.name;
        throw;
    }
}

// The form shown in help and in WritableField::form; channel gives "1..256" and value12 gives
// "0..4294967295".
QString valueForm(const FieldSpec &definition)
{
    switch (definition.valueKind) {
    case ValueKind::Integer:
        return QStringLiteral("%1..%2").arg(definition.min).arg(definition.max);
    case ValueKind::Ipv4:
        return QStringLiteral("A.B.C.D");
    case ValueKind::StationId:
        return QStringLiteral("HHHH");
    case ValueKind::Bytes4:
        return QStringLiteral("HHHHHHHH");
    }
    return QString();
}

} // namespace

// Works through the words in order and stops at the first error, so nothing is returned unless
// every word is valid.
QList<FieldChange> parseFieldChanges(DeviceType kind, const QStringList &assignments)
{
    QList<FieldChange> changes;
    QSet<const FieldSpec *> seen;
    for (const QString &assignment : assignments) {
        // indexOf finds the first '=', so any later '=' stays part of the value.
        const int equals = assignment.indexOf(QLatin1Char('='));
        const QString name = assignment.left(equals);
        // The lookup is skipped when there is no '=' (equals is -1) or the name is empty (equals
        // is 0); both cases throw just below.
        const FieldSpec *definition = equals > 0 ? findField(kind, name) : nullptr;
        if (equals <= 0) {
            throw UsageError{QStringLiteral("expected FIELD=VALUE, got \"%1\"").arg(assignment)};
        }
        if (definition == nullptr) {
            throw UsageError{QStringLiteral("unknown field \"%1\" for a %2; valid fields: %3")
                                 .arg(name, kindName(kind), fieldNames(kind).join(QStringLiteral(", "))),
                             name};
        }
        // The seen set is keyed by row, so "heartbeat=1 HEARTBEAT=2" is caught as a duplicate even
        // though the case differs.
        if (seen.contains(definition))
            throw UsageError{QStringLiteral("field %1 is given twice").arg(definition->name), definition->name};
        seen.insert(definition);
        const FieldValue value = parseValue(*definition, assignment.mid(equals + 1));
        // The closure holds its own copies of the setter and the parsed value, so applying the
        // change later needs no second parse.
        const auto apply = definition->apply;
        changes << FieldChange{definition->name, shownValue(*definition, value),
                               [apply, value](Device *device) { apply(device, value); }};
    }
    return changes;
}

// Rows of one kind sit together in the table, so each kind gets exactly one heading.
QString fieldHelp()
{
    QString text;
    DeviceType current = DeviceType(0);
    for (const FieldSpec &definition : fieldSpecs()) {
        if (definition.kind != current) {
            current = definition.kind;
            text += QStringLiteral("\n%1 fields:\n").arg(kindName(current));
        }
        QString line = QStringLiteral("  %1=%2").arg(definition.name, valueForm(definition));
        // Pads the name and form to 30 columns without cutting them. "  heartbeat=0..65535" is 20
        // characters and gets 10 spaces; a longer one runs straight into the help.
        line = line.leftJustified(30) + definition.help;
        // Only rows with a list show their named choices; unnamed entries are skipped by
        // choicesOf.
        if (definition.labels != nullptr)
            line += QStringLiteral(" (%1)").arg(choicesOf(definition).join(QLatin1Char(' ')));
        text += line + QLatin1Char('\n');
    }
    return text;
}

// Copies the rows of one kind in table order. The label is converted from UTF-8 untranslated, and
// choices is the whole list, including unnamed entries, so a value indexes it directly.
QList<WritableField> writableFields(DeviceType kind)
{
    QList<WritableField> fields;
    for (const FieldSpec &definition : fieldSpecs()) {
        if (definition.kind != kind)
            continue;
        fields << WritableField{definition.kind,
                                definition.name,
                                QString::fromUtf8(definition.label),
                                definition.help,
                                definition.valueKind,
                                definition.min,
                                definition.max,
                                definition.labels != nullptr ? *definition.labels : QStringList(),
                                valueForm(definition),
                                definition.bits};
    }
    return fields;
}

// The kind comes from the device itself. An unknown name gives an empty string rather than
// throwing.
QString fieldValue(Device *device, const QString &name)
{
    const FieldSpec *definition = findField(device->getType(), name);
    return definition != nullptr ? definition->read(device) : QString();
}

// Runs the full parse on a single "name=text" word and throws away the result, so a form gets
// exactly the message the command line would. An empty name gives "=text" and therefore the
// FIELD=VALUE message.
QString checkFieldValue(DeviceType kind, const QString &name, const QString &text)
{
    try {
        parseFieldChanges(kind, {name + QLatin1Char('=') + text});
    } catch (const UsageError &error) {
        return error.text;
    }
    return QString();
}
