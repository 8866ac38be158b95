#include <parklink/widgets/ktcombobox.h>

#include <QApplication>

#include <cstdio>

// Qt's offscreen platform never frees the screen it creates at start-up;
// under the sanitizers that one leak is not ours.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n";
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Destroying the picker waits for the scan its constructor started.
    KTComboBox picker;
    picker.setDefaultPort(QStringLiteral("COM5"));
    picker.refreshCOM({QStringLiteral("COM1"), QStringLiteral("COM5")});
    if (picker.currentText() != QLatin1String("COM5")) {
        std::puts("the picker did not select its default port");
        return 1;
    }
    const QStringList sorted = SerialPortNames::sortByNumber({QStringLiteral("COM10"), QStringLiteral("COM2")});
    if (sorted != QStringList{QStringLiteral("COM2"), QStringLiteral("COM10")}) {
        std::puts("sortByNumber did not sort by number");
        return 1;
    }
    std::puts("widgets consumer ok");
    return 0;
}
