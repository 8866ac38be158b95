#include <QApplication>
#include <QCommandLineParser>
#include <QSettings>
#include <QTemporaryDir>

#include "embeddedsimulator.h"
#include "language.h"
#include "mainwindow.h"
#include "screenshottour.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("parklink"));
    QApplication::setApplicationName(QStringLiteral("parklink-gui"));
    QApplication::setApplicationVersion(QStringLiteral(PARKLINK_VERSION));
    EmbeddedSimulator::install();

    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral(
        "The parklink desktop field tool. Without options it opens on the last connection, and on the built-in "
        "simulator, connected, the first time."));
    options.addHelpOption();
    options.addVersionOption();
    const QCommandLineOption simulator(QStringLiteral("sim"), QStringLiteral("Start on the built-in simulator."));
    const QCommandLineOption screenshots(QStringLiteral("screenshots"),
                                         QStringLiteral("Walk through the main views on the built-in simulator, "
                                                        "save a PNG of each into DIR, then quit."),
                                         QStringLiteral("DIR"));
    options.addOption(simulator);
    options.addOption(screenshots);
    options.process(app);

    // The tour neither reads nor overwrites the person's own settings.
    QTemporaryDir tourSettings;
    if (options.isSet(screenshots))
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, tourSettings.path());

    Language::install();
    MainWindow window;
    if (options.isSet(screenshots)) {
        auto *tour = new ScreenshotTour(&window, options.value(screenshots), &app);
        QObject::connect(tour, &ScreenshotTour::finished, &app, &QApplication::exit);
        window.start(true);
        window.show();
        tour->begin();
        return QApplication::exec();
    }
    window.start(options.isSet(simulator));
    window.show();
    return QApplication::exec();
}
