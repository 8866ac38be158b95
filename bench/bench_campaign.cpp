// A node firmware campaign over a whole site: 20 simulated stations dial in
// to `parklink campaign start --listen`, 15 nodes behind each, and every
// node gets the same image, verified by reading its firmware version back.
// The same campaign runs twice on a fresh site: the stations side by side,
// then one after the other (--one-station-at-a-time). Figures: the
// campaign's own time (from the site database: started to ended) and the
// wall-clock of the whole command (with the stations dialling in), and
// whether every node ended done.
//
//   bench_campaign [STATIONS [NODES]]       (default 20 stations, 15 nodes)

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

#include "campaignreport.h"
#include "campaignstore.h"
#include "sitedatabase.h"
#include "../tests/support/freeport.h"

namespace {

constexpr int IMAGE_BYTES = 2500;
constexpr int RUN_LIMIT_MS = 1800000;

// The programs of the same build tree.
QString program(const char *path)
{
    // Resolves a path under the tools directory beside the bench's own directory, so
    // "cli/parklink" becomes <bench dir>/../tools/cli/parklink.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/") + QLatin1String(path);
}

// Upper-case hex of 0x1000 + index, padded to four digits: index 0 gives "1000" and index 19 gives
// "1013".
QString stationId(int index)
{
    return QStringLiteral("%1").arg(0x1000 + index, 4, 16, QLatin1Char('0')).toUpper();
}

// Station id followed by the node number in two hex digits: station 1, node 14 gives "1001" +
// "0e", upper-cased to "10010E".
QString nodeId(int station, int node)
{
    return QStringLiteral("%1%2").arg(stationId(station)).arg(node, 2, 16, QLatin1Char('0')).toUpper();
}

// Until a run sets them, the times stay 0, the counts stay empty and the exit code stays -1. A
// failed `campaign create` returns them in that state.
struct Figures {
    double campaignSeconds = 0;
    double commandSeconds = 0;
    QString counts;
    int exitCode = -1;
};

// Each run() works in its own temporary directory with its own port, database and simulator, so
// the two runs share nothing but the station and node counts.
class SiteRun
{
public:
    SiteRun(int stations, int nodes) : stations(stations), nodes(nodes) {}

    // The order matters: image, simulator config and database sightings are written first, then
    // the campaign is created, then the simulator and the `campaign start --listen` command are
    // launched, and the database is read only after the command has ended.
    Figures run(bool parallel)
    {
        QTemporaryDir dir;
        // The same port goes into the simulator's tcpConnect and the command's --listen, so the
        // stations dial in to the command.
        const quint16 port = freePort();
        const QString image = dir.filePath(QStringLiteral("KT_NODE_F.V_010203_V.bin"));
        writeFile(image, QByteArray(IMAGE_BYTES, '\x3C'));
        const QString config = dir.filePath(QStringLiteral("site.json"));
        writeFile(config, QJsonDocument(simConfig(port)).toJson());
        const QString db = dir.filePath(QStringLiteral("site.sqlite"));
        // Every simulated node is recorded as a sighting before `campaign create`, under the same
        // ids that simConfig gives the simulator.
        fillSite(db);
        Figures figures;
        // If create fails, command() prints its stderr and the run ends here without starting the
        // simulator.
        if (!command({QStringLiteral("campaign"), QStringLiteral("create"), QStringLiteral("--db"), db,
                      QStringLiteral("--name"), QStringLiteral("bench"), QStringLiteral("--action"),
                      QStringLiteral("upgrade ") + image, QStringLiteral("--select"), QStringLiteral("kind=node"),
                      QStringLiteral("--first-wave"), QString::number(nodes), QStringLiteral("--max-failures"),
                      QStringLiteral("0")}))
            return figures;
        QProcess sim;
        sim.start(program("sim/parklink-sim"), {QStringLiteral("--config"), config});
        QStringList args = {QStringLiteral("campaign"), QStringLiteral("start"), QStringLiteral("--db"), db,
                            QStringLiteral("--name"), QStringLiteral("bench"), QStringLiteral("--listen"),
                            QString::number(port), QStringLiteral("--wait"), QStringLiteral("60"), QStringLiteral("-q")};
        if (!parallel)
            args << QStringLiteral("--one-station-at-a-time");
        // The clock starts just before the command, so commandSeconds includes the stations
        // dialling in, not only the campaign itself.
        QElapsedTimer clock;
        clock.start();
        QProcess cli;
        cli.start(program("cli/parklink"), args);
        cli.waitForFinished(RUN_LIMIT_MS);
        figures.commandSeconds = clock.elapsed() / 1000.0;
        figures.exitCode = cli.exitCode();
        // The simulator is killed only after the command has returned, and waitForFinished reaps
        // it before its temporary directory goes away.
        sim.kill();
        sim.waitForFinished();
        SiteDatabase site;
        CampaignRecord record;
        // The database is opened again after the command, so it reads the record as the command
        // left it. If it cannot be opened or the campaign is not found, the time and counts stay
        // empty.
        if (site.open(db) && CampaignStore(site.connection()).find(QStringLiteral("bench"), &record)) {
            figures.campaignSeconds = record.started.msecsTo(record.ended) / 1000.0;
            figures.counts = CampaignReport(record, CampaignStore(site.connection()).devices(record.id)).counts();
        }
        return figures;
    }

private:
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }

    // Runs parklink synchronously, echoes its stderr on a non-zero exit, and succeeds only on exit
    // code 0.
    static bool command(const QStringList &args)
    {
        QProcess process;
        process.start(program("cli/parklink"), args);
        process.waitForFinished(RUN_LIMIT_MS);
        if (process.exitCode() != 0)
            std::fprintf(stderr, "%s", process.readAllStandardError().constData());
        return process.exitCode() == 0;
    }

    // Each node is listed with the id of its station, so the simulator puts the same nodes behind
    // the same stations that fillSite records.
    QJsonObject simConfig(quint16 port) const
    {
        QJsonArray stationList;
        QJsonArray nodeList;
        for (int s = 0; s < stations; ++s) {
            stationList.append(QJsonObject{{QStringLiteral("id"), stationId(s)}});
            for (int n = 0; n < nodes; ++n)
                nodeList.append(QJsonObject{{QStringLiteral("id"), nodeId(s, n)}, {QStringLiteral("station"), stationId(s)}});
        }
        return {{QStringLiteral("stations"), stationList}, {QStringLiteral("nodes"), nodeList},
                {QStringLiteral("tcpConnect"), QStringLiteral("127.0.0.1:%1").arg(port)},
                {QStringLiteral("nodeHeartbeatMs"), 0}, {QStringLiteral("reportPeriodMs"), 0},
                {QStringLiteral("verbosity"), 0}, {QStringLiteral("seed"), 1}};
    }

    // If the database cannot be opened, nothing is recorded and the bench goes on regardless.
    void fillSite(const QString &path) const
    {
        SiteDatabase site;
        if (!site.open(path))
            return;
        for (int s = 0; s < stations; ++s) {
            for (int n = 0; n < nodes; ++n) {
                DeviceSighting sighting;
                sighting.kind = DEVICE_NODE;
                sighting.id = nodeId(s, n);
                sighting.station = stationId(s);
                sighting.time = QDateTime::currentDateTimeUtc();
                site.recordSighting(sighting);
            }
        }
    }

    int stations;
    int nodes;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Arguments go through toInt, so a non-numeric argument becomes 0 stations or nodes.
    const int stations = args.size() > 1 ? args.at(1).toInt() : 20;
    const int nodes = args.size() > 2 ? args.at(2).toInt() : 15;
    std::printf("node firmware campaign, %d stations x %d nodes, %d-byte image\n", stations, nodes, IMAGE_BYTES);
    SiteRun site(stations, nodes);
    // Side by side runs first, then one at a time, each on a fresh site built by run().
    for (bool parallel : {true, false}) {
        const Figures figures = site.run(parallel);
        std::printf("%-26s campaign %7.1f s  command %7.1f s  exit %d  %s\n",
                    parallel ? "stations side by side" : "one station at a time", figures.campaignSeconds,
                    figures.commandSeconds, figures.exitCode, qPrintable(figures.counts));
        // Flushed so that each result shows as soon as its run ends, since a run can take many
        // minutes.
        std::fflush(stdout);
    }
    return 0;
}
