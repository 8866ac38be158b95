#ifndef PARKLINK_GUI_LANGUAGE_H
#define PARKLINK_GUI_LANGUAGE_H

#include <QList>
#include <QLocale>
#include <QString>

// The language the window speaks: the one chosen in its menu, else the
// system's when a translation for it ships, else English (the texts of the
// source). The choice takes effect when the window is next opened.
class Language
{
public:
    struct Choice {
        QString code;   // "en", "zh_CN"; empty: the system's language
        QString name;   // in its own language: "English", "中文"
    };

    // What the menu offers, the system's language first.
    static QList<Choice> choices();
    // The saved choice; empty for the system's language.
    static QString chosen();
    static void choose(const QString &code);
    // Installs the translation for the saved choice, or for `system` when
    // there is none; false when the window stays in English.
    static bool install(const QLocale &system = QLocale::system());
    // Installs the translation for `code` ("en", "zh_CN") for this run
    // only, whatever was saved; false when the window stays in English.
    static bool installFor(const QString &code);
    // The shipped translation's code for a locale; empty when the window
    // speaks English there.
    static QString translationFor(const QLocale &locale);

private:
    static bool speak(const QString &code);
    static bool installTranslation(const QString &name, const QString &directory);
};

#endif // PARKLINK_GUI_LANGUAGE_H
