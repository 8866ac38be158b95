#include <QtTest>

#include "connection/ktconnectionmanager.h"
#include "deathtest.h"

// Programming errors end the process in every build type, naming the
// broken expression and where it sits.
class TestAssert : public QObject
{
    Q_OBJECT
private slots:
    void fatalAssertionNamesExpressionFileAndLine();
};

void TestAssert::fatalAssertionNamesExpressionFileAndLine()
{
    const DeathResult result = runInChild([] {
        KTConnectionManager manager(nullptr);
        manager.getConn();
    });
    QVERIFY(result.died);
    const QRegularExpression line(QRegularExpression::escape(
        assertionText(QStringLiteral("conn != nullptr"), QStringLiteral("connection/ktconnectionmanager.cpp")))
        + QStringLiteral("\\d+"));
    QVERIFY2(line.match(result.stderrText).hasMatch(), qPrintable(result.stderrText));
}

QTEST_GUILESS_MAIN(TestAssert)
#include "tst_assert.moc"
