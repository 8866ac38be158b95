-- parklink frames in Wireshark and tshark: stations, nodes and DTUs of a
-- smart-parking network, as parklink writes them into pcapng captures
-- (link type LINKTYPE_USER10, 157). Installed with the parklink package
-- into Wireshark's plug-in directory; for a single run:
--   tshark -X lua_script:parklink.lua -r site.pcapng
--
-- A frame: the header byte twice (AA, AB, AC or AD: the device kind and the
-- direction), a 3-byte ID field, the function code, then either the short
-- layout (length, check byte: codes 80-AF and F0-FC, node frames) or the
-- long one (a zero byte, length, check byte), then the data. The check byte
-- makes the XOR of the whole frame 0.

local parklink = Proto("parklink", "parklink frame")

-- The library's names of the function codes; a test keeps this table
-- equal to the library's catalogue.
local CODE_NAMES = {
    [0x10] = "基站注册",
    [0x11] = "基站校时",
    [0x12] = "基站心跳",
    [0x52] = "读取基站",
    [0x53] = "写入基站",
    [0x5A] = "基站升级功能固件",
    [0x5B] = "基站升级启动固件",
    [0x5C] = "向基站传输节点功能固件",
    [0x5D] = "向基站传输节点启动固件",
    [0x60] = "基站转发数据",
    [0x68] = "基站延时下发命令",
    [0x69] = "基站直接下发命令",
    [0x80] = "停车状态/节点休眠（请升级固件）",
    [0x81] = "静态停车",
    [0x82] = "纠正停车信息（请升级固件）",
    [0x83] = "节点唤醒（请升级固件）",
    [0x90] = "过车时长（请升级固件）",
    [0x91] = "定时过车数量",
    [0x92] = "模拟线圈上报数据（请升级固件）",
    [0x93] = "上报动态（请升级固件）",
    [0x94] = "空闲过车数量（请升级固件）",
    [0x95] = "过车详情",
    [0x96] = "过车详情(带延时)",
    [0xA0] = "登录基站/节点基础信息/删除节点（请升级固件）",
    [0xA1] = "节点校时/心跳",
    [0xA2] = "节点上报心跳",
    [0xA3] = "节点调试信息",
    [0xA4] = "节点上报数据",
    [0xA5] = "失联节点（请升级固件）",
    [0xA8] = "节点登录基站",
    [0xD2] = "读取基站",
    [0xD3] = "写入基站（请升级固件）",
    [0xD4] = "重启基站（请升级固件）",
    [0xD6] = "基站固件传输（请升级固件）",
    [0xD7] = "通知基站升级（请升级固件）",
    [0xD8] = "读取节点状态（请升级固件）",
    [0xD9] = "写入节点状态（请升级固件）",
    [0xF0] = "配置节点（请升级固件）",
    [0xF2] = "读取节点",
    [0xF3] = "写入节点",
    [0xF6] = "传输节点功能固件（请升级固件）",
    [0xF7] = "通知节点升级功能固件（请升级固件）",
    [0xFA] = "节点功能固件传输",
    [0xFB] = "节点启动固件传输",
    [0xFD] = "服务器转发",
    [0xFE] = "传输节点启动固件（请升级固件）",
    [0xFF] = "订阅数据",
}
local UNKNOWN_CODE = "未知功能（请升级固件）"

local CHECK_STATES = { [0] = "Bad", [1] = "Good", [2] = "Unverified (data not in the capture)" }

local f = parklink.fields
f.header = ProtoField.uint8("parklink.header", "Header byte", base.HEX)
f.kind = ProtoField.string("parklink.kind", "Device kind")
f.direction = ProtoField.string("parklink.direction", "Direction")
f.station_id = ProtoField.string("parklink.station.id", "Station ID")
f.node_id = ProtoField.string("parklink.node.id", "Node ID")
f.dtu_id = ProtoField.string("parklink.dtu.id", "DTU ID")
f.code = ProtoField.uint8("parklink.code", "Function code", base.HEX, CODE_NAMES)
f.name = ProtoField.string("parklink.name", "Function")
f.length = ProtoField.uint8("parklink.length", "Data length")
f.check = ProtoField.uint8("parklink.check", "Check byte", base.HEX)
f.check_status = ProtoField.uint8("parklink.check.status", "Check byte status", base.DEC, CHECK_STATES)
f.data = ProtoField.bytes("parklink.data", "Data")
f.seq = ProtoField.uint8("parklink.seq", "Sequence", base.DEC, nil, 0x1F)
f.resend_seq = ProtoField.uint8("parklink.resend_seq", "Resend sequence", base.DEC, nil, 0xE0)
f.relayed = ProtoField.bytes("parklink.relayed", "Relayed node frame")

f.work_mode = ProtoField.uint8("parklink.station.work_mode", "Work mode", base.DEC, nil, 0x0F)
f.app_version = ProtoField.string("parklink.station.app_version", "Firmware version")
f.station_time = ProtoField.string("parklink.station.time", "Station clock (UTC)")
f.station_voltage = ProtoField.double("parklink.station.voltage", "Voltage (V)")
f.temperature = ProtoField.uint8("parklink.station.temperature", "Temperature (°C)")
f.humidity = ProtoField.uint8("parklink.station.humidity", "Humidity (%)")
f.source = ProtoField.uint8("parklink.forward.source", "Source interface", base.DEC, nil, 0x07)
f.signal = ProtoField.uint8("parklink.forward.signal", "Signal strength")
f.forward_delay = ProtoField.double("parklink.forward.delay", "Delay (s)")
f.node_voltage = ProtoField.double("parklink.node.voltage", "Voltage (V)")
f.position = ProtoField.uint16("parklink.node.position", "Position")
f.magnetic_x = ProtoField.int16("parklink.node.magnetic.x", "Magnetic X")
f.magnetic_y = ProtoField.int16("parklink.node.magnetic.y", "Magnetic Y")
f.magnetic_z = ProtoField.int16("parklink.node.magnetic.z", "Magnetic Z")
f.occupied = ProtoField.bool("parklink.node.occupied", "Occupied")
f.parking_delay = ProtoField.double("parklink.node.delay", "Delay (s)")

local e = parklink.experts
e.bad_check = ProtoExpert.new("parklink.check.bad", "Bad check byte: the frame is damaged",
                              expert.group.CHECKSUM, expert.severity.ERROR)
e.bad_length = ProtoExpert.new("parklink.length.bad", "Length byte does not match the bytes: the frame is damaged",
                               expert.group.MALFORMED, expert.severity.ERROR)
e.no_frame = ProtoExpert.new("parklink.noframe", "Bytes that are no parklink frame (line noise or a damaged header)",
                             expert.group.MALFORMED, expert.severity.ERROR)
e.cut = ProtoExpert.new("parklink.cut", "Data not in the capture (it may hold the APN password)",
                        expert.group.SECURITY, expert.severity.NOTE)

-- The device kind and whether the frame goes to the device, by header
-- byte and layout: AA and AB each stand for a station one way and for a
-- node the other.
local function kind_of(head, short)
    if head == 0xAA then
        if short then return "node", true end
        return "station", false
    elseif head == 0xAB then
        if short then return "node", false end
        return "station", true
    elseif head == 0xAC then
        return "dtu", false
    elseif head == 0xAD then
        return "dtu", true
    end
    return nil
end

local function is_short_layout(code)
    return (code >= 0x80 and code <= 0xAF) or (code >= 0xF0 and code <= 0xFC)
end

local function hex_text(tvb, offset, count)
    return tostring(tvb:range(offset, count):bytes())
end

local function xor_of(tvb, count)
    local x = 0
    for i = 0, count - 1 do
        x = bit32.bxor(x, tvb:range(i, 1):uint())
    end
    return x
end

local function tenths(range)
    return range:uint() / 10
end

-- A station reports its clock in local time, taken here as the local time
-- of the machine that reads the capture, as parklink does, and shown in
-- UTC; nil for a date that does not exist.
local function station_clock(data, at)
    local given = { year = 2000 + data:range(at, 1):uint(), month = data:range(at + 1, 1):uint(),
                    day = data:range(at + 2, 1):uint(), hour = data:range(at + 3, 1):uint(),
                    min = data:range(at + 4, 1):uint(), sec = data:range(at + 5, 1):uint() }
    local ok, seconds = pcall(os.time, given)
    if not ok or seconds == nil then return nil end
    local back = os.date("*t", seconds)
    for _, key in ipairs({ "year", "month", "day", "hour", "min", "sec" }) do
        if back[key] ~= given[key] then return nil end
    end
    return os.date("!%Y-%m-%dT%H:%M:%S.000Z", seconds)
end

-- The values of the reports the library decodes, for frames from devices.
local function add_values(tree, kind, code, data)
    local size = data:len()
    if kind == "station" and code == 0x10 and size >= 9 then
        tree:add(f.work_mode, data:range(1, 1))
        tree:add(f.app_version, data:range(6, 3), hex_text(data, 6, 3):upper())
    elseif kind == "station" and code == 0x12 and size >= 10 then
        local at = size - 6
        local time = station_clock(data, at)
        if time ~= nil then
            tree:add(f.station_time, data:range(at, 6), time)
        end
        tree:add(f.station_voltage, data:range(1, 1), tenths(data:range(1, 1)))
        tree:add(f.temperature, data:range(2, 1))
        tree:add(f.humidity, data:range(3, 1))
    elseif kind == "station" and code == 0x60 and size >= 5 then
        tree:add(f.source, data:range(1, 1))
        local signal = bit32.rshift(data:range(1, 1):uint(), 3)
        if signal ~= 0 then
            tree:add(f.signal, data:range(1, 1), signal)
        end
        tree:add(f.forward_delay, data:range(2, 3), tenths(data:range(2, 3)))
    elseif kind == "node" and code == 0xA2 and size >= 11 and size <= 19 then
        tree:add(f.node_voltage, data:range(1, 1), tenths(data:range(1, 1)))
        tree:add(f.position, data:range(3, 1), data:range(3, 1):uint() + 1)
        tree:add(f.magnetic_x, data:range(5, 2))
        tree:add(f.magnetic_y, data:range(7, 2))
        tree:add(f.magnetic_z, data:range(9, 2))
    elseif kind == "node" and code == 0x81 and size > 8 then
        tree:add(f.parking_delay, data:range(2, 3), tenths(data:range(2, 3)))
        tree:add(f.occupied, data:range(5, 1), bit32.band(data:range(5, 1):uint(), 1) ~= 0)
        tree:add(f.position, data:range(8, 1), data:range(8, 1):uint() + 1)
    end
end

local dissect_frame

-- A station carries node frames without their two header bytes: towards
-- the node behind a sequence byte (code 68), back from it behind five bytes
-- of its own (code 60). The direction gives the header back.
local function add_relayed(tree, pinfo, kind, to_device, code, data)
    if kind ~= "station" then return nil end
    local prefix
    if to_device and code == 0x68 then
        prefix = 1
    elseif not to_device and code == 0x60 then
        prefix = 5
    else
        return nil
    end
    if data:len() <= prefix then return nil end
    local head = to_device and 0xAA or 0xAB
    local bytes = ByteArray.new(string.format("%02X %02X", head, head))
    bytes:append(data:range(prefix):bytes())
    local inner = bytes:tvb("Relayed node frame")
    local subtree = tree:add(f.relayed, data:range(prefix))
    return dissect_frame(inner, pinfo, subtree, false)
end

local function add_id(tree, tvb, kind)
    if kind == "station" then
        local id = hex_text(tvb, 3, 2):upper()
        tree:add(f.station_id, tvb:range(3, 2), id)
        return id
    end
    local id = hex_text(tvb, 2, 3):upper()
    tree:add(kind == "node" and f.node_id or f.dtu_id, tvb:range(2, 3), id)
    return id
end

-- Dissects the frame at the start of `tvb` into `tree`; returns its
-- one-line description, or nil when the bytes are no frame. The `outer`
-- frame (not one relayed inside it) names the columns' ends.
dissect_frame = function(tvb, pinfo, tree, outer)
    local captured = tvb:len()
    if captured < 8 or tvb:range(0, 1):uint() ~= tvb:range(1, 1):uint() then
        tree:add_proto_expert_info(e.no_frame)
        return nil
    end
    local head = tvb:range(0, 1):uint()
    local code = tvb:range(5, 1):uint()
    local short = is_short_layout(code)
    local kind, to_device = kind_of(head, short)
    if kind == nil or (not short and tvb:range(6, 1):uint() ~= 0) then
        tree:add_proto_expert_info(e.no_frame)
        return nil
    end
    local header_size = short and 8 or 9
    local length_at = short and 6 or 7
    local name = CODE_NAMES[code] or UNKNOWN_CODE
    tree:add(f.header, tvb:range(0, 2), head)
    tree:add(f.kind, tvb:range(0, 2), kind)
    tree:add(f.direction, tvb:range(0, 2), to_device and "to device" or "from device")
    local id = add_id(tree, tvb, kind)
    if outer then
        local device = kind .. " " .. id
        pinfo.cols.src = to_device and "host" or device
        pinfo.cols.dst = to_device and device or "host"
    end
    tree:add(f.code, tvb:range(5, 1))
    tree:add(f.name, tvb:range(5, 1), name)
    tree:add(f.length, tvb:range(length_at, 1))
    local data_size = tvb:range(length_at, 1):uint()
    local total = header_size + data_size
    local reported = tvb:reported_len()
    local text = string.format("%s %s %s [%02X] %s", to_device and "->" or "<-", kind, id, code, name)
    if captured < total and reported >= total then
        -- Kept without its data on purpose.
        if captured >= header_size then
            tree:add(f.check, tvb:range(header_size - 1, 1))
        end
        tree:add(f.check_status, tvb:range(length_at, 1), 2)
        tree:add_proto_expert_info(e.cut)
        return text .. " (data not in the capture)"
    end
    local check = tvb:range(header_size - 1, 1)
    tree:add(f.check, check)
    if total ~= captured then
        tree:add_proto_expert_info(e.bad_length)
        return text .. " [damaged]"
    end
    local good = xor_of(tvb, total) == 0
    tree:add(f.check_status, check, good and 1 or 0)
    if not good then
        tree:add_proto_expert_info(e.bad_check)
        return text .. " [damaged]"
    end
    if data_size == 0 then
        return text
    end
    local data = tvb:range(header_size, data_size):tvb()
    local data_item = tree:add(f.data, tvb:range(header_size, data_size))
    data_item:add(f.seq, data:range(0, 1))
    data_item:add(f.resend_seq, data:range(0, 1))
    if not to_device then
        add_values(data_item, kind, code, data)
    end
    local inner = add_relayed(data_item, pinfo, kind, to_device, code, data)
    if inner ~= nil then
        text = text .. " / " .. inner
    end
    return text
end

function parklink.dissector(tvb, pinfo, tree)
    pinfo.cols.protocol = "parklink"
    local subtree = tree:add(parklink, tvb:range())
    local text = dissect_frame(tvb, pinfo, subtree, true)
    if text == nil then
        text = string.format("!! %d bytes that are no frame", tvb:len())
    end
    pinfo.cols.info = text
    return tvb:len()
end

DissectorTable.get("wtap_encap"):add((wtap_encaps or wtap).USER10, parklink)
