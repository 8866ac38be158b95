/*
 * Decodes one node-list record into ready-to-show column texts as soon as a NodeInfo is built.
 * After that, the getters and setters only hand out or replace those texts, and operator< gives
 * the table's sort order. The helpers in the anonymous namespace each format one column.
 */
#include "core/device/nodeinfo.h"

#include "core/common/helper.h"
#include "core/common/options.h"
#include "core/device/blockreader.h"

using namespace BlockReader;

namespace {

const int MINUTES_PER_DAY = 1440;
const int END_RECORD_LENGTH = 17;
const QString NOT_SET = QStringLiteral("------");

QString tick(bool set)
{
    return set ? QStringLiteral("√") : QStringLiteral("×");
}

// Up to 1440 minutes, the count is shown right-aligned in 8 characters. Beyond that it shows whole
// days, rounded down, in a width of 3: 5000 minutes gives 3.
QString lostTimeText(unsigned int minutes)
{
    if (minutes <= MINUTES_PER_DAY)
        return QString::number(minutes).rightJustified(8);
    return QStringLiteral("  >%1天").arg(minutes / MINUTES_PER_DAY, 3);
}

QString nodeModeText(int mode)
{
    switch (mode) {
    case 1: return QStringLiteral("静态停车");
    case 2: return QStringLiteral("交通详情");
    case 8: return QStringLiteral("云锁Ⅰ型");
    case 9: return QStringLiteral("云锁Ⅱ型");
    default: return QStringLiteral("等待识别");
    }
}

// Also true for an empty array, but the caller only passes the first 17 bytes of a record at least
// that long.
bool isAllZero(const QByteArray &bytes)
{
    return bytes.count('\0') == bytes.size();
}

} // namespace

NodeInfo::NodeInfo(QByteArray record)
{
    // Bits 0..3 and bit 7 of byte 3 give the five state marks; bits 4..6 are not shown.
    const unsigned char states = byteAt(record, 3);
    id = hexAt(record, 0, 3);
    stateLogin = tick(states & 0x01);
    stateAlive = tick(states & 0x02);
    stateSet = tick(states & 0x04);
    stateUpgrade = tick(states & 0x08);
    statePark = tick(states & 0x80);
    lostTime = lostTimeText(uintAt(record, 4, 2));
    nodeMode = nodeModeText(byteAt(record, 6) & 0x0F);

    // A node the station has not placed yet has neither frequency nor
    // position.
    const QString frequencyDigits = QStringLiteral("%1").arg(uintAt(record, 7, 3), 6, 10, QLatin1Char('0'));
    // A node counts as unplaced when its 3-byte frequency is zero. Its position shows a dash only
    // if byte 12 is also zero; otherwise the position is byte 12 plus 1, so raw 4 gives "  5".
    const bool unplaced = frequencyDigits == QLatin1String("000000");
    position = unplaced && byteAt(record, 12) == 0 ? QStringLiteral("  -")
                                                    : QString::number(byteAt(record, 12) + 1).rightJustified(3);
    frequency = unplaced ? NOT_SET : frequencyDigits;

    // The low three bits name the interface and the high five bits give the signal strength, so
    // 0x9A gives interface 2 and strength 19.
    const unsigned char link = byteAt(record, 13);
    sourceInterface = Helper::getItem(CHANNEL_NAMES, link & 0x07);
    signalStrength = QString::number(link >> 3);

    const QString versionDigits = hexAt(record, 14, 3);
    version = versionDigits == QLatin1String("000000") ? NOT_SET : versionDigits;
    heartbeat = QString::number(uintAt(record, 18, 2)).rightJustified(6);
    // A record shorter than 17 bytes never counts as the end marker.
    end = record.size() >= END_RECORD_LENGTH && isAllZero(record.left(END_RECORD_LENGTH));
}

QString NodeInfo::getId() const { return id; }
void NodeInfo::setId(const QString &value) { id = value; }
QString NodeInfo::getStateLogin() const { return stateLogin; }
void NodeInfo::setStateLogin(const QString &value) { stateLogin = value; }
QString NodeInfo::getStateAlive() const { return stateAlive; }
void NodeInfo::setStateAlive(const QString &value) { stateAlive = value; }
QString NodeInfo::getStateSet() const { return stateSet; }
void NodeInfo::setStateSet(const QString &value) { stateSet = value; }
QString NodeInfo::getStateUpgrade() const { return stateUpgrade; }
void NodeInfo::setStateUpgrade(const QString &value) { stateUpgrade = value; }
QString NodeInfo::getStatePark() const { return statePark; }
void NodeInfo::setStatePark(const QString &value) { statePark = value; }
QString NodeInfo::getFrequency() const { return frequency; }
void NodeInfo::setFrequency(const QString &value) { frequency = value; }
QString NodeInfo::getPosition() const { return position; }
void NodeInfo::setPosition(const QString &value) { position = value; }
QString NodeInfo::getVersion() const { return version; }
void NodeInfo::setVersion(const QString &value) { version = value; }
QString NodeInfo::getLostTime() const { return lostTime; }
void NodeInfo::setLostTime(const QString &value) { lostTime = value; }
QString NodeInfo::getNodeMode() const { return nodeMode; }
void NodeInfo::setNodeMode(const QString &value) { nodeMode = value; }
QString NodeInfo::getHeartbeat() const { return heartbeat; }
QString NodeInfo::getLockAngle() const { return lockAngle; }
void NodeInfo::setLockAngle(const QString &value) { lockAngle = value; }
QString NodeInfo::getSourceInterface() const { return sourceInterface; }
QString NodeInfo::getSignalStrength() const { return signalStrength; }

bool NodeInfo::isEnd() const
{
    return end;
}

bool NodeInfo::operator<(const NodeInfo &other) const
{
    // Positions are compared as numbers rather than texts, so 10 sorts after 9. Equal positions
    // fall back to comparing the ID texts.
    const int mine = position.toInt();
    const int theirs = other.position.toInt();
    if (mine != theirs)
        return mine < theirs;
    return id < other.id;
}
