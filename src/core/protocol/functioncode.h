#ifndef PARKLINK_FUNCTIONCODE_H
#define PARKLINK_FUNCTIONCODE_H

/// \file
/// Names of the function codes (byte 5 of every frame).

/// The function codes of the protocol by name. ProtocolParser::parseFunctionCode()
/// gives each its label.
namespace FunctionCode {

/// A function code; converts to `unsigned char` wherever a code is expected.
enum Code : unsigned char {
    STATION_REGISTRATION = 0x10, ///< A station registers with the host.
    STATION_TIME = 0x11, ///< A station asks for the time; the answer carries it.
    STATION_HEARTBEAT = 0x12, ///< A station's heartbeat.
    READ_STATION = 0x52, ///< Reads station registers.
    WRITE_STATION = 0x53, ///< Writes station registers.
    STATION_UPGRADE_FUNCTION = 0x5A, ///< The station upgrades its function firmware.
    STATION_UPGRADE_BOOT = 0x5B, ///< The station upgrades its boot firmware.
    STATION_NODE_FUNCTION_FIRMWARE = 0x5C, ///< Node function firmware handed to a station.
    STATION_NODE_BOOT_FIRMWARE = 0x5D, ///< Node boot firmware handed to a station.
    STATION_FORWARD = 0x60, ///< A station passes on a node's frame (see Relay).
    STATION_RELAY = 0x68, ///< A station delivers a command to a node later; also its acknowledgement (see Relay).
    STATION_RELAY_NOW = 0x69, ///< A station delivers a command to a node at once.
    NODE_PARK_STATE = 0x80, ///< A node's parking state; also puts its radio to sleep.
    NODE_STATIC_PARKING = 0x81, ///< Static parking.
    NODE_CORRECT_PARKING = 0x82, ///< Corrects a node's parking information.
    NODE_WAKE_UP = 0x83, ///< Wakes a node's radio.
    NODE_PASSING_DURATION = 0x90, ///< Vehicle passing duration.
    NODE_PERIODIC_COUNT = 0x91, ///< Periodic vehicle count.
    NODE_LOOP_REPORT = 0x92, ///< Simulated loop detector report.
    NODE_DYNAMIC_REPORT = 0x93, ///< Dynamic report.
    NODE_FREE_COUNT = 0x94, ///< Vehicle count while free.
    NODE_PASSING_DETAILS = 0x95, ///< Passing details.
    NODE_PASSING_DETAILS_DELAYED = 0x96, ///< Passing details with delay.
    NODE_BASIC_INFO = 0xA0, ///< Log-in to a station, node basic information, node deletion.
    NODE_TIME = 0xA1, ///< A node's time synchronisation or heartbeat.
    NODE_HEARTBEAT = 0xA2, ///< A node's heartbeat report.
    NODE_DEBUG = 0xA3, ///< A node's debug information.
    NODE_DATA = 0xA4, ///< A node's data report.
    NODE_LOST = 0xA5, ///< A lost node.
    NODE_LOGIN = 0xA8, ///< A node logs in to a station.
    READ_DTU = 0xD2, ///< Reads DTU registers.
    WRITE_DTU = 0xD3, ///< Writes DTU registers.
    RESTART_DTU = 0xD4, ///< Restarts a DTU.
    STATION_FIRMWARE = 0xD6, ///< A firmware packet to a station or a DTU.
    STATION_BOOT_FIRMWARE = 0xDE, ///< A boot firmware packet to a DTU (no label of its own).
    STATION_UPGRADE_NOTICE = 0xD7, ///< Tells a station or a DTU of an upgrade.
    READ_NODE_STATE = 0xD8, ///< Reads node state.
    WRITE_NODE_STATE = 0xD9, ///< Writes node state.
    READ_DTU_STATE = 0xDA, ///< Reads a DTU's running state (no label of its own).
    CONFIGURE_NODE = 0xF0, ///< Configures a node.
    READ_NODE = 0xF2, ///< Reads node registers.
    WRITE_NODE = 0xF3, ///< Writes node registers.
    NODE_FUNCTION_FIRMWARE = 0xF6, ///< Transfers node function firmware.
    NODE_UPGRADE_NOTICE = 0xF7, ///< Tells a node to upgrade its function firmware.
    NODE_FUNCTION_PACKET = 0xFA, ///< A node function firmware packet.
    NODE_BOOT_PACKET = 0xFB, ///< A node boot firmware packet.
    SERVER_FORWARD = 0xFD, ///< A frame wrapped for the application server.
    NODE_BOOT_FIRMWARE = 0xFE, ///< Transfers node boot firmware.
    SUBSCRIBE = 0xFF ///< Subscribes to a device's data.
};

} // namespace FunctionCode

#endif // PARKLINK_FUNCTIONCODE_H
