/*
 * Drives a SiteSurvey as an Activity. The constructor wires the survey's signals so that notices
 * become info lines, each station start is recorded and announced, each finished task is printed,
 * and the survey's end produces the summary. The session owns both the database and the survey,
 * and the survey holds a raw pointer to the database. Because of that, site must stay declared
 * before survey so that it is built first. end reads the database afresh, reports problems and
 * stations or ports left out, and emits finished with one exit code.
 */
#include "surveysession.h"

#include <QJsonArray>

#include "exitcodes.h"
#include "output.h"
#include "sitedatabase.h"
#include "sitesurvey.h"

SurveySession::SurveySession(Output *out, std::unique_ptr<SiteDatabase> site, const ConnectionChoice &connection,
                             const QStringList &stations, const SiteProblems::Limits &limits, QObject *parent)
    : Activity(parent),
      out(out),
      site(std::move(site)),
      survey(std::make_unique<SiteSurvey>(this->site.get(), connection, stations)),
      limits(limits)
{
    connect(survey.get(), &SiteSurvey::notice, this, [out](const QString &text) { out->info(text); });
    connect(survey.get(), &SiteSurvey::stationStarted, this, [this](const QString &station) {
        // Stations are counted when they start, not when they complete, so a station cut off
        // midway still counts as surveyed.
        stationsSeen << station;
        this->out->info(QStringLiteral("surveying station %1").arg(station));
    });
    connect(survey.get(), &SiteSurvey::taskFinished, this, &SurveySession::taskFinished);
    connect(survey.get(), &SiteSurvey::finished, this, &SurveySession::end);
}

SurveySession::~SurveySession() = default;

void SurveySession::start()
{
    survey->start();
}

void SurveySession::interrupt()
{
    survey->cancel();
}

void SurveySession::connectionLost(const QString &reason)
{
    out->error(reason);
    // Recorded so that end reports Unavailable rather than Cancelled or TimedOut.
    lost = true;
    survey->connectionLost(reason);
}

void SurveySession::taskFinished(const TaskResult &result)
{
    if (out->json()) {
        out->object(result.toJson());
        return;
    }
    out->result(QStringLiteral("%1 %2 %3: %4")
                    .arg(SiteDatabase::kindName(result.kind), result.deviceId, result.command,
                         result.shownStateWords()));
}

void SurveySession::end(bool cancelled)
{
    const QList<SiteDevice> devices = site->devices();
    // Problems are judged from the whole database at the time the survey ends, not only from this
    // run.
    const QStringList problems = SiteProblems(devices, limits, QDateTime::currentDateTimeUtc()).summary();
    const QStringList missing = survey->missingStations();
    const QStringList unreached = survey->portsWithoutStation();
    QStringList lines = problems;
    if (!missing.isEmpty())
        lines.prepend(QStringLiteral("listed stations not surveyed (%1): %2").arg(missing.size()).arg(missing.join(QStringLiteral(", "))));
    if (!unreached.isEmpty())
        lines.prepend(QStringLiteral("ports without a station (%1): %2").arg(unreached.size()).arg(unreached.join(QStringLiteral("; "))));
    if (out->json()) {
        out->object({{QStringLiteral("command"), QStringLiteral("site survey")},
                     {QStringLiteral("database"), site->fileName()},
                     {QStringLiteral("stations"), QJsonArray::fromStringList(stationsSeen)},
                     {QStringLiteral("missingStations"), QJsonArray::fromStringList(missing)},
                     {QStringLiteral("portsWithoutStation"), QJsonArray::fromStringList(unreached)},
                     {QStringLiteral("devices"), devices.size()},
                     {QStringLiteral("failedTasks"), survey->failedTasks()},
                     {QStringLiteral("problems"), QJsonArray::fromStringList(problems)}});
    } else {
        out->result(QStringLiteral("-- stations surveyed: %1, failed tasks: %2; devices in %3: %4")
                        .arg(stationsSeen.size())
                        .arg(survey->failedTasks())
                        .arg(site->fileName())
                        .arg(devices.size()));
        // All lines go out as one result, so -q still shows them.
        out->result(lines.isEmpty() ? QStringLiteral("no problems found") : lines.join(QLatin1Char('\n')));
    }
    if (!survey->storeError().isEmpty())
        out->error(QStringLiteral("cannot write to %1: %2").arg(site->fileName(), survey->storeError()));

    // Precedence: a store error, then a lost link, then cancellation, then incomplete work. A
    // cancelled survey that also lost the link therefore exits Unavailable, and a survey that
    // reached no station at all exits TimedOut.
    int code = ExitCode::Done;
    if (!survey->storeError().isEmpty())
        code = ExitCode::OutputFailed;
    else if (lost)
        code = ExitCode::Unavailable;
    else if (cancelled)
        code = ExitCode::Cancelled;
    else if (survey->failedTasks() > 0 || !missing.isEmpty() || !unreached.isEmpty() || stationsSeen.isEmpty())
        code = ExitCode::TimedOut;
    emit finished(code);
}
