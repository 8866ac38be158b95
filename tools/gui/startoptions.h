#ifndef PARKLINK_GUI_STARTOPTIONS_H
#define PARKLINK_GUI_STARTOPTIONS_H

#include <QString>
#include <QStringList>

#include "connectionchoice.h"

// How the window was asked to start on its command line: the connection,
// with the very options and checks of parklink, so that a launcher or a
// script opens it on the right port; the language; the screenshot tour.
struct StartOptions {
    ConnectionChoice connection;   // explicitChoice when an option chose it
    QString language;              // "en", "zh_CN"; empty: the saved or the system's
    QString screenshotDirectory;   // the tour's, empty without --screenshots
    bool help = false;
    bool version = false;

    // Reads the words after the program's name (Qt's own options taken
    // out). Throws UsageError.
    static StartOptions parse(const QStringList &arguments);
    static QString helpText();
};

#endif // PARKLINK_GUI_STARTOPTIONS_H
