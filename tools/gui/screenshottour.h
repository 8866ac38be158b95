#ifndef PARKLINK_GUI_SCREENSHOTTOUR_H
#define PARKLINK_GUI_SCREENSHOTTOUR_H

#include <QDir>
#include <QList>
#include <QObject>
#include <QSize>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

class MainWindow;

// Walks the window through its main views against the built-in simulator
// and saves a picture of each: for the README, and for a person to look
// at the window as a technician sees it.
class ScreenshotTour : public QObject
{
    Q_OBJECT
public:
    ScreenshotTour(MainWindow *window, const QString &directory, QObject *parent = nullptr);

    void begin();

signals:
    // 0 when every picture was saved.
    void finished(int status);

private:
    struct Step {
        QString picture;             // file name without .png; empty: no picture
        std::function<void()> act;   // starts what the picture shows
        bool waitsForCommand;        // the picture is taken once the command has ended
    };

    void next();
    void snap(const QString &picture);
    void fail(const QString &why);
    QList<Step> steps();
    QList<Step> laptopSteps(const QSize &screen);
    QString firmwareImage();
    void showSampleSite();

    MainWindow *window;
    QDir directory;
    QTemporaryDir scratch;
    QList<Step> plan;
    int index = -1;
    bool waiting = false;
    bool snappedUpgrade = false;
    QTimer watchdog;
};

#endif // PARKLINK_GUI_SCREENSHOTTOUR_H
