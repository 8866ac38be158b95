#ifndef PARKLINK_OPTIONS_H
#define PARKLINK_OPTIONS_H

#include <QString>
#include <QStringList>

/// \file
/// Labels for the small numbers stored in parameter and status blocks. A
/// device field stores the entry number; Helper::getItem() turns it into
/// text. All lists are built before any other code runs and never change.

/// The factory default password offered to hosts: read once at start-up
/// from PARKLINK_DEFAULT_PASSWORD, the factory value when that variable is
/// unset.
extern const QString DEFAULT_PASSWORD;
/// The factory default number offered to hosts ("2127").
extern const QString DEFAULT_NUMBER;
/// Radio air rates in bit/s, 6 entries: "810" to "18230".
extern const QStringList AIR_RATES;
/// RS485 baud rates, 6 entries: "4800" to "115200".
extern const QStringList BAUD_RATES;
/// Radio serial baud rates, 8 entries: "1200" to "115200".
extern const QStringList BAUD_RATES_EXT;
/// Stop bits: "1", "2".
extern const QStringList STOP_BITS;
/// Parities: "无" (none), "奇" (odd), "偶" (even).
extern const QStringList PARITIES;
/// Data bits: "5" to "8".
extern const QStringList DATA_BITS;
/// Interface a station received forwarded data on, 8 entries from "其他" (other) to "7-NET_0".
extern const QStringList INTERFACE_NAMES;
/// A station's hardware interfaces in status order, 7 entries: "RS232-0" to "RJ45/4G".
extern const QStringList HARDWARE_INTERFACES;
/// Where a message came from: unknown, server, serial-port assistant, deployment tool.
extern const QStringList MESSAGE_SOURCES;
/// Parking-lock alarms, 8 entries; entry 0 is empty (no alarm).
extern const QStringList LOCK_ALARMS;
/// Node fault bits 0 to 7; bits 5 to 7 have empty labels.
extern const QStringList NODE_FAULTS;
/// Network modes: "UDP", "TCP Client", "UDP Server", "TCP Server".
extern const QStringList SERVER_MODES;
/// Node work types, 16 entries: "0-未设置", "1-静态停车", "2-交通详情", then "3" to "15".
extern const QStringList NODE_WORK_TYPES;
/// Node work sub-types, 16 entries.
extern const QStringList NODE_WORK_SUBTYPES;
/// Station work modes, 16 entries from "0-未设置" (not set).
extern const QStringList STATION_WORK_MODES;
/// Carrier frequencies in kHz, 32 entries: 422300 + 500 × entry.
extern const QStringList FREQUENCIES;
/// Carrier frequencies in kHz, 10 entries: 427300 + 1000 × entry.
extern const QStringList FREQUENCIES_SHORT;
/// Title of the settings that forward each interface's data to the server.
extern const QString FORWARD_INTERFACE_TITLE;
/// The interfaces whose node data a station forwards to the server, 7 entries.
extern const QStringList FORWARD_INTERFACES;
/// Title of the settings that choose the kinds of data forwarded.
extern const QString FORWARD_TYPE_TITLE;
/// The kinds of node data a station forwards, 5 entries.
extern const QStringList FORWARD_TYPES;
/// Title of the auxiliary-function settings.
extern const QString AUX_FUNCTION_TITLE;
/// The auxiliary functions, 1 entry: answer every node heartbeat.
extern const QStringList AUX_FUNCTIONS;
/// A station's Ethernet fault codes, 4 entries from "无异常" (no fault).
extern const QStringList RJ45_ERRORS;
/// A station's 4G modem fault codes, 4 entries from "无异常" (no fault).
extern const QStringList MODEM_ERRORS;
/// Interface a station hears a node on, 8 entries: "其他", "RS232_0" to "NET_0".
extern const QStringList CHANNEL_NAMES;

#endif // PARKLINK_OPTIONS_H
