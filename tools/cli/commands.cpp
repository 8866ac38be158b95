/*
 * Holds the table of commands the tool knows and turns it into help text. buildSpecs lists each
 * command's name, synopsis, one-line summary, longer details, its own options, examples, two
 * numbers and a mode. commandSpecs builds that list once and hands the same list out for the rest
 * of the run. findCommand looks a command up in it by name. globalHelp and commandHelp render the
 * list, together with the connection and general options of the command line, through OptionDef's
 * help formatting, and the order of the list is the order the commands appear in the general help.
 */
#include "commands.h"

#include "fields.h"

namespace {

// Builds an option entry from its spelling, the name of its value and its help line. The value
// name is empty for a plain flag such as --boot or --login, and the second OptionDef field is left
// empty for every option made here.
OptionDef option(const QString &name, const QString &valueName, const QString &help)
{
    // Brace initialisation fills OptionDef's first four fields in declaration order, so adding or
    // moving a field in OptionDef would shift these values without any error.
    return OptionDef{name, QString(), valueName, help};
}

// BOOT and VERSION are shared by upgrade and notify-upgrade, so both commands describe these
// options in the same words. Each spec's option list holds its own copy of the entry.
const OptionDef BOOT = option(QStringLiteral("--boot"), QString(),
                               QStringLiteral("boot firmware instead of function firmware, e.g. --boot"));
// This per-command --version takes a value V, the six-digit version code. It is distinct from the
// bare parklink --version that Invocation records when it is given before any command.
const OptionDef VERSION = option(QStringLiteral("--version"), QStringLiteral("V"),
                                  QStringLiteral("the image's version code, 6 hex digits, when the file name "
                                                 "does not carry it (NAME.V_xxxxxx_V.bin), e.g. --version 010203"));

// The entries read, in order, as name, synopsis, summary, details, options, examples, two numbers
// and a mode. The two numbers follow the positional words of the synopsis, with -1 where the
// synopsis ends in an open list. For example, scan "KIND [ID]" has 1, 2, write "KIND ID
// FIELD=VALUE..." has 3, -1, and monitor, with no synopsis, has 0, 0. Editing a synopsis without
// its numbers leaves the two out of step.
QList<CommandSpec> buildSpecs()
{
    // The write entry appends fieldHelp() to its details while the list is built, so that text is
    // taken once, on the first call to commandSpecs. Most entries are TaskMode. Monitor, site,
    // campaign and demo each have a mode of their own, and decode, ports and help are OfflineMode.
    // Help strings use \n for their own line breaks, and every entry has at least one example.
    return {
        {QStringLiteral("scan"), QStringLiteral("KIND [ID]"), QStringLiteral("find the devices of a kind that answer"),
         QStringLiteral("Sends an ID scan that every device of the kind answers, and prints each ID that\n"
                        "answers. ID addresses the scan (all zeros by default). A node answers a scan only\n"
                        "through a station, so scanning for nodes needs --via STATION."),
         {},
         {QStringLiteral("parklink scan station"), QStringLiteral("parklink --via 1234 scan node")},
         1, 2, CommandSpec::TaskMode},
        {QStringLiteral("read"), QStringLiteral("KIND ID"), QStringLiteral("read and decode a device's parameters"),
         QStringLiteral("Reads the parameter block of a station, node or DTU and prints it decoded.\n"
                        "A node reached without --via is served in answer mode: the command goes out when\n"
                        "the node next transmits."),
         {},
         {QStringLiteral("parklink read station 1234"), QStringLiteral("parklink --via 1234 read node 0A1B2C"),
          QStringLiteral("parklink --serial /dev/ttyUSB0 read dtu 112233")},
         2, 2, CommandSpec::TaskMode},
        {QStringLiteral("write"), QStringLiteral("KIND ID FIELD=VALUE..."),
         QStringLiteral("change a device's parameters"),
         QStringLiteral("Reads the parameters first, changes the named fields and writes the block back;\n"
                        "everything not named is written back as it was read. Numbers may be given in\n"
                        "decimal or with 0x in hex.\n")
             + fieldHelp(),
         {},
         {QStringLiteral("parklink write station 1234 serverIp=10.0.0.5 serverPort=18000"),
          QStringLiteral("parklink --via 1234 write node 0A1B2C heartbeat=600 channel=12")},
         3, -1, CommandSpec::TaskMode},
        {QStringLiteral("state"), QStringLiteral("KIND ID"), QStringLiteral("read a device's running state"),
         QStringLiteral("Reads and decodes the running-state registers (voltage, sensors, network, ...)."),
         {},
         {QStringLiteral("parklink state station 1234"), QStringLiteral("parklink --via 1234 state node 0A1B2C")},
         2, 2, CommandSpec::TaskMode},
        {QStringLiteral("restart"), QStringLiteral("KIND ID"), QStringLiteral("restart a device"),
         QStringLiteral("Makes the device restart."),
         {},
         {QStringLiteral("parklink restart station 1234")},
         2, 2, CommandSpec::TaskMode},
        {QStringLiteral("change-id"), QStringLiteral("KIND ID NEWID"), QStringLiteral("give a device a new ID"),
         QStringLiteral("Gives the device a new ID of the same length; the answer comes from the new ID."),
         {},
         {QStringLiteral("parklink change-id station 1234 5678"),
          QStringLiteral("parklink --via 1234 change-id node 0A1B2C 0A1B2D")},
         3, 3, CommandSpec::TaskMode},
        {QStringLiteral("regs"), QStringLiteral("KIND ID START LEN"), QStringLiteral("read registers of a station or node"),
         QStringLiteral("Reads LEN register bytes from register START and prints them in hex and decoded.\n"
                        "START and LEN may be given in decimal or with 0x in hex."),
         {},
         {QStringLiteral("parklink regs station 1234 1024 60"),
          QStringLiteral("parklink --via 1234 regs node 0A1B2C 0x70 28")},
         4, 4, CommandSpec::TaskMode},
        {QStringLiteral("set-regs"), QStringLiteral("KIND ID START HEX..."),
         QStringLiteral("write registers of a station or node"),
         QStringLiteral("Writes the bytes given in hex into the registers from START on."),
         {},
         {QStringLiteral("parklink set-regs station 1234 516 \"00 1E\""),
          QStringLiteral("parklink --via 1234 set-regs node 0A1B2C 0x202 003C")},
         4, -1, CommandSpec::TaskMode},
        {QStringLiteral("upgrade"), QStringLiteral("KIND ID FILE"), QStringLiteral("deliver a firmware image"),
         QStringLiteral("Sends the firmware image FILE to a DTU, a station or a node (through --via STATION\n"
                        "or directly). A station or node is first sent the upgrade notice (see\n"
                        "notify-upgrade) and then asks for the packets itself. Stations and nodes need the\n"
                        "image's version code: from --version or from a file name such as\n"
                        "KT_NODE_F.V_010203_V.bin. A file named for another kind of device is refused."),
         {BOOT, VERSION,
          option(QStringLiteral("--no-notice"), QString(),
                 QStringLiteral("the device was told already: send the image only, e.g. --no-notice")),
          option(QStringLiteral("--to-station"), QString(),
                 QStringLiteral("FILE is node firmware for the station to keep for its nodes, "
                                "e.g. upgrade station 1234 node.bin --to-station"))},
         {QStringLiteral("parklink --via 1234 upgrade node 0A1B2C KT_NODE_F.V_010203_V.bin"),
          QStringLiteral("parklink upgrade station 1234 base.bin --version 020100 --boot"),
          QStringLiteral("parklink --serial /dev/ttyUSB0 upgrade dtu 112233 dtu.bin")},
         3, 3, CommandSpec::TaskMode},
        {QStringLiteral("notify-upgrade"), QStringLiteral("KIND ID FILE"),
         QStringLiteral("tell a station or node that an upgrade is coming"),
         QStringLiteral("Writes the upgrade notice: which firmware (function or boot), the image's version\n"
                        "code and its size in KiB, both taken from FILE."),
         {BOOT, VERSION,
          option(QStringLiteral("--to-station"), QString(),
                 QStringLiteral("the notice is about node firmware that the station passes on, "
                                "e.g. notify-upgrade station 1234 node.bin --to-station"))},
         {QStringLiteral("parklink notify-upgrade station 1234 KT_BASE_F.V_020100_V.bin")},
         3, 3, CommandSpec::TaskMode},
        {QStringLiteral("nodes"), QStringLiteral("STATION"), QStringLiteral("list the nodes a station serves"),
         QStringLiteral("Reads the station's node list and prints it as a table, sorted by position."),
         {},
         {QStringLiteral("parklink nodes 1234")},
         1, 1, CommandSpec::TaskMode},
        {QStringLiteral("add-node"), QStringLiteral("STATION NODE"), QStringLiteral("add a node to a station's list"),
         QStringLiteral("Adds the node to the station's node list."),
         {},
         {QStringLiteral("parklink add-node 1234 0A1B2C")},
         2, 2, CommandSpec::TaskMode},
        {QStringLiteral("delete-node"), QStringLiteral("STATION NODE"),
         QStringLiteral("remove a node from a station's list"),
         QStringLiteral("Removes the node from the station's node list."),
         {},
         {QStringLiteral("parklink delete-node 1234 0A1B2C")},
         2, 2, CommandSpec::TaskMode},
        {QStringLiteral("clear-state"), QStringLiteral("STATION NODE"),
         QStringLiteral("clear state flags of a node in a station's list"),
         QStringLiteral("Clears the chosen state flags of one node in the station's node list; choose at\n"
                        "least one."),
         {option(QStringLiteral("--login"), QString(), QStringLiteral("clear the logged-in state, e.g. --login")),
          option(QStringLiteral("--set"), QString(), QStringLiteral("clear the configured state, e.g. --set")),
          option(QStringLiteral("--upgrade"), QString(), QStringLiteral("clear the upgrading state, e.g. --upgrade"))},
         {QStringLiteral("parklink clear-state 1234 0A1B2C --login --upgrade")},
         2, 2, CommandSpec::TaskMode},
        {QStringLiteral("apn"), QStringLiteral("STATION"), QStringLiteral("read a station's 4G APN settings"),
         QStringLiteral("Reads the APN settings and the six sub-station IDs; the password is shown masked."),
         {},
         {QStringLiteral("parklink apn 1234")},
         1, 1, CommandSpec::TaskMode},
        {QStringLiteral("set-apn"), QStringLiteral("STATION"), QStringLiteral("change a station's 4G APN settings"),
         QStringLiteral("Reads the APN settings, changes what the options name and writes them back.\n"
                        "The password is never taken from the command line: with --password it comes\n"
                        "from the environment variable PARKLINK_APN_PASSWORD or, when that is unset,\n"
                        "from a prompt on the terminal that does not echo. Name, user and password are\n"
                        "printable ASCII, at most 57 characters together."),
         {option(QStringLiteral("--enable"), QString(), QStringLiteral("use the APN, e.g. --enable")),
          option(QStringLiteral("--disable"), QString(), QStringLiteral("do not use the APN, e.g. --disable")),
          option(QStringLiteral("--name"), QStringLiteral("APN"), QStringLiteral("the APN name, e.g. --name cmnet")),
          option(QStringLiteral("--user"), QStringLiteral("USER"), QStringLiteral("the user name, e.g. --user card")),
          option(QStringLiteral("--password"), QString(),
                 QStringLiteral("set the password (from PARKLINK_APN_PASSWORD or a prompt), e.g. --password")),
          option(QStringLiteral("--substations"), QStringLiteral("LIST"),
                 QStringLiteral("the six sub-station IDs, comma-separated, e.g. "
                                "--substations 1001,1002,0000,0000,0000,0000"))},
         {QStringLiteral("parklink set-apn 1234 --enable --name cmnet --user card --password")},
         1, 1, CommandSpec::TaskMode},
        {QStringLiteral("net-sleep"), QStringLiteral("STATION [MINUTES]"),
         QStringLiteral("read or set a station's network sleep"),
         QStringLiteral("Without MINUTES reads how long the station's Ethernet/4G link still sleeps;\n"
                        "with MINUTES (0 to 65535) puts it to sleep for that long."),
         {},
         {QStringLiteral("parklink net-sleep 1234"), QStringLiteral("parklink net-sleep 1234 30")},
         1, 2, CommandSpec::TaskMode},
        {QStringLiteral("scan-frequency"), QStringLiteral("STATION"),
         QStringLiteral("make a station scan its radio channels"),
         QStringLiteral("Orders a scan of the radio channels; the occupancy shows in the running state\n"
                        "(parklink state station ID) about two minutes later."),
         {},
         {QStringLiteral("parklink scan-frequency 1234")},
         1, 1, CommandSpec::TaskMode},
        {QStringLiteral("sleep"), QStringLiteral("NODE SECONDS"), QStringLiteral("put a node's radio to sleep"),
         QStringLiteral("Sets how long the node's 433 MHz radio and MCU sleep, 0 to 65535 seconds."),
         {},
         {QStringLiteral("parklink --via 1234 sleep 0A1B2C 600")},
         2, 2, CommandSpec::TaskMode},
        {QStringLiteral("wakeup"), QStringLiteral("NODE SECONDS"), QStringLiteral("keep a node's radio awake"),
         QStringLiteral("Sets how long the node's 433 MHz radio stays awake, 0 to 65535 seconds."),
         {},
         {QStringLiteral("parklink --via 1234 wakeup 0A1B2C 120")},
         2, 2, CommandSpec::TaskMode},
        {QStringLiteral("correct-park"), QStringLiteral("NODE"), QStringLiteral("tell a node its space is empty"),
         QStringLiteral("Tells the node that its parking space is empty so that it corrects its state."),
         {},
         {QStringLiteral("parklink --via 1234 correct-park 0A1B2C")},
         1, 1, CommandSpec::TaskMode},
        {QStringLiteral("monitor"), QString(), QStringLiteral("print every frame that passes"),
         QStringLiteral("Prints every frame received or sent as a one-line summary, or in full with -v,\n"
                        "until Ctrl-C (exit status 0). Station reports are answered meanwhile where the\n"
                        "connection does it: --listen, --serial with --wired, and the simulator.\n"
                        "--pcap FILE also writes the frames into a capture that Wireshark opens."),
         {option(QStringLiteral("--frames"), QStringLiteral("N"), QStringLiteral("stop after N frames, e.g. --frames 10")),
          option(QStringLiteral("--seconds"), QStringLiteral("S"), QStringLiteral("stop after S seconds, e.g. --seconds 60")),
          option(QStringLiteral("--subscribe"), QStringLiteral("ID"),
                 QStringLiteral("over --udp: the station or node whose frames the peer is to send us, "
                                "e.g. --subscribe 0D0E0F"))},
         {QStringLiteral("parklink --listen 18000 monitor"), QStringLiteral("parklink --serial /dev/ttyUSB0 --wired monitor -v"),
          QStringLiteral("parklink --serial /dev/ttyUSB0 monitor --pcap site.pcapng"),
          QStringLiteral("parklink --udp 10.0.0.7:5000 monitor --subscribe 0D0E0F --frames 20")},
         0, 0, CommandSpec::MonitorMode},
        {QStringLiteral("site"), QStringLiteral("survey|show --db FILE"),
         QStringLiteral("survey a whole site into its database, or show it"),
         QStringLiteral("survey reads, over the connection, what can be read without waking a node: each\n"
                        "station's parameters, running state and node list, and every device heard\n"
                        "meanwhile, into the site database FILE (created when missing), one task at a\n"
                        "time per station; every task goes into the file too. The stations are those of\n"
                        "--stations, or those a scan finds; with --listen every station that dials in\n"
                        "within --wait, and with several --tcp the station on each port, each on its own\n"
                        "connection and all of them side by side. It ends with a summary of problems:\n"
                        "nodes not heard for longer than --lost-after, nodes below --low-voltage, devices\n"
                        "on firmware other than most of their kind, and nodes a station lists that were\n"
                        "never heard.\n"
                        "show prints every device of the database with its problems: a table, one\n"
                        "JSON object per device with --json, or CSV with --csv.\n"
                        "Exit status 1 when a task failed, or a listed station or a --tcp port was not\n"
                        "surveyed."),
         {option(QStringLiteral("--db"), QStringLiteral("FILE"),
                 QStringLiteral("the site database (SQLite), e.g. --db site.sqlite")),
          option(QStringLiteral("--stations"), QStringLiteral("LIST"),
                 QStringLiteral("survey these stations, comma-separated, e.g. --stations 1234,5678")),
          option(QStringLiteral("--lost-after"), QStringLiteral("S"),
                 QStringLiteral("a node not heard for longer is lost (default 3600), e.g. --lost-after 7200")),
          option(QStringLiteral("--low-voltage"), QStringLiteral("V"),
                 QStringLiteral("a node below this many volts runs low (default 3.3), e.g. --low-voltage 3.4")),
          option(QStringLiteral("--csv"), QString(), QStringLiteral("show as CSV, e.g. site show --db site.sqlite --csv"))},
         {QStringLiteral("parklink --listen 18000 --wait 120 site survey --db site.sqlite"),
          QStringLiteral("parklink --tcp 192.168.1.3:10203 site survey --db site.sqlite --stations 1234"),
          QStringLiteral("parklink --tcp 192.168.1.3:10203 --tcp 192.168.1.4:10203 site survey --db site.sqlite"),
          QStringLiteral("parklink site show --db site.sqlite"),
          QStringLiteral("parklink site show --db site.sqlite --csv > site.csv")},
         1, 1, CommandSpec::SiteMode},
        {QStringLiteral("decode"), QStringLiteral("HEX... | --file CAPTURE"),
         QStringLiteral("decode frames written in hex, or a capture"),
         QStringLiteral("Decodes the frames in hex text, as copied from a field log, without any\n"
                        "connection. Arrows tell the direction: -> to a device, <- from a device.\n"
                        "With --file it prints every frame of a capture as monitor would (a pcapng file\n"
                        "from monitor --pcap or Wireshark, or the lines of monitor --json); !! marks\n"
                        "a damaged frame or bytes that belong to no frame."),
         {option(QStringLiteral("--file"), QStringLiteral("CAPTURE"),
                 QStringLiteral("the capture to read, e.g. --file site.pcapng"))},
         {QStringLiteral("parklink decode AB AB 00 12 34 52 00 05 05 00 00 00 00 74"),
          QStringLiteral("parklink decode \"AA AA 0A 1B 2C F2 05 BE 00 00 00 00 74\""),
          QStringLiteral("parklink decode --file site.pcapng -v")},
         0, -1, CommandSpec::OfflineMode},
        {QStringLiteral("ports"), QString(), QStringLiteral("list the free serial ports"),
         QStringLiteral("Lists the serial ports that are present and not in use, as the port picker does."),
         {},
         {QStringLiteral("parklink ports")},
         0, 0, CommandSpec::OfflineMode},
        {QStringLiteral("demo"), QString(), QStringLiteral("a guided session against the built-in simulator"),
         QStringLiteral("Runs a short session against the built-in simulator: scan, read and write a\n"
                        "station, its running state and node list, a node read through the station and\n"
                        "a node firmware upgrade."),
         {},
         {QStringLiteral("parklink demo")},
         0, 0, CommandSpec::DemoMode},
        {QStringLiteral("campaign"), QStringLiteral("create|start|pause|resume|retry|report|list"),
         QStringLiteral("work many devices of a site in waves"),
         QStringLiteral("A campaign does one thing to many devices of a site database (see site survey):\n"
                        "an upgrade, a write of fields, a restart or a node-list change, in a small first\n"
                        "wave and then the rest, and stops once more devices have failed than allowed.\n"
                        "Each device is read back afterwards and counts as done only when the read shows\n"
                        "the change. Stations dialled in to --listen, or on several --tcp, are worked in\n"
                        "parallel, one task at a time each; nodes go through their station one after the\n"
                        "other. Every step is kept in the database: after an interruption (even kill -9),\n"
                        "resume carries on, reading a device that was under way before it redoes\n"
                        "anything. Devices still at work are named now and then (a sleeping node can\n"
                        "keep its task waiting up to --timeout).\n"
                        "  create   --db FILE --name N --action A --select S [--first-wave N] [--max-failures N]\n"
                        "           A: \"upgrade FILE [--boot] [--version V]\", \"write FIELD=VALUE...\",\n"
                        "              \"restart\", \"add-node NODE\", \"delete-node NODE\"\n"
                        "           S: \"kind=KIND [station=ID,...] [version=V] [ids=ID,...]\"\n"
                        "  start, resume  --db FILE --name N and the connection; retry --failed works the\n"
                        "           failed devices only\n"
                        "  pause    --db FILE --name N: the running process finishes its tasks and ends\n"
                        "  report   --db FILE --name N [--format md|html|csv] [--output FILE]\n"
                        "  list     --db FILE\n"
                        "Exit status: 0 when the run ended done, 1 stopped or with failed devices, 2 paused."),
         {option(QStringLiteral("--db"), QStringLiteral("FILE"), QStringLiteral("the site database, e.g. --db site.sqlite")),
          option(QStringLiteral("--name"), QStringLiteral("N"), QStringLiteral("the campaign, e.g. --name fw-0203")),
          option(QStringLiteral("--action"), QStringLiteral("A"),
                 QStringLiteral("what to do, e.g. --action \"upgrade KT_NODE_F.V_010203_V.bin\"")),
          option(QStringLiteral("--select"), QStringLiteral("S"),
                 QStringLiteral("which devices, e.g. --select \"kind=node version=010245\"")),
          option(QStringLiteral("--first-wave"), QStringLiteral("N"),
                 QStringLiteral("devices in the first wave (default 5), e.g. --first-wave 10")),
          option(QStringLiteral("--max-failures"), QStringLiteral("N"),
                 QStringLiteral("stop when more devices have failed (default 0), e.g. --max-failures 3")),
          option(QStringLiteral("--failed"), QString(), QStringLiteral("retry: the failed devices only")),
          option(QStringLiteral("--one-station-at-a-time"), QString(),
                 QStringLiteral("work the stations one after the other, not side by side")),
          option(QStringLiteral("--format"), QStringLiteral("F"),
                 QStringLiteral("report as md (default), html or csv, e.g. --format html")),
          option(QStringLiteral("--output"), QStringLiteral("FILE"),
                 QStringLiteral("write the report into FILE, e.g. --output report.html"))},
         {QStringLiteral("parklink campaign create --db site.sqlite --name fw-0203 --action \"upgrade "
                         "KT_NODE_F.V_010203_V.bin\" --select \"kind=node\" --first-wave 5 --max-failures 3"),
          QStringLiteral("parklink campaign start --db site.sqlite --name fw-0203 --listen 18000 --timeout 120"),
          QStringLiteral("parklink campaign pause --db site.sqlite --name fw-0203"),
          QStringLiteral("parklink campaign retry --failed --db site.sqlite --name fw-0203 --listen 18000"),
          QStringLiteral("parklink campaign report --db site.sqlite --name fw-0203 --format html --output fw.html")},
         1, 1, CommandSpec::CampaignMode},
        {QStringLiteral("help"), QStringLiteral("[COMMAND]"), QStringLiteral("show this help or a command's help"),
         QStringLiteral("Shows the general help, or the help of one command."),
         {},
         {QStringLiteral("parklink help upgrade")},
         0, 1, CommandSpec::OfflineMode},
    };
}

// Joins name and synopsis into the usage line shown in both help texts. trimmed() drops the
// trailing space left when the synopsis is empty, so monitor gives "monitor" rather than "monitor
// ", while read gives "read KIND ID".
QString usageLine(const CommandSpec &command)
{
    return QStringLiteral("%1 %2").arg(command.name, command.synopsis).trimmed();
}

} // namespace

// Hands out the single command list for the whole run. Because the list is never rebuilt or moved,
// findCommand can return pointers into it that stay valid until the program ends.
const QList<CommandSpec> &commandSpecs()
{
    // The function-local static is built on the first call only, and C++ guarantees this
    // initialisation happens once even if several threads arrive together. It is this first call
    // that runs buildSpecs and copies BOOT and VERSION.
    static const QList<CommandSpec> definitions = buildSpecs();
    // The list is returned by const reference, never copied, so callers see the same objects whose
    // addresses findCommand gives out.
    return definitions;
}

// Does a linear lookup by exact name. A name that is not in the table, such as "rd", gives
// nullptr, so callers must check the result before using it. The pointer refers into the static
// list, needs no freeing and must not be deleted.
const CommandSpec *findCommand(const QString &name)
{
    // The loop variable must stay a reference: with a copy, the returned address would point at a
    // temporary that dies at the end of each pass. If two entries shared a name, the first in
    // table order would win, but all the names in the table are distinct.
    for (const CommandSpec &definition : commandSpecs()) {
        // QString's == compares the exact characters, with no case folding or prefix matching, so
        // "Read" and "re" do not match read.
        if (definition.name == name)
            return &definition;
    }
    // Reached only when no entry has the name, including an empty name.
    return nullptr;
}

// Assembles the general help from fixed text, the two shared option blocks, one row per command in
// table order, and a closing section on IDs, exit status and examples.
QString globalHelp()
{
    // This opening usage line has the same form as commandHelp's, which puts one command's usage
    // line in place of COMMAND [ARGS...].
    QString text = QStringLiteral(
        "Usage: parklink [CONNECTION] [OPTIONS] COMMAND [ARGS...]\n"
        "\n"
        "Talks to the stations, nodes and DTUs of a parking network: one connection, one\n"
        "command, the device's answer as text. Without a connection it runs against the\n"
        "built-in simulator.\n"
        "\n");
    // The heading says --sim is the default connection. That statement is only text here, so a
    // different default means changing this string as well.
    text += QStringLiteral("Connection (choose one; --sim is the default):\n") + OptionDef::helpBlock(connectionOptions());
    // The general options come from generalOptions() and are listed only in this help, which is
    // why each command's help refers back to it.
    text += QStringLiteral("\nOptions:\n") + OptionDef::helpBlock(generalOptions());
    // The commands are listed after the options so that the connection and option blocks come
    // first, matching the order of the usage line above.
    text += QStringLiteral("\nCommands:\n");
    // Each row indents the usage line by two spaces and passes the same 32 and the command's
    // summary to OptionDef::helpRow, so a new entry in buildSpecs adds its row here with no other
    // change.
    for (const CommandSpec &command : commandSpecs())
        text += OptionDef::helpRow(QStringLiteral("  ") + usageLine(command), 32, command.summary);
    // This closing text repeats facts set elsewhere, such as the simulator's devices and the exit
    // statuses, so it has to change along with them. The IDs it names (station 1234, nodes 0A1B2C
    // and 0D0E0F, DTU 112233) are the same ones the command examples in buildSpecs use.
    text += QStringLiteral(
        "\n"
        "KIND is station, node or dtu. IDs are hex: 4 digits for a station (1234), 6 for a\n"
        "node or a DTU (0A1B2C). Stations are reached over every connection; nodes directly\n"
        "over a serial port or UDP, or through a station with --via; DTUs over a serial port.\n"
        "The built-in simulator has station 1234 with node 0A1B2C behind it, the direct\n"
        "node 0D0E0F and DTU 112233.\n"
        "\n"
        "Exit status: 0 done, 1 no answer in time or the task failed, 2 cancelled (Ctrl-C),\n"
        "3 cancelled or cut off after the command went out (the device may have applied it),\n"
        "64 usage error, 69 connection failed, 74 standard output (or the --pcap capture)\n"
        "could not be written.\n"
        "parklink --version prints the version.\n"
        "\n"
        "Examples:\n"
        "  parklink demo\n"
        "  parklink read station 1234\n"
        "  parklink --serial /dev/ttyUSB0 --wired state station 1234\n"
        "  parklink --tcp 192.168.1.3:10203 nodes 1234\n"
        "  parklink --server 10.0.0.2:18000 --via 1234 read node 0A1B2C\n"
        "  parklink --listen 18000 --wait 120 read station 1234\n"
        "  parklink --json read station 1234\n"
        "\n"
        "Run 'parklink COMMAND --help' for the arguments and options of a command.\n");
    return text;
}

// Builds one command's help: usage, summary, details, its own options, examples and a pointer to
// the general help. For example, restart gives "Usage: parklink [CONNECTION] [OPTIONS] restart
// KIND ID", a blank line, "restart a device.", a blank line, "Makes the device restart.", no
// options block, then its one example line.
QString commandHelp(const CommandSpec &command)
{
    // The summaries carry no final full stop, so the format adds one. The three-argument arg()
    // fills %1 to %3 in a single pass, so a percent sign inside a summary or the details is not
    // read as another placeholder. trimmed() strips leading and trailing whitespace from the
    // details, so the format's own newline ends the block whatever the details end with, including
    // the fieldHelp() text appended to write.
    QString text = QStringLiteral("Usage: parklink [CONNECTION] [OPTIONS] %1\n\n%2.\n\n%3\n")
                       .arg(usageLine(command), command.summary, command.details.trimmed());
    // Commands without options of their own, such as read or restart, get no empty "Options of"
    // heading.
    if (!command.options.isEmpty())
        text += QStringLiteral("\nOptions of %1:\n").arg(command.name) + OptionDef::helpBlock(command.options);
    // The Examples heading is always written, since each entry in the table lists at least one
    // example.
    text += QStringLiteral("\nExamples:\n");
    // Each example goes on its own line, indented by two spaces, in the order the entry lists
    // them.
    for (const QString &example : command.examples)
        text += QStringLiteral("  %1\n").arg(example);
    // Points back to the general help because the connection and general options are listed only
    // there, not in each command's text.
    text += QStringLiteral("\nConnection and general options: parklink --help\n");
    return text;
}
