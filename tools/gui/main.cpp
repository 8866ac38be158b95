#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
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

// Qt's own options (-platform, -style, ...) are the single-dash words but
// -h; the application takes them out of the line before it is read.
bool hasQtOptions(const QStringList &words)
{
    return std::any_of(words.cbegin(), words.cend(), [](const QString &word) {
        return word.startsWith(QLatin1Char('-')) && !word.startsWith(QLatin1String("--")) && word != QLatin1String("-h");
    });
}

// Reads the window's options into `options`. Help, the version and a wrong
// option are answered here: their exit status, or -1 to go on.
int readOptions(const QStringList &words, StartOptions *options)
{
    try {
        *options = StartOptions::parse(words);
    } catch (const UsageError &error) {
        print(stderr, QStringLiteral("parklink-gui: %1\n").arg(error.text));
        return ExitCode::Usage;
    }
    if (options->help) {
        print(stdout, StartOptions::helpText());
        return ExitCode::Done;
    }
    if (options->version) {
        print(stdout, QStringLiteral("parklink-gui " PARKLINK_VERSION "\n"));
        return ExitCode::Done;
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    // Without Qt's options the line is read before the application starts,
    // so that help, the version and a wrong option need no display.
    const bool qtOptions = hasQtOptions(words);
    StartOptions options;
    if (!qtOptions) {
        const int answered = readOptions(words, &options);
        if (answered >= 0)
            return answered;
    }

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("parklink"));
    QApplication::setApplicationName(QStringLiteral("parklink-gui"));
    QApplication::setApplicationVersion(QStringLiteral(PARKLINK_VERSION));
    EmbeddedSimulator::install();
    if (qtOptions) {
        const int answered = readOptions(QApplication::arguments().mid(1), &options);
        if (answered >= 0)
            return answered;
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
