#ifndef PARKLINK_TESTS_DEATHTEST_H
#define PARKLINK_TESTS_DEATHTEST_H

#include <QString>

#include <functional>

// What a call did when run in a child process: whether it ended abnormally
// (signal or non-zero exit) and everything it wrote to stderr.
struct DeathResult {
    bool died = false;
    QString stderrText;
};

// Runs `call` in a forked child so that a fatal assertion can be observed.
DeathResult runInChild(const std::function<void()> &call);

// The line a fatal assertion prints: expression and file relative to src/.
QString assertionText(const QString &expression, const QString &file);

// Checks that a call run with runInChild died on the named assertion, and
// shows what the child printed when it did not.
#define QVERIFY_DIED_AT(result, expression, file)                                                   \
    QVERIFY2((result).died && (result).stderrText.contains(assertionText((expression), (file))),   \
             qPrintable((result).stderrText))

#endif // PARKLINK_TESTS_DEATHTEST_H
