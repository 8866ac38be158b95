#ifndef PARKLINK_CLI_DEMO_H
#define PARKLINK_CLI_DEMO_H

#include <QStringList>
#include <QTemporaryDir>

#include "activity.h"

class Output;
class TaskSession;

// A short guided session against the built-in simulator: each step shows
// the command line that does the same and then its result.
class Demo : public Activity
{
    Q_OBJECT
public:
    explicit Demo(Output *out, QObject *parent = nullptr);

    void start() override;
    void interrupt() override;
    void connectionLost(const QString &reason) override;

private:
    struct Step {
        QString title;
        QStringList arguments;
    };

    QList<Step> steps() const;
    void runStep();
    void stepFinished(int exitCode);

    Output *out;
    QTemporaryDir workDir;
    QString imagePath;
    QList<Step> plan;
    int index = -1;
    TaskSession *session = nullptr;
};

#endif // PARKLINK_CLI_DEMO_H
