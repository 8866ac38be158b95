/*
 * Checks the serial-port picker, a KTComboBox, together with the SerialPortNames scanner it
 * creates as a child. sortByNumber calls the static sort directly. refreshKeepsChoice first waits
 * for the combo's own scan to finish, then empties the list. After that it feeds one or two lists
 * through refreshCOM and checks three things: the current text, the items, and whether
 * currentIndexChanged fired. destroyDuringScan deletes fresh combos while their scan may still be
 * running.
 */
#include <QtTest>

#include "widgets/ktcombobox.h"

// Qt's offscreen platform never frees the screen it creates at start-up.
// Whole allocation stacks let that one leak be told apart from ours.
extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" const char *__lsan_default_suppressions()
{
    // Each suppression is one newline-terminated line, and it matches any leak with a frame of
    // this library in its stack.
    return "leak:libqoffscreen.so\n";
}

// The serial-port picker: ordering of the scanned names and how a new scan
// result meets the current list and choice.
class TestComboBox : public QObject
{
    Q_OBJECT
private slots:
    void sortByNumber_data();
    void sortByNumber();
    void refreshKeepsChoice_data();
    void refreshKeepsChoice();
    void destroyDuringScan();
};

void TestComboBox::sortByNumber_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("sorted");

    QTest::newRow("numeric, not alphabetic") << QStringList {"COM10", "COM3", "COM1"}
                                             << QStringList {"COM1", "COM3", "COM10"};
    // "COMX" has no digits, so it takes the number 0 and sorts ahead of COM2.
    QTest::newRow("no number counts as 0") << QStringList {"COM2", "COM10", "COMX"}
                                           << QStringList {"COMX", "COM2", "COM10"};
    QTest::newRow("none") << QStringList() << QStringList();
}

void TestComboBox::sortByNumber()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, sorted);
    QCOMPARE(SerialPortNames::sortByNumber(names), sorted);
}

void TestComboBox::refreshKeepsChoice_data()
{
    QTest::addColumn<QString>("defaultPort");
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QString>("selected");
    // true when the second refresh must not emit currentIndexChanged at all.
    QTest::addColumn<bool>("untouched");

    const QStringList two {"COM1", "COM3"};
    // With an empty second list only one refresh runs, so the row checks which entry the first
    // fill selects.
    QTest::newRow("default port on first fill")
        << "COM5" << QStringList {"COM1", "COM5", "COM7"} << QString() << QStringList() << "COM5" << false;
    QTest::newRow("default port absent") << "COM9" << two << QString() << QStringList() << "COM1" << false;
    QTest::newRow("choice kept in a new list")
        << "COM1" << two << "COM3" << QStringList {"COM1", "COM3", "COM4"} << "COM3" << false;
    QTest::newRow("choice gone: first item")
        << QString() << two << "COM3" << QStringList {"COM1", "COM4"} << "COM1" << false;
    // The same two names arrive again after COM3 was chosen, so no index change is expected.
    QTest::newRow("identical list changes nothing") << "COM1" << two << "COM3" << two << "COM3" << true;
}

void TestComboBox::refreshKeepsChoice()
{
    QFETCH(QString, defaultPort);
    QFETCH(QStringList, first);
    QFETCH(QString, choice);
    QFETCH(QStringList, second);
    QFETCH(QString, selected);
    QFETCH(bool, untouched);

    KTComboBox combo;
    // Let the machine's own scan land first, then start from an empty list.
    auto *scan = combo.findChild<SerialPortNames *>();
    QVERIFY(scan != nullptr);
    QTRY_VERIFY(scan->isFinished());
    // Delivers anything the finished scan still has queued, so it cannot refill the combo after it
    // has been emptied below.
    QCoreApplication::processEvents();
    combo.refreshCOM(QStringList());
    QCOMPARE(combo.count(), 0);

    combo.setDefaultPort(defaultPort);
    combo.refreshCOM(first);
    if (!choice.isEmpty())
        combo.setCurrentText(choice);
    // Created after the first fill and the manual choice, so only index changes caused by the
    // second refresh are counted.
    QSignalSpy changes(&combo, qOverload<int>(&QComboBox::currentIndexChanged));
    if (!second.isEmpty())
        combo.refreshCOM(second);

    QCOMPARE(combo.currentText(), selected);
    // With no second list nothing ran after the spy was made, so no signal is expected in that
    // case either.
    QCOMPARE(changes.isEmpty(), untouched || second.isEmpty());
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items << combo.itemText(i);
    QCOMPARE(items, second.isEmpty() ? first : second);
}

void TestComboBox::destroyDuringScan()
{
    // Odd iterations open the popup before deleting, so teardown is tried both with and without it
    // while a scan may be pending.
    for (int i = 0; i < 20; ++i) {
        auto *combo = new KTComboBox;
        if (i % 2 == 1)
            combo->showPopup();
        delete combo;
    }
}

// QTEST_MAIN creates a full application object, which KTComboBox needs as a widget.
QTEST_MAIN(TestComboBox)
#include "tst_combobox.moc"
