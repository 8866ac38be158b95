#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>

#include "argcheck.h"
#include "embeddedsimulator.h"
#include "exitcodes.h"
#include "language.h"
#include "mainwindow.h"
#include "screenshottour.h"
#include "startoptions.h"

namespace {

void print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("parklink"));
    QApplication::setApplicationName(QStringLiteral("parklink-gui"));
    QApplication::setApplicationVersion(QStringLiteral(PARKLINK_VERSION));
    EmbeddedSimulator::install();

    StartOptions options;
    try {
        options = StartOptions::parse(QApplication::arguments().mid(1));
    } catch (const UsageError &error) {
        print(stderr, QStringLiteral("parklink-gui: %1\n").arg(error.text));
        return ExitCode::Usage;
    }
    if (options.help) {
        print(stdout, StartOptions::helpText());
        return ExitCode::Done;
    }
    if (options.version) {
        print(stdout, QStringLiteral("parklink-gui " PARKLINK_VERSION "\n"));
        return ExitCode::Done;
    }

    // The tour neither reads nor overwrites the person's own settings.
    QTemporaryDir tourSettings;
    const bool tour = !options.screenshotDirectory.isEmpty();
    if (tour)
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, tourSettings.path());

    if (options.language.isEmpty())
        Language::install();
    else
        Language::installFor(options.language);
    MainWindow window;
    if (tour) {
        auto *screenshots = new ScreenshotTour(&window, options.screenshotDirectory, &app);
        QObject::connect(screenshots, &ScreenshotTour::finished, &app, &QApplication::exit);
        window.start(true);
        window.show();
        screenshots->begin();
        return QApplication::exec();
    }
    if (options.connection.explicitChoice)
        window.start(options.connection);
    else
        window.start(false);
    window.show();
    return QApplication::exec();
}
