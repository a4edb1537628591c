// The hot-update control page: switches from "flag_", who may change them,
// and each change against the stand-in (confirmation, request, result text,
// and the box following what the service confirmed).

#include "foundation/LoginValues.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/ModalAnswerer.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/WidgetGrab.h"
#include "versions/NotifySwitch.h"
#include "versions/mhot_contrl.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace {

const QStringList kOptions {QStringLiteral("nu"), QStringLiteral("wf"), QStringLiteral("wnf"), QStringLiteral("fn")};
// How long the result stays, in every case but the one that keeps the real two seconds.
constexpr int kQuickResultMs = 20;

// Looks a box up by object name, so "nu" finds checkBox_nu. The result is null when no such child
// exists, which switchesStartFromFlag() checks for all four options.
QCheckBox* box(mhot_contrl& page, const QString& option)
{
    return page.findChild<QCheckBox*>(QStringLiteral("checkBox_") + option);
}

QTableWidget* table(mhot_contrl& page)
{
    return page.findChild<QTableWidget*>(QStringLiteral("switchTable"));
}

// A cell without an item reads the same as a cell with an empty text.
QString resultText(mhot_contrl& page)
{
    QTableWidgetItem* item = table(page)->item(mhot_contrl::kResultRow, mhot_contrl::kResultColumn);
    return item ? item->text() : QString();
}

// Every text the result cell shows, with the time it appeared.
struct ResultLog {
    // texts and times grow together: times.at(i) is when texts.at(i) was seen, in milliseconds
    // since watch().
    QStringList texts;
    QList<qint64> times;
    QElapsedTimer clock;

    void watch(mhot_contrl& page)
    {
        clock.start();
        QTableWidget* t = table(page);
        // The table is the context object, so the connection ends with it. The lambda keeps this
        // log and the page by reference, so both must live as long as the cell can still change.
        QObject::connect(t->model(), &QAbstractItemModel::dataChanged, t, [this, &page](const QModelIndex& index) {
            if (index.row() == mhot_contrl::kResultRow && index.column() == mhot_contrl::kResultColumn) {
                texts.append(resultText(page));
                times.append(clock.elapsed());
            }
        });
    }
};

// Reads the flag number the service has stored for account 80001; the profile column holds JSON as
// text. A missing row, unreadable JSON or a missing gameflag all end as -1, which no expected
// value in these tests equals.
int gameflagOf(const DevService& service)
{
    const QJsonArray rows = service.sql(QStringLiteral("SELECT profile FROM accounts WHERE id = 80001"));
    const QJsonObject profile =
        QJsonDocument::fromJson(rows.at(0).toObject().value(QStringLiteral("profile")).toString().toUtf8()).object();
    return profile.value(QStringLiteral("gameflag")).toInt(-1);
}

} // namespace

class tst_mhot_contrl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void switchesStartFromFlag_data();
    void switchesStartFromFlag();
    void onlyPermittedAccountsChangeSwitches_data();
    void onlyPermittedAccountsChangeSwitches();
    void pageLayout();
    void cancelRestoresTheBox_data();
    void cancelRestoresTheBox();
    void confirmedChangeIsSent_data();
    void confirmedChangeIsSent();
    void failedChangeRestoresTheBox_data();
    void failedChangeRestoresTheBox();

private:
    // The defaults describe an account that may change the switches: role 1 needs no right bits,
    // and 0x3ff also holds the 0x200 that role 2 needs.
    void signIn(const QString& flag, int role = 1, int rightBits = 0x3ff);

    // Declared before m_service, so it is destroyed after it; cleanupTestCase() keeps the same
    // order.
    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
};

void tst_mhot_contrl::initTestCase()
{
    applyConsoleLook();
    m_work = std::make_unique<TempWorkDir>();
    m_service = std::make_unique<DevService>();
    // A failure here makes Qt Test skip all the tests, so none of them runs without the service.
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
}

// Runs before each data row. It also brings back the short result time after the row that switched
// to the real one.
void tst_mhot_contrl::init()
{
    mhot_contrl::setResultShownForTesting(kQuickResultMs);
    m_service->clearJournal();
    QVERIFY(m_service->clearFaults());
}

void tst_mhot_contrl::cleanupTestCase()
{
    // A value of -1 selects the real two seconds again.
    mhot_contrl::setResultShownForTesting(-1);
    m_service.reset();
    m_work.reset();
}

// A null flag leaves "flag_" out of the login values, while an empty but non-null text would be
// stored as an empty value. A failed check returns from this helper only, so the calling test
// still runs on, already marked as failed.
void tst_mhot_contrl::signIn(const QString& flag, int role, int rightBits)
{
    QMap<QString, QString> values {{QStringLiteral("plat"), QStringLiteral("a")},
                                   {QStringLiteral("main_chid"), QStringLiteral("80001")}};
    if (!flag.isNull())
        values.insert(QStringLiteral("flag_"), flag);
    QVERIFY(signInForTest(*m_service, values, role, rightBits));
}

void tst_mhot_contrl::switchesStartFromFlag_data()
{
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QStringList>("checked");

    QTest::newRow("absent") << QString() << QStringList();
    QTest::newRow("not a number") << QStringLiteral("abc") << QStringList();
    // The pair does not tell which bit belongs to which box. onlyPermittedAccountsChangeSwitches()
    // ties nu to bit 15, and failedChangeRestoresTheBox() ties wf to bit 19.
    QTest::newRow("bits 15 and 18") << QString::number((1 << 15) | (1 << 18)) << QStringList {"nu", "fn"};
    QTest::newRow("bits 16 and 19") << QString::number((1 << 16) | (1 << 19)) << QStringList {"wf", "wnf"};
    QTest::newRow("all four and others") << QString::number(0x7fffffff) << kOptions;
    // Bits 14, 17 and 20 lie right beside the four used ones, so a shift that is off by one would
    // check a box here.
    QTest::newRow("neighbouring bits only") << QString::number((1 << 14) | (1 << 17) | (1 << 20)) << QStringList();
}

void tst_mhot_contrl::switchesStartFromFlag()
{
    QFETCH(QString, flag);
    QFETCH(QStringList, checked);
    signIn(flag);
    mhot_contrl page;
    // Goes through all four options, so a box that is checked without being expected fails as
    // well.
    for (const QString& option : kOptions) {
        QVERIFY2(box(page, option), qPrintable(option));
        QCOMPARE(box(page, option)->isChecked(), checked.contains(option));
    }
}

void tst_mhot_contrl::onlyPermittedAccountsChangeSwitches_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("rightBits");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("role 0") << 0 << 0x3ff << false;
    QTest::newRow("role 1") << 1 << 0 << true;
    // 0x1ff is the nine bits below 0x200, so these two rows show that role 2 depends on that
    // single bit. The rows above show that the bits neither help role 0 nor matter to role 1.
    QTest::newRow("role 2 without 0x200") << 2 << 0x1ff << false;
    QTest::newRow("role 2 with 0x200") << 2 << 0x200 << true;
}

void tst_mhot_contrl::onlyPermittedAccountsChangeSwitches()
{
    QFETCH(int, role);
    QFETCH(int, rightBits);
    QFETCH(bool, enabled);
    signIn(QString::number(1 << 15), role, rightBits);
    mhot_contrl page;
    for (const QString& option : kOptions)
        QCOMPARE(box(page, option)->isEnabled(), enabled);
    // The states show either way.
    QVERIFY(box(page, QStringLiteral("nu"))->isChecked());
    // The rule itself and the page are held to the same table, so they cannot drift apart.
    QCOMPARE(NotifySwitch::editableBy(role, rightBits), enabled);
}

void tst_mhot_contrl::pageLayout()
{
    signIn(QString::number((1 << 15) | (1 << 18)));
    mhot_contrl page;
    page.resize(900, 500);
    QTableWidget* t = table(page);
    QCOMPARE(t->rowCount(), 6);
    QCOMPARE(t->columnCount(), 4);
    QCOMPARE(t->columnWidth(3), 450);
    QCOMPARE(t->rowHeight(5), 50);
    // The cell at row 1, column 1 reaches over columns 1 to 3.
    QCOMPARE(t->columnSpan(1, 1), 3);
    for (const NotifySwitch& s : NotifySwitch::all()) {
        // The cast gives null for an empty cell as well as for another kind of widget.
        auto* cellBox = qobject_cast<QCheckBox*>(t->cellWidget(s.row, s.column));
        QVERIFY(cellBox);
        QCOMPARE(cellBox->text(), s.text);
    }
    QCOMPARE(qobject_cast<QLabel*>(t->cellWidget(3, 1))->text(), QStringLiteral("更新前提示:"));
    // The trailing blank belongs to the label text and must not be trimmed.
    QVERIFY(box(page, QStringLiteral("wnf"))->text().endsWith(QLatin1Char(' ')));
    QVERIFY(!grabs::grabToPng(&page, QStringLiteral("mhot_contrl")).isEmpty());
}

void tst_mhot_contrl::cancelRestoresTheBox_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("startsChecked");
    QTest::newRow("checked nu, unchecked") << QStringLiteral("nu") << true;
    QTest::newRow("unchecked wf, checked") << QStringLiteral("wf") << false;
}

void tst_mhot_contrl::cancelRestoresTheBox()
{
    QFETCH(QString, option);
    QFETCH(bool, startsChecked);
    // For nu this is 1 << 15 = 32768, so the box opens checked; for wf it is 0.
    signIn(QString::number(startsChecked ? (1 << NotifySwitch::find(option)->bit) : 0));
    mhot_contrl page;
    ResultLog log;
    log.watch(page);
    QCheckBox* b = box(page, option);
    QCOMPARE(b->isChecked(), startsChecked);

    ModalAnswerer answer;
    answer.press(QMessageBox::Cancel);
    // click() has flipped the box by the time the page hears of it, so a cancelled change has to
    // be flipped back.
    b->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.title(), QStringLiteral("提示"));
    // confirmation() takes the state being asked for, which is the opposite of the starting one.
    QVERIFY(answer.text().contains(NotifySwitch::find(option)->confirmation(!startsChecked)));
    QCOMPARE(b->isChecked(), startsChecked);
    QVERIFY(m_service->journal(QStringLiteral("mvbasic.php")).isEmpty());
    // A cancel writes nothing to the result cell, not even an empty text.
    QVERIFY(log.texts.isEmpty());
}

void tst_mhot_contrl::confirmedChangeIsSent_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("realWait"); // the result stays the real two seconds
    for (const QString& option : kOptions) {
        // Only the first option, nu, waits the real time, which keeps the slow part of the run to
        // one row.
        const bool realWait = option == kOptions.first();
        QTest::newRow(qPrintable(realWait ? option + QStringLiteral(", real wait") : option)) << option << realWait;
    }
}

void tst_mhot_contrl::confirmedChangeIsSent()
{
    QFETCH(QString, option);
    QFETCH(bool, realWait);
    if (realWait)
        mhot_contrl::setResultShownForTesting(-1);
    const NotifySwitch* notifySwitch = NotifySwitch::find(option);
    // This is 32768 + 262144 = 294912: nu and fn start checked, wf and wnf do not, so the four
    // rows cover both directions.
    const int before = (1 << 15) | (1 << 18);
    // The page shows the signed-in flag while the service changes the stored one, so both have to
    // start from the same number.
    m_service->sql(QStringLiteral("UPDATE accounts SET profile = ? WHERE id = 80001"),
                   {QStringLiteral("{\"gameflag\": %1}").arg(before)});
    signIn(QString::number(before));
    mhot_contrl page;
    ResultLog log;
    log.watch(page);
    QCheckBox* b = box(page, option);
    const bool wasChecked = b->isChecked();

    ModalAnswerer answer(QMessageBox::Ok);
    b->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QVERIFY(answer.text().contains(notifySwitch->confirmation(!wasChecked)));

    QCOMPARE(b->isChecked(), !wasChecked);
    const QList<QJsonObject> sent = m_service->journal(QStringLiteral("mvbasic.php"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).value(QStringLiteral("form")).toString(), QStringLiteral("encrypted"));
    const QJsonObject map = sent.at(0).value(QStringLiteral("map")).toObject();
    QCOMPARE(map.value(QStringLiteral("action")).toString(), QStringLiteral("notifyctrl"));
    QCOMPARE(map.value(QStringLiteral("chid")).toString(), QStringLiteral("80001"));
    QCOMPARE(map.value(QStringLiteral("option")).toString(), option);
    // Exactly three fields are sent, and the wanted state is not among them: the request names
    // only the option.
    QCOMPARE(map.size(), 3);
    // Only the bit of this option may differ. For nu, 294912 becomes 262144; for wf, with bit 19,
    // it becomes 819200.
    QCOMPARE(gameflagOf(*m_service), before ^ (1 << notifySwitch->bit));

    // "操作成功", then an empty cell: about two seconds later with the real wait.
    QCOMPARE(log.texts, (QStringList {QStringLiteral("操作成功"), QString()}));
    // The limit of 1800 ms leaves 200 ms of slack below the real two seconds for timer inaccuracy.
    if (realWait)
        QVERIFY2(log.times.at(1) - log.times.at(0) >= 1800,
                 qPrintable(QString::number(log.times.at(1) - log.times.at(0))));
    QVERIFY(resultText(page).isEmpty());
}

void tst_mhot_contrl::failedChangeRestoresTheBox_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<bool>("errorBox");
    QTest::addColumn<QString>("result");

    // The first three rows get an answer that does not report success and end with a result text.
    // The last two get no usable HTTP answer and end with an error box and an untouched result
    // cell.
    QTest::newRow("refused") << QJsonObject {{"reply", QJsonObject {{"code", "5"}, {"msg", "no"}, {"data", ""}}}}
                             << false << QStringLiteral("操作失败");
    QTest::newRow("not JSON") << QJsonObject {{"malformed", "<html>oops</html>"}} << false
                              << QStringLiteral("操作失败");
    // A reply without a code counts as failed, even though its message says "ok".
    QTest::newRow("no code") << QJsonObject {{"reply", QJsonObject {{"msg", "ok"}}}} << false
                             << QStringLiteral("操作失败");
    QTest::newRow("HTTP error") << QJsonObject {{"status", 502}} << true << QString();
    QTest::newRow("connection dropped") << QJsonObject {{"drop", true}} << true << QString();
}

void tst_mhot_contrl::failedChangeRestoresTheBox()
{
    QFETCH(QJsonObject, fault);
    QFETCH(bool, errorBox);
    QFETCH(QString, result);
    signIn(QString::number(1 << 19));
    // The fault is keyed by the script name and the action, so it hits the switch request alone.
    QVERIFY(m_service->setFault(QStringLiteral("mvbasic.php:notifyctrl"), fault));
    mhot_contrl page;
    ResultLog log;
    log.watch(page);
    QCheckBox* b = box(page, QStringLiteral("wf"));
    QVERIFY(b->isChecked());

    ModalAnswerer answer(QMessageBox::Ok);
    bool checkedWhileErrorShown = true;
    if (errorBox)
        answer.press(QMessageBox::Ok, [&](QWidget*) { checkedWhileErrorShown = b->isChecked(); });
    b->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    if (errorBox) {
        QCOMPARE(answer.title(), QStringLiteral("错误"));
        // The box has to be back in its old state while the error is still showing, not only after
        // it is closed.
        QVERIFY(checkedWhileErrorShown);
    }
    // A failed request is not sent a second time.
    QCOMPARE(m_service->journal(QStringLiteral("mvbasic.php")).size(), 1);
    QVERIFY(b->isChecked());
    if (result.isEmpty())
        QVERIFY(log.texts.isEmpty());
    else
        QCOMPARE(log.texts, (QStringList {result, QString()}));
}

// The boxes and dialogs need a QApplication, which this macro creates. The moc include after it is
// needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_mhot_contrl)
#include "tst_mhot_contrl.moc"
