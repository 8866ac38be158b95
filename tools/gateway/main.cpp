#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdio>

#include <sysexits.h>

#include "gateway.h"
#include "gatewaysettings.h"
#include "signalwatcher.h"

namespace {
Q_LOGGING_CATEGORY(lcMain, "parklink.gateway.main", QtInfoMsg)
} // namespace

int main(int argc, char *argv[])
{
    // Without TZ, the C library looks at /etc/localtime again (a stat of
    // the file) at every local-time conversion, and every station's time
    // request and heartbeat needs some: under a thousand stations that was
    // a third of the gateway's time. The zone is read once instead; a
    // changed system zone takes a restart, as it does for most services.
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("parklink-gateway"));
    // One line per event, with its time and category, for a journal or a file.
    qSetMessagePattern(QStringLiteral("%{time yyyy-MM-ddThh:mm:ss.zzz} %{if-warning}warning %{endif}"
                                      "%{if-critical}error %{endif}%{category}: %{message}"));
    GatewaySettings settings;
    QString error;
    if (!settings.parse(app.arguments().mid(1), &error)) {
        std::fprintf(stderr, "parklink-gateway: %s\n", qPrintable(error));
        return EX_USAGE;
    }
    if (settings.help) {
        std::fputs(qPrintable(GatewaySettings::helpText()), stdout);
        return 0;
    }
    if (settings.version) {
        std::fputs("parklink-gateway " PARKLINK_VERSION "\n", stdout);
        return 0;
    }
    Gateway gateway(settings);
    if (!gateway.start(&error)) {
        std::fprintf(stderr, "parklink-gateway: %s\n", qPrintable(error));
        return EX_UNAVAILABLE;
    }
    // A service manager restarts a gateway that can take no more stations;
    // one the broker refused says why, for the person who must fix it.
    QObject::connect(&gateway, &Gateway::failed, &app, [&gateway](const QString &reason) {
        std::fprintf(stderr, "parklink-gateway: %s\n", qPrintable(reason));
        gateway.stop();
        QCoreApplication::exit(EX_UNAVAILABLE);
    });
    SignalWatcher watcher;
    QObject::connect(&watcher, &SignalWatcher::interrupted, &app, [&gateway] {
        qCInfo(lcMain) << "stopping";
        gateway.stop();
        QCoreApplication::quit();
    });
    return app.exec();
}
