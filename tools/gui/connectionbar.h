#ifndef PARKLINK_GUI_CONNECTIONBAR_H
#define PARKLINK_GUI_CONNECTIONBAR_H

#include <QWidget>

#include "connectionchoice.h"

class KTComboBox;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;
class QSpinBox;
class QToolButton;

// Where the window talks to devices: the kind of connection, its settings,
// Connect/Disconnect and the state of the link, always in view.
class ConnectionBar : public QWidget
{
    Q_OBJECT
public:
    enum LinkState { Closed, Opening, Open, Lost };

    explicit ConnectionBar(QWidget *parent = nullptr);

    ConnectionChoice choice() const;
    void setChoice(const ConnectionChoice &choice);
    // A connection given at start: its kind and that kind's settings; the
    // fields of the other kinds keep what they had.
    void takeChoice(const ConnectionChoice &given);
    void load(const QSettings &settings);
    void save(QSettings &settings) const;

    void setLinkState(LinkState state, const QString &text);
    LinkState linkState() const { return state; }
    QString stateText() const;
    // The device of the running command has not answered for `seconds`
    // (0: it has, or nothing runs).
    void showSilence(int seconds);
    // A TCP server's stations, "1234 from 10.0.0.7:40112".
    void setStations(const QStringList &stations);
    QStringList stations() const { return stationList; }
    // Frames the traffic list had to leave out, and how late the newest
    // frame shown arrived at the window.
    void showBacklog(int droppedFrames, qint64 lateMs);
    QString backlogText() const;

    QPushButton *connectButton() const { return toggle; }
    QToolButton *stationsButton() const { return stationsShown; }
    QComboBox *kindBox() const { return kind; }
    QLineEdit *hostField() const { return host; }

signals:
    void connectRequested(const ConnectionChoice &choice);
    void disconnectRequested();
    // A field was changed, by hand or by a choice taken.
    void edited();

private:
    void showFieldsForKind();
    void toggleClicked();
    bool checkFields();
    void showLamp(const char *colour);
    void fillStationMenu();

    QComboBox *kind;
    KTComboBox *ports;
    QToolButton *refresh;
    QComboBox *baud;
    QComboBox *parity;
    QComboBox *dataBits;
    QComboBox *stopBits;
    QCheckBox *wired;
    QLineEdit *host;
    QSpinBox *port;
    QPushButton *toggle;
    QLabel *lamp;
    QLabel *status;
    QToolButton *stationsShown;
    QLabel *backlog;
    QString linkText;
    QStringList stationList;
    qint64 droppedFrames = 0;
    QList<QWidget *> serialWidgets;
    QList<QWidget *> hostWidgets;
    QList<QWidget *> portWidgets;
    LinkState state = Closed;
    int listenWait = 0;   // seconds a station has to dial in; 0: as long as connected
};

#endif // PARKLINK_GUI_CONNECTIONBAR_H
