// The catalogue of function codes: what byte 5 of a frame means.

#include "core/protocol/protocolparser.h"

#include "core/protocol/functioncode.h"

#include <QHash>

namespace {

// Builds the label table once; 0xDA and 0xDE have no entry, so they get the fallback label.
QHash<unsigned char, QString> makeCatalogue()
{
    // READ_DTU carries the same label as READ_STATION, so a label alone cannot tell 0xD2 from
    // 0x52.
    return {
        {FunctionCode::STATION_REGISTRATION, QStringLiteral("基站注册")},
        {FunctionCode::STATION_TIME, QStringLiteral("基站校时")},
        {FunctionCode::STATION_HEARTBEAT, QStringLiteral("基站心跳")},
        {FunctionCode::READ_STATION, QStringLiteral("读取基站")},
        {FunctionCode::WRITE_STATION, QStringLiteral("写入基站")},
        {FunctionCode::STATION_UPGRADE_FUNCTION, QStringLiteral("基站升级功能固件")},
        {FunctionCode::STATION_UPGRADE_BOOT, QStringLiteral("基站升级启动固件")},
        {FunctionCode::STATION_NODE_FUNCTION_FIRMWARE, QStringLiteral("向基站传输节点功能固件")},
        {FunctionCode::STATION_NODE_BOOT_FIRMWARE, QStringLiteral("向基站传输节点启动固件")},
        {FunctionCode::STATION_FORWARD, QStringLiteral("基站转发数据")},
        {FunctionCode::STATION_RELAY, QStringLiteral("基站延时下发命令")},
        {FunctionCode::STATION_RELAY_NOW, QStringLiteral("基站直接下发命令")},
        {FunctionCode::NODE_PARK_STATE, QStringLiteral("停车状态/节点休眠（请升级固件）")},
        {FunctionCode::NODE_STATIC_PARKING, QStringLiteral("静态停车")},
        {FunctionCode::NODE_CORRECT_PARKING, QStringLiteral("纠正停车信息（请升级固件）")},
        {FunctionCode::NODE_WAKE_UP, QStringLiteral("节点唤醒（请升级固件）")},
        {FunctionCode::NODE_PASSING_DURATION, QStringLiteral("过车时长（请升级固件）")},
        {FunctionCode::NODE_PERIODIC_COUNT, QStringLiteral("定时过车数量")},
        {FunctionCode::NODE_LOOP_REPORT, QStringLiteral("模拟线圈上报数据（请升级固件）")},
        {FunctionCode::NODE_DYNAMIC_REPORT, QStringLiteral("上报动态（请升级固件）")},
        {FunctionCode::NODE_FREE_COUNT, QStringLiteral("空闲过车数量（请升级固件）")},
        {FunctionCode::NODE_PASSING_DETAILS, QStringLiteral("过车详情")},
        {FunctionCode::NODE_PASSING_DETAILS_DELAYED, QStringLiteral("过车详情(带延时)")},
        {FunctionCode::NODE_BASIC_INFO, QStringLiteral("登录基站/节点基础信息/删除节点（请升级固件）")},
        {FunctionCode::NODE_TIME, QStringLiteral("节点校时/心跳")},
        {FunctionCode::NODE_HEARTBEAT, QStringLiteral("节点上报心跳")},
        {FunctionCode::NODE_DEBUG, QStringLiteral("节点调试信息")},
        {FunctionCode::NODE_DATA, QStringLiteral("节点上报数据")},
        {FunctionCode::NODE_LOST, QStringLiteral("失联节点（请升级固件）")},
        {FunctionCode::NODE_LOGIN, QStringLiteral("节点登录基站")},
        {FunctionCode::READ_DTU, QStringLiteral("读取基站")},
        {FunctionCode::WRITE_DTU, QStringLiteral("写入基站（请升级固件）")},
        {FunctionCode::RESTART_DTU, QStringLiteral("重启基站（请升级固件）")},
        {FunctionCode::STATION_FIRMWARE, QStringLiteral("基站固件传输（请升级固件）")},
        {FunctionCode::STATION_UPGRADE_NOTICE, QStringLiteral("通知基站升级（请升级固件）")},
        {FunctionCode::READ_NODE_STATE, QStringLiteral("读取节点状态（请升级固件）")},
        {FunctionCode::WRITE_NODE_STATE, QStringLiteral("写入节点状态（请升级固件）")},
        {FunctionCode::CONFIGURE_NODE, QStringLiteral("配置节点（请升级固件）")},
        {FunctionCode::READ_NODE, QStringLiteral("读取节点")},
        {FunctionCode::WRITE_NODE, QStringLiteral("写入节点")},
        {FunctionCode::NODE_FUNCTION_FIRMWARE, QStringLiteral("传输节点功能固件（请升级固件）")},
        {FunctionCode::NODE_UPGRADE_NOTICE, QStringLiteral("通知节点升级功能固件（请升级固件）")},
        {FunctionCode::NODE_FUNCTION_PACKET, QStringLiteral("节点功能固件传输")},
        {FunctionCode::NODE_BOOT_PACKET, QStringLiteral("节点启动固件传输")},
        {FunctionCode::SERVER_FORWARD, QStringLiteral("服务器转发")},
        {FunctionCode::NODE_BOOT_FIRMWARE, QStringLiteral("传输节点启动固件（请升级固件）")},
        {FunctionCode::SUBSCRIBE, QStringLiteral("订阅数据")},
    };
}

} // namespace

// Looks a code up in a table built on the first call; any byte value is accepted.
QString ProtocolParser::parseFunctionCode(unsigned char code)
{
    // A function-local static is initialised exactly once, and C++ makes that initialisation
    // thread-safe, so later calls only look up.
    static const QHash<unsigned char, QString> catalogue = makeCatalogue();
    // Codes outside the table, for example 0x00, 0xDA or 0xDE, get this fallback text instead of
    // an empty string.
    return catalogue.value(code, QStringLiteral("未知功能（请升级固件）"));
}
