// The guard in front of actions that the account rights restrict.

#include "foundation/ActionRights.h"
#include "foundation/LoginValues.h"
#include "support/ModalAnswerer.h"

#include <QMessageBox>
#include <QtTest>

// Sets the global role and rights bits from a table row, calls guardRights() with two rights and
// checks both its verdict and the box it shows. Only the rows of role 2 turn on the bits, and both
// are needed there; role 0 is refused even with 0x3ff, while roles 1 and 3 pass with 0.
class tst_actionrights : public QObject
{
    Q_OBJECT

private slots:
    void rightsGuard_data();
    void rightsGuard();
};

void tst_actionrights::rightsGuard_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("rightBits");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QString>("notice");   // empty: no box

    QTest::newRow("role 0") << 0 << 0x3ff << false << "您的账号无权限执行此操作!";
    QTest::newRow("role 1") << 1 << 0 << true << "";
    QTest::newRow("role 2 with both bits") << 2 << (rights::AddChannel | rights::UploadVersion) << true << "";
    QTest::newRow("role 2 without the first") << 2 << rights::UploadVersion << false << "您的账号没有权限进行此项操作!";
    QTest::newRow("role 2 without the second") << 2 << rights::AddChannel << false << "您的账号没有权限进行此项操作!";
    QTest::newRow("role 3") << 3 << 0 << true << "";
}

void tst_actionrights::rightsGuard()
{
    QFETCH(int, role);
    QFETCH(int, rightBits);
    QFETCH(bool, allowed);
    QFETCH(QString, notice);
    g_userRole = role;
    g_userRights = rightBits;
    ModalAnswerer answer;
    // The press is lined up before the call, since a modal box would otherwise keep guardRights()
    // from returning. A row without a notice expects no box.
    if (!notice.isEmpty())
        answer.press(QMessageBox::Ok);
    QCOMPARE(guardRights({rights::AddChannel, rights::UploadVersion}), allowed);
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.answeredCount(), notice.isEmpty() ? 0 : 1);
    if (!notice.isEmpty()) {
        QCOMPARE(answer.title(), QStringLiteral("提示"));
        QVERIFY(answer.text().contains(notice));
    }
}

// A message box needs a QApplication, so the guiless main would not do.
QTEST_MAIN(tst_actionrights)
#include "tst_actionrights.moc"
