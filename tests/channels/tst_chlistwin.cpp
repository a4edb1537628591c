// The channel list page as the main window uses it: its buttons follow the
// login values, its reload fills the table and never runs twice at once, and
// its buttons are guarded by the account rights.

#include "batch/BatchEdit.h"
#include "channels/ChListWin.h"
#include "foundation/LoginValues.h"
#include "support/DevService.h"
#include "support/ModalAnswerer.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"

#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

QStringList buttonTexts(ChListWin& page)
{
    QStringList texts;
    for (QPushButton* button : page.findChildren<QPushButton*>())
        texts.append(button->text());
    return texts;
}

} // namespace

class tst_chlistwin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void buttonsFollowLoginValues_data();
    void buttonsFollowLoginValues();
    void refreshFillsTheTableOnceAtATime();
    void mergeNeedsTheFeature();
    void batchEditNeedsTheRight_data();
    void batchEditNeedsTheRight();

private:
    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
};

void tst_chlistwin::initTestCase()
{
    m_work = std::make_unique<TempWorkDir>();
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    m_service->sql("DELETE FROM channels WHERE account_id = 80001");
    m_service->sql("INSERT INTO channels (chid, account_id, name) VALUES (80002, 80001, '官方'), (80003, 80001, '应用宝')");
}

void tst_chlistwin::init()
{
    QVERIFY(signInForTest(*m_service, {{"plat", "a"}, {"main_chid", "80001"}}));
    m_service->clearJournal();
    QVERIFY(m_service->clearFaults());
}

void tst_chlistwin::cleanupTestCase()
{
    m_service.reset();
    m_work.reset();
}

void tst_chlistwin::buttonsFollowLoginValues_data()
{
    QTest::addColumn<QString>("isDirs");
    QTest::addColumn<QString>("isMerge");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("neither") << "0" << "0" << QStringList {"新增渠道", "批量编辑", "刷新"};
    QTest::newRow("directories") << "1" << "0" << QStringList {"新增渠道", "批量编辑", "设置指定目录", "批量更新", "刷新"};
    QTest::newRow("merge") << "0" << "1" << QStringList {"新增渠道", "批量编辑", "合并渠道", "刷新"};
    QTest::newRow("both") << "1" << "1"
                          << QStringList {"新增渠道", "批量编辑", "设置指定目录", "批量更新", "合并渠道", "刷新"};
    QTest::newRow("absent") << "" << "" << QStringList {"新增渠道", "批量编辑", "刷新"};
}

void tst_chlistwin::buttonsFollowLoginValues()
{
    QFETCH(QString, isDirs);
    QFETCH(QString, isMerge);
    QFETCH(QStringList, buttons);
    setLoginValue("is_dirs", isDirs);
    setLoginValue("is_merge", isMerge);
    ChListWin page;
    page.init("80001", 3, "demo", QString());
    QCOMPARE(buttonTexts(page), buttons);
    // Building the page sends nothing.
    QVERIFY(m_service->journal().isEmpty());
}

void tst_chlistwin::refreshFillsTheTableOnceAtATime()
{
    ChListWin page;
    page.init("80001", 3, "demo", QString());
    // A second reload asked for while the first waits for the service is dropped.
    QVERIFY(m_service->setFault("mvota.php:channellist", QJsonObject {{"delay_ms", 1500}, {"times", 1}}));
    QTimer::singleShot(300, &page, &ChListWin::refresh);
    page.refresh();
    QTest::qWait(400);
    QCOMPARE(m_service->journal("mvota.php").size(), 1);
    QCOMPARE(page.model()->rowCount(), 2);
    QCOMPARE(page.model()->item(0, 1)->text(), QStringLiteral("官方"));

    // Once it is over, the next reload goes out.
    page.refresh();
    QCOMPARE(m_service->journal("mvota.php").size(), 2);
}

void tst_chlistwin::mergeNeedsTheFeature()
{
    setLoginValue("is_merge", "1");
    ChListWin page;
    page.init("80001", 3, "demo", QString());
    QPushButton* merge = page.findChild<QPushButton*>("combinButton");
    QVERIFY(merge);
    // Switched off since the page was built: the notice, nothing else.
    setLoginValue("is_merge", "0");
    ModalAnswerer answer(QMessageBox::Ok);
    merge->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.title(), QStringLiteral("提示"));
    QVERIFY(answer.text().contains(QStringLiteral("未开通此功能,如需要请开通")));
}

void tst_chlistwin::batchEditNeedsTheRight_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("rightBits");
    QTest::addColumn<bool>("opens");
    QTest::newRow("role 0") << 0 << 0x3ff << false;
    QTest::newRow("role 1") << 1 << 0 << true;
    QTest::newRow("role 2 without 0x2") << 2 << 0x3fd << false;
    QTest::newRow("role 2 with 0x2") << 2 << 0x2 << true;
}

void tst_chlistwin::batchEditNeedsTheRight()
{
    QFETCH(int, role);
    QFETCH(int, rightBits);
    QFETCH(bool, opens);
    g_userRole = role;
    g_userRights = rightBits;
    setLoginValue("settable_mobile", "1");
    ChListWin page;
    page.init("80001", 3, "demo", QString());
    bool editorOpened = false;
    int settableMobile = -1;
    ModalAnswerer answer;
    if (opens) {
        answer.close([&](QWidget* dialog) {
            auto* editor = qobject_cast<BatchEdit*>(dialog);
            editorOpened = editor != nullptr;
            settableMobile = editor ? editor->settableMobile() : -1;
        });
    } else {
        answer.press(QMessageBox::Ok);
    }
    page.findChild<QPushButton*>("editButton")->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(editorOpened, opens);
    if (opens)
        QCOMPARE(settableMobile, 1);
    else
        QCOMPARE(answer.title(), QStringLiteral("提示"));
}

QTEST_MAIN(tst_chlistwin)
#include "tst_chlistwin.moc"
