/*
 * Builds the label lists and default texts declared in options.h as namespace-scope constants,
 * filled once during static initialization. Each list is indexed by the small number a device
 * stores, so an entry's position is its meaning: inserting, removing or reordering entries changes
 * how every stored value is shown. Numeric tails come from numberTexts(). BAUD_RATES_EXT can be
 * built from BAUD_RATES because both are defined in this file with BAUD_RATES first.
 */
#include "core/common/options.h"

namespace {

QString passwordSetting()
{
    // Only a null result, which means the variable is unset, falls back to the built-in factory
    // value. Any value that is set is taken as given and decoded as UTF-8.
    const QByteArray fromEnvironment = qgetenv("PARKLINK_DEFAULT_PASSWORD");
    if (fromEnvironment.isNull())
        return QStringLiteral("plxvqa904");
    return QString::fromUtf8(fromEnvironment);
}

// Numbers first..last (inclusive) as texts, for the tail of a list.
QStringList numberTexts(int first, int last, int step = 1)
{
    QStringList texts;
    // Counts up from first while n is at or below last. last is included only when first plus
    // whole steps reaches it: numberTexts(3, 15) gives the 13 texts "3" to "15", and first above
    // last gives an empty list.
    for (int n = first; n <= last; n += step)
        texts << QString::number(n);
    return texts;
}

} // namespace

const QString DEFAULT_PASSWORD = passwordSetting();
const QString DEFAULT_NUMBER = QStringLiteral("2127");

const QStringList AIR_RATES = {
    QStringLiteral("810"), QStringLiteral("1460"), QStringLiteral("2600"),
    QStringLiteral("4560"), QStringLiteral("9110"), QStringLiteral("18230")};

const QStringList BAUD_RATES = {
    QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("19200"),
    QStringLiteral("38400"), QStringLiteral("57600"), QStringLiteral("115200")};

// Prepending the two slow rates moves every BAUD_RATES entry two places later: entry 1 there
// ("9600") is entry 3 here.
const QStringList BAUD_RATES_EXT = QStringList{QStringLiteral("1200"), QStringLiteral("2400")} + BAUD_RATES;

const QStringList STOP_BITS = {QStringLiteral("1"), QStringLiteral("2")};

const QStringList PARITIES = {QStringLiteral("无"), QStringLiteral("奇"), QStringLiteral("偶")};

const QStringList DATA_BITS = numberTexts(5, 8);

const QStringList INTERFACE_NAMES = {
    QStringLiteral("其他"), QStringLiteral("1-RS232_0"), QStringLiteral("2-RS232_1"),
    QStringLiteral("3-蓝牙"), QStringLiteral("4-RS485_0"), QStringLiteral("5-天线_0"),
    QStringLiteral("6-天线_1"), QStringLiteral("7-NET_0")};

const QStringList HARDWARE_INTERFACES = {
    QStringLiteral("RS232-0"), QStringLiteral("RS232-1"), QStringLiteral("BLUE-0"),
    QStringLiteral("RS485-0"), QStringLiteral("WL-0"), QStringLiteral("WL-1"),
    QStringLiteral("RJ45/4G")};

const QStringList MESSAGE_SOURCES = {
    QStringLiteral("未知"), QStringLiteral("服务器"), QStringLiteral("串口助手"),
    QStringLiteral("部署工具")};

const QStringList LOCK_ALARMS = {
    QString(), QStringLiteral("云锁跟基站失联"), QStringLiteral("上锁（升起挡板）超时"),
    QStringLiteral("开锁（降下挡板）超时"), QStringLiteral("静止时压力超限报警"),
    QStringLiteral("运动时阻力超限报警"), QStringLiteral("电压低报警"),
    QStringLiteral("挡板错位报警")};

// Indexed by bit number, so the list keeps eight entries even where a label is empty.
const QStringList NODE_FAULTS = {
    QStringLiteral("地磁传感器异常"), QStringLiteral("微波传感器异常"),
    QStringLiteral("地磁基准值异常"), QStringLiteral("微波基准值异常"),
    QStringLiteral("应用服务器异常"), QString(), QString(), QString()};

const QStringList SERVER_MODES = {
    QStringLiteral("UDP"), QStringLiteral("TCP Client"), QStringLiteral("UDP Server"),
    QStringLiteral("TCP Server")};

// Three labelled codes plus "3" to "15" make 16 entries, one for each value 0 to 15.
const QStringList NODE_WORK_TYPES = QStringList{
    QStringLiteral("0-未设置"), QStringLiteral("1-静态停车"), QStringLiteral("2-交通详情")}
    + numberTexts(3, 15);

// Four codes plus "4" to "15" make 16 entries; entry 0 is the bare text "0".
const QStringList NODE_WORK_SUBTYPES = QStringList{
    QStringLiteral("0"), QStringLiteral("1-排队/防溢出"), QStringLiteral("2-公路流量"),
    QStringLiteral("3-出入口流量")}
    + numberTexts(4, 15);

// Seven codes, with entry 4 bare, plus "7" to "15" make 16 entries.
const QStringList STATION_WORK_MODES = QStringList{
    QStringLiteral("0-未设置"), QStringLiteral("1-运行0(RS232-1、RJ45)"),
    QStringLiteral("2-中继1(RS232-1、RJ45)"), QStringLiteral("3-运行1(RS232-1、WLM-0)"),
    QStringLiteral("4"), QStringLiteral("5-运行0(RS232-1)"), QStringLiteral("6-中继1(RS232-1)")}
    + numberTexts(7, 15);

// (437800 − 422300) / 500 + 1 = 32 entries; entry 5 is 422300 + 2500 = 424800.
const QStringList FREQUENCIES = numberTexts(422300, 437800, 500);

// (436300 − 427300) / 1000 + 1 = 10 entries; entry 3 is 430300.
const QStringList FREQUENCIES_SHORT = numberTexts(427300, 436300, 1000);

const QString FORWARD_INTERFACE_TITLE = QStringLiteral("通信接口转发数据至服务器使能设置");

const QStringList FORWARD_INTERFACES = {
    QStringLiteral("转发无线第0路接收的节点设备数据至服务器设备"),
    QStringLiteral("转发无线第1路接收的节点设备数据至服务器设备"),
    QStringLiteral("转发蓝牙接收的节点设备数据至服务器设备"),
    QStringLiteral("转发RS485接收的节点设备数据至服务器设备"),
    QStringLiteral("转发RS232第0路接收的节点设备数据至服务器设备"),
    QStringLiteral("转发RS232第1路接收的节点设备数据至服务器设备"),
    QStringLiteral("转发RJ45以太网口接收的节点设备数据至服务器设备")};

const QString FORWARD_TYPE_TITLE = QStringLiteral("转发服务器数据类型使能设置");

const QStringList FORWARD_TYPES = {
    QStringLiteral("转发节点登陆数据"), QStringLiteral("转发节点心跳数据"),
    QStringLiteral("转发节点静态数据"), QStringLiteral("转发节点动态数据"),
    QStringLiteral("转发节点所有读/写操作数据")};

const QString AUX_FUNCTION_TITLE = QStringLiteral("辅助功能使能");

const QStringList AUX_FUNCTIONS = {QStringLiteral("节点心跳每条都回复")};

const QStringList RJ45_ERRORS = {
    QStringLiteral("无异常"), QStringLiteral("初始化异常"),
    QStringLiteral("网线异常，网线拔掉等"), QStringLiteral("跟TCP SERVER建立连接通不过")};

const QStringList MODEM_ERRORS = {
    QStringLiteral("无异常"), QStringLiteral("AT指令无回应"), QStringLiteral("检测不到sim卡"),
    QStringLiteral("无法进入透传模式")};

const QStringList CHANNEL_NAMES = {
    QStringLiteral("其他"), QStringLiteral("RS232_0"), QStringLiteral("RS232_1"),
    QStringLiteral("蓝牙"), QStringLiteral("RS485_0"), QStringLiteral("WL_0"),
    QStringLiteral("WL_1"), QStringLiteral("NET_0")};
