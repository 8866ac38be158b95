#include "language.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QTranslator>

#include "core/common/qtcompat.h"

namespace {

const QString SETTING = QStringLiteral("window/language");
const QString DIRECTORY = QStringLiteral(":/translations");
const QString PREFIX = QStringLiteral("parklink_");

} // namespace

// The compiled translations sit in the window's static library, whose
// resources a program must register itself.
static void loadResources()
{
    Q_INIT_RESOURCE(translations);
}

QList<Language::Choice> Language::choices()
{
    return {{QString(), QCoreApplication::translate("Language", "System language")},
            {QStringLiteral("en"), QStringLiteral("English")},
            {QStringLiteral("zh_CN"), QStringLiteral("中文")}};
}

QString Language::chosen()
{
    return QSettings().value(SETTING).toString();
}

void Language::choose(const QString &code)
{
    QSettings settings;
    if (code.isEmpty())
        settings.remove(SETTING);
    else
        settings.setValue(SETTING, code);
}

QString Language::translationFor(const QLocale &locale)
{
    loadResources();
    QTranslator probe;
    if (!probe.load(locale, QStringLiteral("parklink"), QStringLiteral("_"), DIRECTORY))
        return QString();
    return QFileInfo(probe.filePath()).baseName().mid(PREFIX.size());
}

bool Language::install(const QLocale &system)
{
    const QString saved = chosen();
    return speak(translationFor(saved.isEmpty() ? system : QLocale(saved)));
}

bool Language::installFor(const QString &code)
{
    return speak(translationFor(QLocale(code)));
}

// `code` is a shipped translation's, or empty for English.
bool Language::speak(const QString &code)
{
    if (code.isEmpty())
        return false;
    if (!installTranslation(PREFIX + code, DIRECTORY))
        return false;
    // Qt's own buttons and dialogs (Yes, Cancel, the file dialog) in the
    // same language, where the system has Qt's translations.
    installTranslation(QStringLiteral("qtbase_") + code, QtCompat::qtTranslationsPath());
    return true;
}

bool Language::installTranslation(const QString &name, const QString &directory)
{
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(name, directory)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}
