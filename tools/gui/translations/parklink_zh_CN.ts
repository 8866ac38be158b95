<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>CampaignProgress</name>
    <message>
        <source>Wave</source>
        <translation>批次</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>完成</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>失败</translation>
    </message>
    <message>
        <source>Running</source>
        <translation>进行中</translation>
    </message>
    <message>
        <source>Pending</source>
        <translation>待处理</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>进度</translation>
    </message>
    <message>
        <source>Kind</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Station</source>
        <translation>基站</translation>
    </message>
    <message>
        <source>State</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>Attempts</source>
        <translation>尝试次数</translation>
    </message>
    <message>
        <source>Version before</source>
        <translation>之前版本</translation>
    </message>
    <message>
        <source>Version after</source>
        <translation>之后版本</translation>
    </message>
    <message>
        <source>Reason</source>
        <translation>原因</translation>
    </message>
    <message>
        <source>Campaign %1: %2</source>
        <translation>批量任务 %1：%2</translation>
    </message>
    <message>
        <source>created</source>
        <translation>已创建</translation>
    </message>
    <message>
        <source>running</source>
        <translation>进行中</translation>
    </message>
    <message>
        <source>paused</source>
        <translation>已暂停</translation>
    </message>
    <message>
        <source>stopped</source>
        <translation>已停止</translation>
    </message>
    <message>
        <source>done</source>
        <translation>已完成</translation>
    </message>
    <message>
        <source>pending</source>
        <translation>待处理</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>失败</translation>
    </message>
</context>
<context>
    <name>CommandTitle</name>
    <message>
        <source>Read the parameters of %1</source>
        <translation>读取%1的参数</translation>
    </message>
    <message>
        <source>Write the parameters of %1</source>
        <translation>写入%1的参数</translation>
    </message>
    <message>
        <source>Read the state of %1</source>
        <translation>读取%1的状态</translation>
    </message>
    <message>
        <source>Restart %1</source>
        <translation>重启%1</translation>
    </message>
    <message>
        <source>Change the ID of %1</source>
        <translation>修改%1的ID</translation>
    </message>
    <message>
        <source>Read registers of %1</source>
        <translation>读取%1的寄存器</translation>
    </message>
    <message>
        <source>Write registers of %1</source>
        <translation>写入%1的寄存器</translation>
    </message>
    <message>
        <source>Upgrade the firmware of %1</source>
        <translation>升级%1的固件</translation>
    </message>
    <message>
        <source>Announce an upgrade to %1</source>
        <translation>向%1发送升级通知</translation>
    </message>
    <message>
        <source>Read the node list of %1</source>
        <translation>读取%1的节点列表</translation>
    </message>
    <message>
        <source>Add a node to %1</source>
        <translation>向%1添加节点</translation>
    </message>
    <message>
        <source>Delete a node from %1</source>
        <translation>从%1删除节点</translation>
    </message>
    <message>
        <source>Clear a node&apos;s state in %1</source>
        <translation>清除%1中的节点状态</translation>
    </message>
    <message>
        <source>Read the APN of %1</source>
        <translation>读取%1的APN</translation>
    </message>
    <message>
        <source>Write the APN of %1</source>
        <translation>写入%1的APN</translation>
    </message>
    <message>
        <source>Network sleep of %1</source>
        <translation>%1的网络休眠</translation>
    </message>
    <message>
        <source>Start a frequency scan on %1</source>
        <translation>在%1上启动扫频</translation>
    </message>
    <message>
        <source>Put the radio of %1 to sleep</source>
        <translation>让%1的无线休眠</translation>
    </message>
    <message>
        <source>Wake up %1</source>
        <translation>唤醒%1</translation>
    </message>
    <message>
        <source>Correct the parking state of %1</source>
        <translation>校正%1的车位状态</translation>
    </message>
    <message>
        <source>station</source>
        <translation>基站</translation>
    </message>
    <message>
        <source>node</source>
        <translation>节点</translation>
    </message>
    <message>
        <source>DTU</source>
        <translation>透传模块</translation>
    </message>
    <message>
        <source>Scan for stations</source>
        <translation>扫描基站</translation>
    </message>
    <message>
        <source>Scan for nodes</source>
        <translation>扫描节点</translation>
    </message>
    <message>
        <source>Scan for DTUs</source>
        <translation>扫描透传模块</translation>
    </message>
    <message>
        <source> through station %1</source>
        <translation>（经基站 %1）</translation>
    </message>
</context>
<context>
    <name>ConnectionBar</name>
    <message>
        <source>Built-in simulator</source>
        <translation>内置模拟器</translation>
    </message>
    <message>
        <source>Serial port</source>
        <translation>串口</translation>
    </message>
    <message>
        <source>Station TCP port</source>
        <translation>基站TCP端口</translation>
    </message>
    <message>
        <source>Application server</source>
        <translation>应用服务器</translation>
    </message>
    <message>
        <source>TCP server (stations dial in)</source>
        <translation>TCP服务器（基站接入）</translation>
    </message>
    <message>
        <source>UDP</source>
        <translation>UDP</translation>
    </message>
    <message>
        <source>Wired</source>
        <translation>有线</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>连接</translation>
    </message>
    <message>
        <source>Free serial ports, read again each time the list opens; a port not listed, such as /dev/pts/3, can be typed</source>
        <translation>空闲串口，每次打开列表时重新读取；未列出的串口（如 /dev/pts/3）可直接输入</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>刷新</translation>
    </message>
    <message>
        <source>Look for serial ports again</source>
        <translation>重新查找串口</translation>
    </message>
    <message>
        <source>A cable to a station: its reports are answered</source>
        <translation>用线缆连接基站：自动应答其上报</translation>
    </message>
    <message>
        <source>host or address</source>
        <translation>主机名或地址</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>端口</translation>
    </message>
    <message>
        <source>Baud</source>
        <translation>波特率</translation>
    </message>
    <message>
        <source>Parity</source>
        <translation>校验</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>数据位</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止位</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>主机</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>未连接</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>断开</translation>
    </message>
    <message>
        <source>every interface</source>
        <translation>所有网口</translation>
    </message>
    <message>
        <source>%1 – no answer for %2 s</source>
        <translation>%1 – %2 秒无应答</translation>
    </message>
    <message numerus="yes">
        <source>%n station(s)</source>
        <translation>
            <numerusform>%n 个基站</numerusform>
        </translation>
    </message>
    <message>
        <source>The stations connected now and where from</source>
        <translation>当前接入的基站及其来源</translation>
    </message>
    <message>
        <source>… and %1 more</source>
        <translation>… 还有 %1 个</translation>
    </message>
    <message>
        <source>traffic shown %1 s late</source>
        <translation>通信显示滞后 %1 秒</translation>
    </message>
    <message>
        <source>%1 frames too many to list</source>
        <translation>%1 帧过多，未列出</translation>
    </message>
</context>
<context>
    <name>DevicePanel</name>
    <message>
        <source>Scan</source>
        <translation>扫描</translation>
    </message>
    <message>
        <source>Stations</source>
        <translation>基站</translation>
    </message>
    <message>
        <source>Nodes behind the selected station</source>
        <translation>所选基站下的节点</translation>
    </message>
    <message>
        <source>DTUs</source>
        <translation>透传模块</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>添加</translation>
    </message>
    <message>
        <source>Select a station first: nodes answer a scan only through their station.</source>
        <translation>请先选择基站：节点只通过其基站应答扫描。</translation>
    </message>
    <message>
        <source>the ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Remove from the list</source>
        <translation>从列表中移除</translation>
    </message>
</context>
<context>
    <name>DeviceTabs</name>
    <message>
        <source>Parameters</source>
        <translation>参数</translation>
    </message>
    <message>
        <source>State</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>Registers</source>
        <translation>寄存器</translation>
    </message>
    <message>
        <source>Nodes</source>
        <translation>节点</translation>
    </message>
    <message>
        <source>Firmware</source>
        <translation>固件</translation>
    </message>
    <message>
        <source>Network</source>
        <translation>网络</translation>
    </message>
    <message>
        <source>Radio</source>
        <translation>无线</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>设备维护</translation>
    </message>
    <message>
        <source>Select a device on the left, or scan for one</source>
        <translation>请在左侧选择设备，或扫描设备</translation>
    </message>
    <message>
        <source>  (through station %1)</source>
        <translation>  （经基站 %1）</translation>
    </message>
</context>
<context>
    <name>DeviceTreeModel</name>
    <message>
        <source>Device</source>
        <translation>设备</translation>
    </message>
    <message>
        <source>Last seen</source>
        <translation>最后收到</translation>
    </message>
    <message>
        <source>Voltage</source>
        <translation>电压</translation>
    </message>
    <message>
        <source>Firmware</source>
        <translation>固件</translation>
    </message>
</context>
<context>
    <name>FirmwareImage</name>
    <message>
        <source>not a file</source>
        <translation>不是文件</translation>
    </message>
    <message>
        <source>no such file</source>
        <translation>文件不存在</translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation>文件为空</translation>
    </message>
    <message>
        <source>%1 boot firmware</source>
        <translation>%1启动固件</translation>
    </message>
    <message>
        <source>%1 function firmware</source>
        <translation>%1功能固件</translation>
    </message>
    <message>
        <source>%1 firmware</source>
        <translation>%1固件</translation>
    </message>
    <message>
        <source>no version in the name</source>
        <translation>文件名中没有版本</translation>
    </message>
    <message>
        <source>version %1</source>
        <translation>版本 %1</translation>
    </message>
    <message>
        <source>%1 bytes (%2 KiB)</source>
        <translation>%1 字节（%2 KiB）</translation>
    </message>
    <message>
        <source>%1 packets</source>
        <translation>%1 个数据包</translation>
    </message>
</context>
<context>
    <name>FirmwareTab</name>
    <message>
        <source>Function firmware</source>
        <translation>功能固件</translation>
    </message>
    <message>
        <source>Boot firmware</source>
        <translation>启动固件</translation>
    </message>
    <message>
        <source>Send the upgrade notice first (version and size), then the packets</source>
        <translation>先发送升级通知（版本和大小），再发送数据包</translation>
    </message>
    <message>
        <source>Node firmware for the station to keep and hand on to its nodes</source>
        <translation>由基站保存并转发给其节点的节点固件</translation>
    </message>
    <message>
        <source>Cancel upgrade</source>
        <translation>取消升级</translation>
    </message>
    <message>
        <source>firmware image, such as KT_NODE_F.V_010203_V.bin</source>
        <translation>固件文件，如 KT_NODE_F.V_010203_V.bin</translation>
    </message>
    <message>
        <source>Browse…</source>
        <translation>浏览…</translation>
    </message>
    <message>
        <source>from the file name</source>
        <translation>取自文件名</translation>
    </message>
    <message>
        <source>Start upgrade</source>
        <translation>开始升级</translation>
    </message>
    <message>
        <source>Image</source>
        <translation>固件文件</translation>
    </message>
    <message>
        <source>Kind</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>版本</translation>
    </message>
    <message>
        <source>Transfer</source>
        <translation>传输</translation>
    </message>
    <message>
        <source>Packets</source>
        <translation>数据包</translation>
    </message>
    <message>
        <source>KiB/s</source>
        <translation>KiB/s</translation>
    </message>
    <message>
        <source>Time left</source>
        <translation>剩余时间</translation>
    </message>
    <message>
        <source>Resends</source>
        <translation>重发</translation>
    </message>
    <message>
        <source>%p% – upgrade done</source>
        <translation>%p% – 升级完成</translation>
    </message>
    <message>
        <source>%p% – upgrade stopped</source>
        <translation>%p% – 升级中止</translation>
    </message>
    <message>
        <source>Firmware image</source>
        <translation>固件文件</translation>
    </message>
    <message>
        <source>Firmware images (*.bin);;All files (*)</source>
        <translation>固件文件 (*.bin);;所有文件 (*)</translation>
    </message>
    <message>
        <source>choose a firmware image</source>
        <translation>请选择固件文件</translation>
    </message>
    <message>
        <source>no such file: %1</source>
        <translation>文件不存在：%1</translation>
    </message>
    <message>
        <source>The device&apos;s version could not be read back: %1</source>
        <translation>未能读回设备的版本：%1</translation>
    </message>
    <message>
        <source>Reading the device&apos;s version back…</source>
        <translation>正在读回设备的版本…</translation>
    </message>
    <message>
        <source>The device did not tell its version.</source>
        <translation>设备未告知其版本。</translation>
    </message>
    <message>
        <source>The device reports version %1.</source>
        <translation>设备报告的版本为 %1。</translation>
    </message>
    <message>
        <source>The image sent was version %1.</source>
        <translation>所发送固件文件的版本为 %1。</translation>
    </message>
    <message>
        <source>(named for a %1, not for this %2)</source>
        <translation>（文件名表明用于%1，而不是此%2）</translation>
    </message>
</context>
<context>
    <name>FrequencyChart</name>
    <message>
        <source>Occupied</source>
        <translation>占用</translation>
    </message>
    <message>
        <source>Free</source>
        <translation>空闲</translation>
    </message>
    <message>
        <source>No scan result yet</source>
        <translation>尚无扫频结果</translation>
    </message>
    <message>
        <source>%1 of %2 channels occupied</source>
        <translation>%2 个信道中 %1 个被占用</translation>
    </message>
    <message>
        <source>Own channel, occupied</source>
        <translation>本站信道，占用</translation>
    </message>
    <message>
        <source>Own channel, free</source>
        <translation>本站信道，空闲</translation>
    </message>
    <message>
        <source>MHz</source>
        <translation>MHz</translation>
    </message>
    <message>
        <source>%1 MHz: %2</source>
        <translation>%1 MHz：%2</translation>
    </message>
    <message>
        <source>occupied</source>
        <translation>占用</translation>
    </message>
    <message>
        <source>free</source>
        <translation>空闲</translation>
    </message>
    <message>
        <source>, a channel of this station</source>
        <translation>，本基站的信道</translation>
    </message>
    <message>
        <source>Scanning: the result can be read in %1:%2</source>
        <translation>扫频中：%1:%2 后可读取结果</translation>
    </message>
    <message>
        <source>The scan&apos;s time is over: read the result</source>
        <translation>扫频时间已到：请读取结果</translation>
    </message>
</context>
<context>
    <name>Language</name>
    <message>
        <source>System language</source>
        <translation>系统语言</translation>
    </message>
</context>
<context>
    <name>Link</name>
    <message>
        <source>no station connected within %1 s</source>
        <translation>%1 秒内没有基站接入</translation>
    </message>
    <message>
        <source>this program has no built-in simulator</source>
        <translation>此程序没有内置模拟器</translation>
    </message>
    <message>
        <source>cannot start the built-in simulator: %1</source>
        <translation>无法启动内置模拟器：%1</translation>
    </message>
    <message>
        <source>cannot open serial port %1: %2</source>
        <translation>无法打开串口 %1：%2</translation>
    </message>
    <message>
        <source>cannot listen on %1 (in use or not permitted)</source>
        <translation>无法在 %1 上监听（已被占用或不允许）</translation>
    </message>
    <message>
        <source>cannot open the built-in simulator&apos;s port</source>
        <translation>无法打开内置模拟器的端口</translation>
    </message>
    <message>
        <source>cannot connect to %1</source>
        <translation>无法连接到 %1</translation>
    </message>
    <message>
        <source>waiting up to %1 s for a station to connect on port %2</source>
        <translation>最多等待 %1 秒，等基站接入端口 %2</translation>
    </message>
    <message>
        <source>station connected from %1</source>
        <translation>基站已从 %1 接入</translation>
    </message>
    <message>
        <source>station %1 disconnected</source>
        <translation>基站 %1 已断开</translation>
    </message>
    <message>
        <source>station %1 disconnected and no other station is connected</source>
        <translation>基站 %1 已断开，且没有其他基站接入</translation>
    </message>
    <message>
        <source>connection to %1 closed by the peer</source>
        <translation>与 %1 的连接被对方关闭</translation>
    </message>
    <message>
        <source>link lost: %1</source>
        <translation>连接中断：%1</translation>
    </message>
    <message>
        <source>cannot resolve host &quot;%1&quot;</source>
        <translation>无法解析主机“%1”</translation>
    </message>
</context>
<context>
    <name>LinkSession</name>
    <message>
        <source>Connected: %1</source>
        <translation>已连接：%1</translation>
    </message>
    <message>
        <source>Connection failed: %1</source>
        <translation>连接失败：%1</translation>
    </message>
    <message>
        <source>The connection was closed.</source>
        <translation>连接已关闭。</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>未连接</translation>
    </message>
    <message>
        <source>%1; waiting for a station to dial in on port %2</source>
        <translation>%1；正在端口 %2 等待基站接入</translation>
    </message>
    <message>
        <source>%1 from %2</source>
        <translation>%1，来自 %2</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>parklink – field tool</source>
        <translation>parklink – 现场工具</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>连接</translation>
    </message>
    <message>
        <source>Close the window</source>
        <translation>关闭窗口</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>设备</translation>
    </message>
    <message>
        <source>Task</source>
        <translation>任务</translation>
    </message>
    <message>
        <source>Traffic</source>
        <translation>通信</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>文件(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Save traffic…</source>
        <translation>保存通信记录(&amp;S)…</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>退出(&amp;Q)</translation>
    </message>
    <message>
        <source>&amp;Connection</source>
        <translation>连接(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Connect or disconnect</source>
        <translation>连接或断开(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Device</source>
        <translation>设备(&amp;D)</translation>
    </message>
    <message>
        <source>&amp;Read</source>
        <translation>读取(&amp;R)</translation>
    </message>
    <message>
        <source>&amp;Write</source>
        <translation>写入(&amp;W)</translation>
    </message>
    <message>
        <source>C&amp;ancel the running task</source>
        <translation>取消正在运行的任务(&amp;A)</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>帮助(&amp;H)</translation>
    </message>
    <message>
        <source>&amp;Keys and version</source>
        <translation>快捷键和版本(&amp;K)</translation>
    </message>
    <message>
        <source>&amp;Language</source>
        <translation>语言(&amp;L)</translation>
    </message>
    <message>
        <source>The window follows the system&apos;s language from the next time it is opened.</source>
        <translation>下次打开窗口时将使用系统语言。</translation>
    </message>
    <message>
        <source>The window speaks %1 from the next time it is opened.</source>
        <translation>下次打开窗口时将使用%1。</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>语言</translation>
    </message>
    <message>
        <source>Keys</source>
        <translation>快捷键</translation>
    </message>
    <message>
        <source>&lt;p&gt;parklink field tool, version %1&lt;/p&gt;&lt;table&gt;%2&lt;/table&gt;</source>
        <translation>&lt;p&gt;parklink 现场工具，版本 %1&lt;/p&gt;&lt;table&gt;%2&lt;/table&gt;</translation>
    </message>
    <message>
        <source>Switch the connection</source>
        <translation>切换连接</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>断开</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>扫描</translation>
    </message>
    <message>
        <source>A device is being changed</source>
        <translation>正在修改设备</translation>
    </message>
    <message>
        <source>%1 and stop the running command?</source>
        <translation>%1并停止正在运行的命令？</translation>
    </message>
    <message>
        <source>Not sent: not connected</source>
        <translation>未发送：未连接</translation>
    </message>
    <message>
        <source>Sent %1 bytes</source>
        <translation>已发送 %1 字节</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>视图(&amp;V)</translation>
    </message>
    <message>
        <source>No device answered the scan.</source>
        <translation>没有设备应答扫描。</translation>
    </message>
    <message>
        <source>Found: %1</source>
        <translation>找到：%1</translation>
    </message>
    <message>
        <source>Site</source>
        <translation>站点</translation>
    </message>
    <message>
        <source>&amp;Open site…</source>
        <translation>打开站点(&amp;O)…</translation>
    </message>
    <message>
        <source>Open site</source>
        <translation>打开站点</translation>
    </message>
    <message>
        <source>Site databases (*.sqlite *.db);;All files (*)</source>
        <translation>站点数据库 (*.sqlite *.db);;所有文件 (*)</translation>
    </message>
    <message>
        <source>%1 cannot be opened as a site.</source>
        <translation>无法将 %1 作为站点打开。</translation>
    </message>
</context>
<context>
    <name>MaintenanceTab</name>
    <message>
        <source>Restart…</source>
        <translation>重启…</translation>
    </message>
    <message>
        <source>Change ID…</source>
        <translation>修改ID…</translation>
    </message>
    <message>
        <source>Restart</source>
        <translation>重启</translation>
    </message>
    <message>
        <source>The device starts again and is out of reach for a moment.</source>
        <translation>设备将重新启动，短时间内无法访问。</translation>
    </message>
    <message>
        <source>Change ID</source>
        <translation>修改ID</translation>
    </message>
    <message>
        <source>New ID</source>
        <translation>新ID</translation>
    </message>
    <message>
        <source>%1 hex digits</source>
        <translation>%1 位十六进制数</translation>
    </message>
    <message>
        <source>Restart %1?</source>
        <translation>重启%1？</translation>
    </message>
    <message>
        <source>the new ID</source>
        <translation>新ID</translation>
    </message>
    <message>
        <source>Change the ID of %1 to %2? The device answers only to the new ID afterwards.</source>
        <translation>将%1的ID改为 %2？此后设备只应答新ID。</translation>
    </message>
</context>
<context>
    <name>NetworkTab</name>
    <message>
        <source>APN in use</source>
        <translation>启用APN</translation>
    </message>
    <message>
        <source>such as cmnet</source>
        <translation>如 cmnet</translation>
    </message>
    <message>
        <source>user name, often empty</source>
        <translation>用户名，通常为空</translation>
    </message>
    <message>
        <source>unchanged</source>
        <translation>不修改</translation>
    </message>
    <message>
        <source>six station IDs, separated by commas</source>
        <translation>六个基站ID，用逗号分隔</translation>
    </message>
    <message>
        <source>Read APN</source>
        <translation>读取APN</translation>
    </message>
    <message>
        <source>Write APN</source>
        <translation>写入APN</translation>
    </message>
    <message>
        <source>APN</source>
        <translation>APN</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>User</source>
        <translation>用户</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>Sub-stations</source>
        <translation>子基站</translation>
    </message>
    <message>
        <source> min</source>
        <translation> 分钟</translation>
    </message>
    <message>
        <source>Read remaining</source>
        <translation>读取剩余时间</translation>
    </message>
    <message>
        <source>Sleep</source>
        <translation>休眠</translation>
    </message>
    <message>
        <source>Network sleep</source>
        <translation>网络休眠</translation>
    </message>
    <message>
        <source>Start scan</source>
        <translation>开始扫频</translation>
    </message>
    <message>
        <source>Read result</source>
        <translation>读取结果</translation>
    </message>
    <message>
        <source>The station scans for about two minutes; then read the result.</source>
        <translation>基站扫频约需两分钟，之后读取结果。</translation>
    </message>
    <message>
        <source>Frequency scan</source>
        <translation>扫频</translation>
    </message>
    <message>
        <source>Nothing was sent: the form shows what the station holds.</source>
        <translation>未发送：表单内容与基站中的相同。</translation>
    </message>
    <message>
        <source>set; type to change</source>
        <translation>已设置；输入以修改</translation>
    </message>
    <message>
        <source>none set</source>
        <translation>未设置</translation>
    </message>
</context>
<context>
    <name>NodesTab</name>
    <message>
        <source>node ID, 6 hex digits</source>
        <translation>节点ID，6位十六进制</translation>
    </message>
    <message>
        <source>Read node list</source>
        <translation>读取节点列表</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>添加</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Node</source>
        <translation>节点</translation>
    </message>
    <message>
        <source>node ID</source>
        <translation>节点ID</translation>
    </message>
    <message>
        <source>Node ID</source>
        <translation>节点ID</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>位置</translation>
    </message>
    <message>
        <source>Logged in</source>
        <translation>登陆</translation>
    </message>
    <message>
        <source>Alive</source>
        <translation>活跃</translation>
    </message>
    <message>
        <source>Configured</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Upgrading</source>
        <translation>升级</translation>
    </message>
    <message>
        <source>Occupied</source>
        <translation>车位</translation>
    </message>
    <message>
        <source>Frequency</source>
        <translation>频率</translation>
    </message>
    <message>
        <source>Firmware</source>
        <translation>固件</translation>
    </message>
    <message>
        <source>Lost (min)</source>
        <translation>失联分钟</translation>
    </message>
    <message>
        <source>Heartbeat (s)</source>
        <translation>心跳(秒)</translation>
    </message>
    <message>
        <source>Work type</source>
        <translation>工作类型</translation>
    </message>
    <message>
        <source>Login state</source>
        <translation>登陆状态</translation>
    </message>
    <message>
        <source>Configured state</source>
        <translation>设置状态</translation>
    </message>
    <message>
        <source>Upgrade state</source>
        <translation>升级状态</translation>
    </message>
    <message>
        <source>Clear state:</source>
        <translation>清除状态：</translation>
    </message>
    <message>
        <source>Clears the states ticked on its right in the station&apos;s record of the node</source>
        <translation>在基站的节点记录中清除右侧勾选的状态</translation>
    </message>
</context>
<context>
    <name>ParametersTab</name>
    <message>
        <source>Read</source>
        <translation>读取</translation>
    </message>
    <message>
        <source>Write changes</source>
        <translation>写入修改</translation>
    </message>
    <message>
        <source>Read shows the decoded parameter block here</source>
        <translation>读取后在此显示解析后的参数</translation>
    </message>
    <message>
        <source>Read first: Write sends the fields you change after reading.</source>
        <translation>请先读取：写入只发送读取后修改的字段。</translation>
    </message>
    <message>
        <source>Change a field, then Write changes.</source>
        <translation>修改字段后点击“写入修改”。</translation>
    </message>
    <message>
        <source>Nothing was sent: correct the marked fields.</source>
        <translation>未发送：请改正标出的字段。</translation>
    </message>
    <message>
        <source>Read first, then change a field.</source>
        <translation>请先读取，再修改字段。</translation>
    </message>
    <message>
        <source>No field was changed.</source>
        <translation>没有字段被修改。</translation>
    </message>
    <message>
        <source>Writing %1</source>
        <translation>正在写入 %1</translation>
    </message>
    <message>
        <source>Empty: type a value (it was %1), or Read again</source>
        <translation>为空：请输入数值（原为 %1），或重新读取</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Please confirm</source>
        <translation>请确认</translation>
    </message>
</context>
<context>
    <name>RadioTab</name>
    <message>
        <source>Sleep</source>
        <translation>休眠</translation>
    </message>
    <message>
        <source>Wake up</source>
        <translation>唤醒</translation>
    </message>
    <message>
        <source>Correct parking state</source>
        <translation>校正车位状态</translation>
    </message>
    <message>
        <source>Radio</source>
        <translation>无线</translation>
    </message>
    <message>
        <source>Radio sleep for</source>
        <translation>无线休眠时长</translation>
    </message>
    <message>
        <source>Stay awake for</source>
        <translation>保持唤醒时长</translation>
    </message>
    <message>
        <source>Parking</source>
        <translation>车位</translation>
    </message>
    <message>
        <source>Tells the node to take its current reading as the true parking state.</source>
        <translation>让节点以当前读数作为真实的车位状态。</translation>
    </message>
</context>
<context>
    <name>RawSendBox</name>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>via station</source>
        <translation>经由基站</translation>
    </message>
    <message>
        <source>code</source>
        <translation>功能码</translation>
    </message>
    <message>
        <source>data in hex, such as 01 00 2C</source>
        <translation>十六进制数据，如 01 00 2C</translation>
    </message>
    <message>
        <source>Repeat every</source>
        <translation>重复，间隔</translation>
    </message>
    <message>
        <source>For a node reached through a station: the station&apos;s ID</source>
        <translation>经基站转发的节点：基站的 ID</translation>
    </message>
    <message>
        <source>The function code, one byte in hex</source>
        <translation>功能码，一个字节的十六进制</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>发送</translation>
    </message>
    <message>
        <source> ms</source>
        <translation> 毫秒</translation>
    </message>
    <message>
        <source>Send:</source>
        <translation>发送：</translation>
    </message>
    <message>
        <source>the ID of a %1 is %2 hex digits</source>
        <translation>%1的 ID 为 %2 位十六进制数</translation>
    </message>
    <message>
        <source>the station&apos;s ID is %1 hex digits</source>
        <translation>基站的 ID 为 %1 位十六进制数</translation>
    </message>
    <message>
        <source>the code is one byte: two hex digits</source>
        <translation>功能码为一个字节：两位十六进制数</translation>
    </message>
    <message>
        <source>the data are hex digits in pairs</source>
        <translation>数据须为成对的十六进制数</translation>
    </message>
    <message>
        <source>%1 is not a code for a %2</source>
        <translation>%1 不是%2的功能码</translation>
    </message>
    <message>
        <source>at most %1 data bytes</source>
        <translation>数据最多 %1 字节</translation>
    </message>
    <message>
        <source>Not sent: %1</source>
        <translation>未发送：%1</translation>
    </message>
</context>
<context>
    <name>RegistersTab</name>
    <message>
        <source>bytes in hex, such as 00 1E</source>
        <translation>十六进制字节，如 00 1E</translation>
    </message>
    <message>
        <source>Read</source>
        <translation>读取</translation>
    </message>
    <message>
        <source>Write bytes</source>
        <translation>写入字节</translation>
    </message>
    <message>
        <source>the bytes</source>
        <translation>字节</translation>
    </message>
    <message>
        <source>give the bytes to write, such as 00 1E</source>
        <translation>请输入要写入的字节，如 00 1E</translation>
    </message>
    <message>
        <source>The register page, in hex and decoded</source>
        <translation>寄存器页，十六进制及解析</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>起始地址</translation>
    </message>
    <message>
        <source>Length</source>
        <translation>长度</translation>
    </message>
    <message>
        <source>Bytes at start</source>
        <translation>起始处的字节</translation>
    </message>
</context>
<context>
    <name>SiteProblems</name>
    <message>
        <source>%1 d</source>
        <translation>%1 天</translation>
    </message>
    <message>
        <source>%1 h</source>
        <translation>%1 小时</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 分钟</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 秒</translation>
    </message>
    <message>
        <source>firmware %1, most stations run %2</source>
        <translation>固件 %1，多数基站为 %2</translation>
    </message>
    <message>
        <source>firmware %1, most dtus run %2</source>
        <translation>固件 %1，多数 DTU 为 %2</translation>
    </message>
    <message>
        <source>firmware %1, most nodes run %2</source>
        <translation>固件 %1，多数节点为 %2</translation>
    </message>
    <message>
        <source>never heard, listed by station %1</source>
        <translation>从未收到，在基站 %1 的节点列表中</translation>
    </message>
    <message>
        <source>lost: last heard %1 ago</source>
        <translation>失联：最后一次收到在 %1 前</translation>
    </message>
    <message>
        <source>low voltage: %1 V</source>
        <translation>电压低：%1 V</translation>
    </message>
</context>
<context>
    <name>SiteTableModel</name>
    <message>
        <source>never</source>
        <translation>从未收到</translation>
    </message>
    <message>
        <source>Kind</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Station</source>
        <translation>基站</translation>
    </message>
    <message>
        <source>Firmware</source>
        <translation>固件</translation>
    </message>
    <message>
        <source>Boot loader</source>
        <translation>启动固件</translation>
    </message>
    <message>
        <source>Voltage (V)</source>
        <translation>电压 (V)</translation>
    </message>
    <message>
        <source>Last seen</source>
        <translation>最后收到</translation>
    </message>
    <message>
        <source>Problems</source>
        <translation>问题</translation>
    </message>
</context>
<context>
    <name>SiteView</name>
    <message>
        <source>No site open: File → Open site…</source>
        <translation>未打开站点：文件 → 打开站点…</translation>
    </message>
    <message>
        <source>Filter: ID, station, version, problem…</source>
        <translation>筛选：ID、基站、版本、问题…</translation>
    </message>
    <message>
        <source>Site: %1</source>
        <translation>站点：%1</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1（%2）</translation>
    </message>
</context>
<context>
    <name>StateTab</name>
    <message>
        <source>Read state</source>
        <translation>读取状态</translation>
    </message>
    <message>
        <source>Read state shows voltage, interfaces, network and more here</source>
        <translation>读取状态后在此显示电压、接口、网络等</translation>
    </message>
</context>
<context>
    <name>TaskPanel</name>
    <message>
        <source>Done</source>
        <translation>完成</translation>
    </message>
    <message>
        <source>Timed out</source>
        <translation>超时</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>已取消</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>失败</translation>
    </message>
    <message>
        <source>No task yet</source>
        <translation>尚无任务</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Messages of the running task</source>
        <translation>正在运行的任务的消息</translation>
    </message>
    <message>
        <source>The result of the last task</source>
        <translation>上一个任务的结果</translation>
    </message>
    <message>
        <source>Running</source>
        <translation>正在运行</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 秒</translation>
    </message>
    <message>
        <source>%1 s of at most %2 s</source>
        <translation>%1 秒 / 最多 %2 秒</translation>
    </message>
    <message>
        <source>No answer for %1 s. Cancel stops the task now; otherwise it ends at its time-out.</source>
        <translation>%1 秒无应答。点击“取消”立即停止任务，否则任务到超时时间后结束。</translation>
    </message>
    <message>
        <source>Reading back</source>
        <translation>正在读回</translation>
    </message>
    <message>
        <source>Reading back failed: %1</source>
        <translation>读回失败：%1</translation>
    </message>
</context>
<context>
    <name>TrafficDescriber</name>
    <message>
        <source>%1 %2 (data hidden)</source>
        <translation>%1 %2（数据已隐藏）</translation>
    </message>
    <message>
        <source>The data of this frame are hidden: they may hold the APN password.</source>
        <translation>此帧的数据已隐藏：其中可能含有APN密码。</translation>
    </message>
</context>
<context>
    <name>TrafficModel</name>
    <message>
        <source>No.</source>
        <translation>序号</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>时间</translation>
    </message>
    <message>
        <source>Δ s</source>
        <translation>间隔 s</translation>
    </message>
    <message>
        <source>Dir</source>
        <translation>方向</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>设备</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>功能码</translation>
    </message>
    <message>
        <source>Summary</source>
        <translation>摘要</translation>
    </message>
</context>
<context>
    <name>TrafficView</name>
    <message>
        <source>Pause</source>
        <translation>暂停</translation>
    </message>
    <message>
        <source>All devices</source>
        <translation>所有设备</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>清空</translation>
    </message>
    <message>
        <source>Save…</source>
        <translation>保存…</translation>
    </message>
    <message>
        <source>The decoded frame shows here</source>
        <translation>在此显示解析后的帧</translation>
    </message>
    <message>
        <source>Its bytes show here</source>
        <translation>在此显示帧的字节</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>继续</translation>
    </message>
    <message>
        <source>Save traffic</source>
        <translation>保存通信记录</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>无法写入 %1：%2</translation>
    </message>
    <message>
        <source>%1 of %2 frames</source>
        <translation>%1 / %2 帧</translation>
    </message>
    <message>
        <source>, %1 held</source>
        <translation>，暂存 %1</translation>
    </message>
    <message>
        <source>Captures (*.pcapng);;JSON lines (*.jsonl);;Text (*.txt)</source>
        <translation>抓包文件 (*.pcapng);;JSON 行 (*.jsonl);;文本 (*.txt)</translation>
    </message>
    <message>
        <source>Auto-scroll</source>
        <translation>自动滚动</translation>
    </message>
    <message>
        <source>Log to file…</source>
        <translation>记录到文件…</translation>
    </message>
    <message>
        <source>Copy as hex</source>
        <translation>复制为十六进制</translation>
    </message>
    <message>
        <source>Both ways</source>
        <translation>双向</translation>
    </message>
    <message>
        <source>Sent</source>
        <translation>发送</translation>
    </message>
    <message>
        <source>Received</source>
        <translation>接收</translation>
    </message>
    <message>
        <source>code</source>
        <translation>功能码</translation>
    </message>
    <message>
        <source>A function code in hex, such as 52</source>
        <translation>十六进制功能码，如 52</translation>
    </message>
    <message>
        <source>text in the summary</source>
        <translation>摘要中的文字</translation>
    </message>
    <message>
        <source>Show:</source>
        <translation>显示：</translation>
    </message>
    <message>
        <source>Keep the newest frame in sight</source>
        <translation>始终显示最新的帧</translation>
    </message>
    <message>
        <source>Copy hex</source>
        <translation>复制十六进制</translation>
    </message>
    <message>
        <source>The bytes of the selected frames, one frame a line (Ctrl+C in the list)</source>
        <translation>所选帧的字节，每帧一行（在列表中按 Ctrl+C）</translation>
    </message>
    <message>
        <source>Open…</source>
        <translation>打开…</translation>
    </message>
    <message>
        <source>Logging stopped: cannot write %1: %2</source>
        <translation>记录已停止：无法写入 %1：%2</translation>
    </message>
    <message>
        <source>Open traffic</source>
        <translation>打开通信记录</translation>
    </message>
    <message>
        <source>Captures (*.pcapng *.jsonl *.json);;All files (*)</source>
        <translation>抓包文件 (*.pcapng *.jsonl *.json);;所有文件 (*)</translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation>无法读取 %1：%2</translation>
    </message>
    <message>
        <source>Showing %1</source>
        <translation>正在显示 %1</translation>
    </message>
    <message>
        <source>Showing %1 (%2)</source>
        <translation>正在显示 %1（%2）</translation>
    </message>
    <message>
        <source>Logging to %1</source>
        <translation>正在记录到 %1</translation>
    </message>
    <message>
        <source>Logging stopped</source>
        <translation>记录已停止</translation>
    </message>
    <message>
        <source>Log traffic</source>
        <translation>记录通信</translation>
    </message>
    <message>
        <source>, %1 oldest dropped (the list keeps %2)</source>
        <translation>，已丢弃最早的 %1 帧（列表最多保留 %2 帧）</translation>
    </message>
    <message>
        <source>The station and every node it relays</source>
        <translation>该基站及其转发的所有节点</translation>
    </message>
    <message>
        <source>Through %1</source>
        <translation>经由 %1</translation>
    </message>
    <message>
        <source>Send a frame…</source>
        <translation>发送帧…</translation>
    </message>
    <message>
        <source>A frame typed by hand: code and data in hex</source>
        <translation>手工输入的帧：功能码和十六进制数据</translation>
    </message>
</context>
<context>
    <name>Workbench</name>
    <message>
        <source>Waiting for a station to dial in on port %1</source>
        <translation>正在端口 %1 等待基站接入</translation>
    </message>
    <message>
        <source>Connecting: %1</source>
        <translation>正在连接：%1</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>未连接</translation>
    </message>
    <message>
        <source>a task is running: wait for it or cancel it</source>
        <translation>有任务正在运行：请等待或取消</translation>
    </message>
    <message>
        <source>not connected</source>
        <translation>未连接</translation>
    </message>
    <message>
        <source>The device may be left half-upgraded, with an image it cannot start: upgrade it again before it goes back into service.</source>
        <translation>设备可能只升级了一半，固件无法启动：投入使用前请重新升级。</translation>
    </message>
    <message>
        <source>The device may answer to its old ID or to the new one: scan to find it.</source>
        <translation>设备可能应答旧ID或新ID：请扫描查找。</translation>
    </message>
    <message>
        <source>The change may be made only in part: read the device back to check it.</source>
        <translation>修改可能只完成了一部分：请重新读取设备进行检查。</translation>
    </message>
    <message>
        <source>built-in simulator (simulated devices)</source>
        <translation>内置模拟器（模拟设备）</translation>
    </message>
    <message>
        <source>serial port %1, %2 baud</source>
        <translation>串口 %1，%2 波特</translation>
    </message>
    <message>
        <source>TCP server on port %1</source>
        <translation>端口 %1 上的TCP服务器</translation>
    </message>
</context>
<context>
    <name>WritableField</name>
    <message>
        <source>Bits 0-3</source>
        <translation>位0-3</translation>
    </message>
    <message>
        <source>Bits 4-5</source>
        <translation>位4-5</translation>
    </message>
    <message>
        <source>Bit 6</source>
        <translation>位6</translation>
    </message>
    <message>
        <source>Speed calculation</source>
        <translation>计算速度</translation>
    </message>
    <message>
        <source>Camera capture</source>
        <translation>摄像头抓拍</translation>
    </message>
    <message>
        <source>Speed or capture channel</source>
        <translation>(计算速度或者抓拍)通道号</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>选项</translation>
    </message>
    <message>
        <source>Work mode</source>
        <translation>基站工作方式</translation>
    </message>
    <message>
        <source>Channel 0 frequency (kHz)</source>
        <translation>第0路无线载波频率（kHz）</translation>
    </message>
    <message>
        <source>Channel 0 air rate (bps)</source>
        <translation>第0路无线空中速率（bps）</translation>
    </message>
    <message>
        <source>Channel 1 frequency (kHz)</source>
        <translation>第1路无线载波频率（kHz）</translation>
    </message>
    <message>
        <source>Channel 1 air rate (bps)</source>
        <translation>第1路无线空中速率（bps）</translation>
    </message>
    <message>
        <source>Server address</source>
        <translation>服务器IP</translation>
    </message>
    <message>
        <source>Server port</source>
        <translation>服务器端口</translation>
    </message>
    <message>
        <source>Station address</source>
        <translation>基站IP</translation>
    </message>
    <message>
        <source>Station port</source>
        <translation>基站端口</translation>
    </message>
    <message>
        <source>Gateway</source>
        <translation>网关</translation>
    </message>
    <message>
        <source>Subnet mask</source>
        <translation>子网掩码</translation>
    </message>
    <message>
        <source>Node lost after (min)</source>
        <translation>节点超时失联时间（分）</translation>
    </message>
    <message>
        <source>Node report period (min, 0 off)</source>
        <translation>定时上报节点状态（分，0-禁止上报）</translation>
    </message>
    <message>
        <source>Heartbeat period (s)</source>
        <translation>心跳发送周期（秒）</translation>
    </message>
    <message>
        <source>Longest sleep (h)</source>
        <translation>最长休眠时间限制（时）</translation>
    </message>
    <message>
        <source>RS485 baud rate (bps)</source>
        <translation>485波特率（bps）</translation>
    </message>
    <message>
        <source>RS485 stop bits</source>
        <translation>485停止位</translation>
    </message>
    <message>
        <source>RS485 parity</source>
        <translation>485校验位</translation>
    </message>
    <message>
        <source>RS485 data bits</source>
        <translation>485数据位</translation>
    </message>
    <message>
        <source>Station ID</source>
        <translation>运行基站ID</translation>
    </message>
    <message>
        <source>Frequency (kHz)</source>
        <translation>载波频率（kHz）</translation>
    </message>
    <message>
        <source>Air rate (bps)</source>
        <translation>无线空中速率（bps）</translation>
    </message>
    <message>
        <source>Work type</source>
        <translation>工作类型</translation>
    </message>
    <message>
        <source>Work sub-type</source>
        <translation>工作子类型</translation>
    </message>
    <message>
        <source>Parking space / adapter channel</source>
        <translation>车位号/转接板通道号</translation>
    </message>
    <message>
        <source>Registers 12-15</source>
        <translation>寄存器12-15</translation>
    </message>
    <message>
        <source>Register 16</source>
        <translation>寄存器16</translation>
    </message>
    <message>
        <source>Register 18</source>
        <translation>寄存器18</translation>
    </message>
    <message>
        <source>Register 20</source>
        <translation>寄存器20</translation>
    </message>
    <message>
        <source>Register 21</source>
        <translation>寄存器21</translation>
    </message>
    <message>
        <source>Register 22</source>
        <translation>寄存器22</translation>
    </message>
    <message>
        <source>Registers 24-27 (hex)</source>
        <translation>寄存器24-27（十六进制）</translation>
    </message>
</context>
</TS>
