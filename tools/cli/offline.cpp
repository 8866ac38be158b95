/*
 * Runs the commands that need no device connection: decoding frames from hex arguments or from a
 * capture file, listing the serial ports the user may open, and printing help. Each writes through
 * Output as text or as JSON lines, tagging every JSON object with its command name. Bad input is
 * reported by throwing UsageError, which the caller turns into the usage exit status.
 */
#include "offline.h"

#include <QEventLoop>
#include <QJsonArray>

#include <algorithm>
#include <iterator>

#include "argcheck.h"
#include "capturedecoder.h"
#include "capturereader.h"
#include "commandline.h"
#include "commands.h"
#include "exitcodes.h"
#include "framereader.h"
#include "monitor.h"
#include "output.h"
#include "widgets/ktcombobox.h"

namespace {

int decodeCapture(const QString &path, Output &out)
{
    CaptureReader capture;
    if (!capture.read(path))
        throw UsageError{QStringLiteral("cannot read the capture %1: %2").arg(path, capture.errorString())};
    CaptureDecoder decoder;
    for (const CapturedFrame &packet : capture.frames()) {
        if (out.json()) {
            QJsonObject object = decoder.toJson(packet);
            object.insert(QStringLiteral("command"), QStringLiteral("decode"));
            out.object(object);
        } else {
            // Frame times go through the monitor's own formatter in local time, so decoded
            // captures read like live monitor lines.
            out.result(Monitor::timeOfDay(packet.passage.time) + QLatin1Char(' ') + decoder.render(packet, out.verbose()));
        }
    }
    // A read that returned true can still carry an error text; it is shown as a warning after the
    // frames that were read.
    if (!capture.errorString().isEmpty())
        out.warning(capture.errorString());
    if (capture.skipped() > 0)
        out.info(QStringLiteral("(%1 packets or lines that hold no parklink frame left out)").arg(capture.skipped()));
    return ExitCode::Done;
}

} // namespace

int runDecode(const Invocation &invocation, Output &out)
{
    const bool fromFile = invocation.options.contains(QStringLiteral("--file"));
    // Exactly one source is allowed: giving --file together with hex, or giving neither, makes
    // both sides equal and throws.
    if (fromFile != invocation.args.isEmpty())
        throw UsageError{QStringLiteral("decode takes either HEX... or --file CAPTURE (see parklink decode --help)")};
    if (fromFile)
        return decodeCapture(invocation.options.value(QStringLiteral("--file")), out);
    const QByteArray bytes = parseHex(invocation.args, QStringLiteral("HEX"));
    FrameReader reader;
    int stray = 0;
    const QList<ReadFrame> frames = reader.find(bytes, &stray);
    if (frames.isEmpty()) {
        // When no frame is found, a non-zero XOR over all the bytes points at a bad check byte; a
        // value of 0x5, for instance, is shown as "05".
        const unsigned char error = reader.checkByteError(bytes);
        if (error != 0) {
            throw UsageError{QStringLiteral("no complete frame in the %1 bytes given: the check byte is wrong "
                                            "(the bytes XOR to %2, not 00)")
                                 .arg(bytes.size())
                                 .arg(QString::number(error, 16).rightJustified(2, QLatin1Char('0')).toUpper())};
        }
        throw UsageError{QStringLiteral("no complete frame in the %1 bytes given").arg(bytes.size())};
    }
    for (const ReadFrame &read : frames) {
        if (out.json()) {
            QJsonObject object = reader.toJson(read);
            object.insert(QStringLiteral("command"), QStringLiteral("decode"));
            out.object(object);
        } else {
            // Hex decoding always renders in the verbose form, whatever -v says.
            out.result(reader.render(read, true) + QLatin1Char('\n'));
        }
    }
    if (stray > 0)
        out.info(QStringLiteral("(%1 of the %2 bytes belong to no frame)").arg(stray).arg(bytes.size()));
    return ExitCode::Done;
}

int runPorts(Output &out)
{
    SerialPortNames scanner;
    QStringList names;
    QEventLoop loop;
    // A port the user may not open is not free for them.
    QObject::connect(&scanner, &SerialPortNames::sendNames, &loop, [&names](const QStringList &found) {
        std::copy_if(found.cbegin(), found.cend(), std::back_inserter(names), mayOpenSerialPort);
    });
    // The scanner runs as a thread and reports names through a signal, appending them across
    // reports. The local loop runs until the thread finishes, and wait makes sure the thread has
    // fully stopped before the scanner is destroyed.
    QObject::connect(&scanner, &QThread::finished, &loop, &QEventLoop::quit);
    scanner.start();
    loop.exec();
    scanner.wait();
    if (out.json()) {
        out.object({{QStringLiteral("command"), QStringLiteral("ports")},
                    {QStringLiteral("ports"), QJsonArray::fromStringList(names)}});
    } else if (names.isEmpty()) {
        out.info(QStringLiteral("no free serial port"));
    } else {
        for (const QString &name : names)
            out.result(name);
    }
    return ExitCode::Done;
}

int runHelp(const Invocation &invocation, Output &out)
{
    if (invocation.args.isEmpty()) {
        out.result(globalHelp().trimmed());
        return ExitCode::Done;
    }
    const CommandSpec *command = findCommand(invocation.args.first());
    if (command == nullptr)
        throw UsageError{QStringLiteral("unknown command \"%1\" (see parklink --help)").arg(invocation.args.first())};
    out.result(commandHelp(*command).trimmed());
    return ExitCode::Done;
}
