#ifndef PARKLINK_CLI_OUTPUT_H
#define PARKLINK_CLI_OUTPUT_H

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// Where everything parklink prints goes: results and the library's texts on
// standard output (JSON lines with --json), errors on standard error as one
// line each. Every line is flushed at once, so a reader of a pipe sees the
// progress as it happens.
class Output
{
public:
    struct Mode {
        bool json = false;
        bool verbose = false;
        bool quiet = false;
    };

    explicit Output(const Mode &mode);

    bool json() const { return mode.json; }
    bool verbose() const { return mode.verbose; }
    bool quiet() const { return mode.quiet; }
    // Standard output is a terminal that is not dumb: progress bars and
    // colours.
    bool terminal() const { return isTerminal; }

    // A result: printed in every text mode.
    void result(const QString &text);
    // A running commentary line: text mode without -q only.
    void info(const QString &text);
    void error(const QString &text);
    // Something the person must not overlook, on standard error in every
    // mode, so that standard output stays as it is.
    void warning(const QString &text);
    void object(const QJsonObject &object);
    // "操作取消" for a command cancelled before any task of it ended: a
    // line of text, or its JSON object.
    void cancelled(const QString &command);
    // A progress line that replaces the previous one on a terminal.
    void progress(const QString &text);
    void endProgress();

    // A raw traffic line for -v: time, direction and hex. With
    // `hideData` only the frame header is shown.
    static QString trafficLine(bool sent, const QByteArray &bytes, bool hideData);
    static QJsonObject trafficObject(bool sent, const QByteArray &bytes, bool hideData);

    // Why standard output could not take everything written to it (a full
    // disk, a closed file), or an empty text.
    QString outputFailure() const { return failure; }

private:
    // Text in the locale's character set.
    void write(FILE *stream, const QString &text);
    void write(FILE *stream, const QByteArray &bytes);

    Mode mode;
    bool isTerminal;
    bool progressShown = false;
    QString failure;
};

#endif // PARKLINK_CLI_OUTPUT_H
