// Writes the seed inputs listed in seeds.txt as one file each, under
// <output>/<target>/, the layout libFuzzer reads corpora from.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: makeseeds SEEDS_FILE OUTPUT_DIR\n");
        return 2;
    }
    QFile list(QString::fromLocal8Bit(argv[1]));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "makeseeds: cannot read %s\n", argv[1]);
        return 1;
    }
    QDir output(QString::fromLocal8Bit(argv[2]));
    // Seeds dropped from the list must not linger.
    output.removeRecursively();
    output.mkpath(QStringLiteral("."));
    int count = 0;
    QTextStream lines(&list);
    while (!lines.atEnd()) {
        const QString line = lines.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QString target = line.section(QLatin1Char(' '), 0, 0);
        const QByteArray bytes = QByteArray::fromHex(line.section(QLatin1Char(' '), 1).toLatin1());
        output.mkpath(target);
        QFile seed(output.filePath(QStringLiteral("%1/seed-%2").arg(target).arg(++count, 3, 10, QLatin1Char('0'))));
        if (!seed.open(QIODevice::WriteOnly) || seed.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "makeseeds: cannot write %s\n", qPrintable(seed.fileName()));
            return 1;
        }
    }
    return 0;
}
