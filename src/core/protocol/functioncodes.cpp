// The catalogue of function codes: what byte 5 of a frame means.

#include "core/protocol/protocolparser.h"

#include <QHash>

namespace {

QHash<unsigned char, QString> makeCatalogue()
{
    return {
        {0x10, QStringLiteral("基站注册")},
        {0x11, QStringLiteral("基站校时")},
        {0x12, QStringLiteral("基站心跳")},
        {0x52, QStringLiteral("读取基站")},
        {0x53, QStringLiteral("写入基站")},
        {0x5A, QStringLiteral("基站升级功能固件")},
        {0x5B, QStringLiteral("基站升级启动固件")},
        {0x5C, QStringLiteral("向基站传输节点功能固件")},
        {0x5D, QStringLiteral("向基站传输节点启动固件")},
        {0x60, QStringLiteral("基站转发数据")},
        {0x68, QStringLiteral("基站延时下发命令")},
        {0x69, QStringLiteral("基站直接下发命令")},
        {0x80, QStringLiteral("停车状态/节点休眠（请升级固件）")},
        {0x81, QStringLiteral("静态停车")},
        {0x82, QStringLiteral("纠正停车信息（请升级固件）")},
        {0x83, QStringLiteral("节点唤醒（请升级固件）")},
        {0x90, QStringLiteral("过车时长（请升级固件）")},
        {0x91, QStringLiteral("定时过车数量")},
        {0x92, QStringLiteral("模拟线圈上报数据（请升级固件）")},
        {0x93, QStringLiteral("上报动态（请升级固件）")},
        {0x94, QStringLiteral("空闲过车数量（请升级固件）")},
        {0x95, QStringLiteral("过车详情")},
        {0x96, QStringLiteral("过车详情(带延时)")},
        {0xA0, QStringLiteral("登录基站/节点基础信息/删除节点（请升级固件）")},
        {0xA1, QStringLiteral("节点校时/心跳")},
        {0xA2, QStringLiteral("节点上报心跳")},
        {0xA3, QStringLiteral("节点调试信息")},
        {0xA4, QStringLiteral("节点上报数据")},
        {0xA5, QStringLiteral("失联节点（请升级固件）")},
        {0xA8, QStringLiteral("节点登录基站")},
        {0xD2, QStringLiteral("读取基站")},
        {0xD3, QStringLiteral("写入基站（请升级固件）")},
        {0xD4, QStringLiteral("重启基站（请升级固件）")},
        {0xD6, QStringLiteral("基站固件传输（请升级固件）")},
        {0xD7, QStringLiteral("通知基站升级（请升级固件）")},
        {0xD8, QStringLiteral("读取节点状态（请升级固件）")},
        {0xD9, QStringLiteral("写入节点状态（请升级固件）")},
        {0xF0, QStringLiteral("配置节点（请升级固件）")},
        {0xF2, QStringLiteral("读取节点")},
        {0xF3, QStringLiteral("写入节点")},
        {0xF6, QStringLiteral("传输节点功能固件（请升级固件）")},
        {0xF7, QStringLiteral("通知节点升级功能固件（请升级固件）")},
        {0xFA, QStringLiteral("节点功能固件传输")},
        {0xFB, QStringLiteral("节点启动固件传输")},
        {0xFD, QStringLiteral("服务器转发")},
        {0xFE, QStringLiteral("传输节点启动固件（请升级固件）")},
        {0xFF, QStringLiteral("订阅数据")},
    };
}

} // namespace

QString ProtocolParser::parseFunctionCode(unsigned char code)
{
    static const QHash<unsigned char, QString> catalogue = makeCatalogue();
    return catalogue.value(code, QStringLiteral("未知功能（请升级固件）"));
}
