#ifndef PARKLINK_SIM_SIMSTATION_H
#define PARKLINK_SIM_SIMSTATION_H

#include <QList>
#include <QPointer>
#include <QTimer>

#include "simdevice.h"

class SimNode;

// A base station: answers the register conversation, relays commands to
// its nodes and forwards their answers, keeps a node list, reports in to
// the host and checks the host's automatic answers.
class SimStation : public SimDevice
{
    Q_OBJECT
public:
    SimStation(SimBus *bus, const SimDeviceConfig &config);

    void begin() override;
    // A node this station relays for; it joins the node list.
    void attachNode(SimNode *node);
    // Passes a node's frame on to the host as forwarded data.
    void forward(const QByteArray &nodeFrame, SimLink *via);
    // Passes on what a node sends by itself (heartbeats, parking changes)
    // on the links this station reports on.
    void forwardReport(const QByteArray &nodeFrame);
    // A link on which this station reports has come up: it registers.
    void linkUp(SimLink *link);

protected:
    bool handle(const HostFrame &frame, SimLink *link) override;
    void written(int start, int length, SimLink *link) override;
    void refresh() override;
    void restart() override;

private:
    struct PendingAnswer {
        QPointer<SimLink> link;
        unsigned char code;
        unsigned char seq;
        qint64 deadline;
    };

    void relay(const HostFrame &frame, SimLink *link);
    void serveNodeList(SimLink *link);
    void nodeCommand(const QByteArray &command);
    void scanFrequencies();
    void report(unsigned char code, const QByteArray &data, SimLink *link);
    void reportAll();
    void checkAnswer(const HostFrame &frame, SimLink *link);
    void expireAnswers();

    QList<SimNode *> nodes;
    QList<QByteArray> records;
    int cursor = 0;
    QList<PendingAnswer> pending;
    QTimer reportTimer;
    QTimer answerTimer;
    QElapsedTimer clock;
};

#endif // PARKLINK_SIM_SIMSTATION_H
