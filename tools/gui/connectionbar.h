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
    void load(const QSettings &settings);
    void save(QSettings &settings) const;

    void setLinkState(LinkState state, const QString &text);
    LinkState linkState() const { return state; }
    QString stateText() const;

    QPushButton *connectButton() const { return toggle; }
    QComboBox *kindBox() const { return kind; }
    QLineEdit *hostField() const { return host; }

signals:
    void connectRequested(const ConnectionChoice &choice);
    void disconnectRequested();

private:
    void showFieldsForKind();
    void toggleClicked();
    bool checkFields();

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
    QList<QWidget *> serialWidgets;
    QList<QWidget *> hostWidgets;
    QList<QWidget *> portWidgets;
    LinkState state = Closed;
};

#endif // PARKLINK_GUI_CONNECTIONBAR_H
