#include "language.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QTranslator>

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
    const QString code = translationFor(saved.isEmpty() ? system : QLocale(saved));
    if (code.isEmpty())
        return false;
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(PREFIX + code, DIRECTORY)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}
