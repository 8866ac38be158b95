#ifndef PARKLINK_HOST_PCAPNGFORMAT_H
#define PARKLINK_HOST_PCAPNGFORMAT_H

#include <QtGlobal>

// The pieces of the pcapng file format that parklink writes and reads.
namespace PcapngFormat {

constexpr quint32 SECTION_HEADER = 0x0A0D0D0A;
constexpr quint32 INTERFACE_DESCRIPTION = 0x00000001;
constexpr quint32 SIMPLE_PACKET = 0x00000003;
constexpr quint32 ENHANCED_PACKET = 0x00000006;
constexpr quint32 BYTE_ORDER_MAGIC = 0x1A2B3C4D;

constexpr quint16 OPT_END = 0;
constexpr quint16 OPT_COMMENT = 1;
constexpr quint16 SHB_USER_APPLICATION = 4;
constexpr quint16 IF_NAME = 2;
constexpr quint16 IF_DESCRIPTION = 3;
constexpr quint16 IF_TSRESOL = 9;
constexpr quint16 EPB_FLAGS = 2;

// The direction bits of epb_flags.
constexpr quint32 FLAGS_INBOUND = 1;
constexpr quint32 FLAGS_OUTBOUND = 2;
constexpr quint32 FLAGS_DIRECTION_MASK = 3;

// Block type, block length, and the block length again at the end.
constexpr int BLOCK_OVERHEAD = 12;
// Interface ID, two timestamp halves, captured and original length.
constexpr int ENHANCED_PACKET_FIXED = 20;

} // namespace PcapngFormat

#endif // PARKLINK_HOST_PCAPNGFORMAT_H
