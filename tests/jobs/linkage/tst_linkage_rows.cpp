// The linkage page's rows and rules without a screen: the table model over
// the records, the first step of every tick combination, the states that end
// a chain, what a click on a step's box does, what a single-row pass does
// with an armed row, and the upload log's entries.

#include "foundation/widgets/Linedeletega.h"
#include "jobs/linkage/LinkageLog.h"
#include "jobs/linkage/LinkageSteps.h"
#include "jobs/linkage/link_mymodel.h"
#include "support/TempWorkDir.h"

#include <QtTest>

namespace {

// Only the state, the started functions and the id vary between cases. The fields not set here
// keep the defaults of lingk_item_data, and modelServesTheRecords relies on the three box columns
// then reading 0.
lingk_item_data row(int state, const QString& started = QString(), int id = 1)
{
    lingk_item_data record;
    record.filePath = QStringLiteral("/games/app.apk");
    record.fileName = QStringLiteral("app.apk");
    record.chid = QStringLiteral("80001");
    record.md5 = QStringLiteral("0123456789abcdef0123456789abcdef");
    record.state = state;
    record.startedFunctions = started;
    record.rowId = id;
    return record;
}

} // namespace

// Qt Test runs a slot once for each row its _data partner adds, and once if it has no partner. The
// class has no members, so every case builds its own model or record and the order of the cases
// does not matter.
class tst_linkage_rows : public QObject
{
    Q_OBJECT

private slots:
    void modelServesTheRecords();
    void modelWritesOnlyEditsOfKnownFields();
    void rowsAreFoundByIdAfterARemoval();
    void stateCellSaysThatTheResultDidNotCome_data();
    void stateCellSaysThatTheResultDidNotCome();
    void failureMarksTheRowOncePerResult();

    void firstStepOfEveryCombination_data();
    void firstStepOfEveryCombination();
    void finalStates_data();
    void finalStates();
    void polledRows_data();
    void polledRows();

    void boxClicks_data();
    void boxClicks();
    void singleRowPass_data();
    void singleRowPass();
    void continuation_data();
    void continuation();

    void logEntries();
};

void tst_linkage_rows::modelServesTheRecords()
{
    link_mymodel model;
    model.appendRecord(row(LinkageSteps::Waiting));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.columnCount(), int(link_mymodel::ColumnCount));
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("/games/app.apk"));
    QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("80001"));
    QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("0123456789abcdef0123456789abcdef"));
    // The state cell is read through the delegate's textFor, which turns the state into the text
    // the user sees.
    QCOMPARE(Linedeletega::textFor(model.index(0, 3)), QStringLiteral("等待上传"));
    for (int column : {4, 6, 8})
        QCOMPARE(model.index(0, column).data().toInt(), 0);
    // With nothing to show, these cells return an invalid QVariant, not 0 or an empty string.
    for (int column : {7, 9, 10, 11, 14})
        QVERIFY(!model.index(0, column).data().isValid());
    // 132 is Qt::AlignCenter: AlignHCenter (4) plus AlignVCenter (128).
    QCOMPARE(model.index(0, 10).data(Qt::TextAlignmentRole).toInt(), 132);

    (*model.rows())[0].state = LinkageSteps::Uploading;
    (*model.rows())[0].upload = 3;
    (*model.rows())[0].total = 7;
    // The record was changed through the rows() pointer without setData, so the text has to come
    // from the record as it stands now: 3 of 7 is 42.857 %, rounded to two decimals.
    QCOMPARE(Linedeletega::textFor(model.index(0, 3)), QStringLiteral("上传中 42.86%"));
}

void tst_linkage_rows::modelWritesOnlyEditsOfKnownFields()
{
    link_mymodel model;
    model.appendRecord(row(LinkageSteps::Waiting));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // Writing with DisplayRole is refused and leaves the state at 0. The accepted calls below use
    // the default role, EditRole.
    QVERIFY(!model.setData(model.index(0, 3), 5, Qt::DisplayRole));
    // qAsConst picks the const rows(), which returns a reference; the non-const one returns a
    // pointer for changing records.
    QCOMPARE(qAsConst(model).rows().at(0).state, 0);
    QVERIFY(model.setData(model.index(0, 10), 1));
    // One signal after two calls: the accepted write announced itself and the refused one before
    // it did not.
    QCOMPARE(changed.count(), 1);

    QVERIFY(model.setData(model.index(0, 8), 1));
    QCOMPARE(qAsConst(model).rows().at(0).boxMhot, 1);
    // The neighbouring box must stay 0 here, which would expose a column mapped to the wrong
    // field.
    QCOMPARE(qAsConst(model).rows().at(0).boxFasten, 0);
    // A string is accepted for a number field and converted, so "1" is stored as 1.
    QVERIFY(model.setData(model.index(0, 6), QStringLiteral("1")));
    QCOMPARE(qAsConst(model).rows().at(0).boxFasten, 1);
    // 5000000000 does not fit in 32 bits, so a conversion through int on the way to the upload
    // field would fail the next check.
    QVERIFY(model.setData(model.index(0, 12), qint64(5000000000)));
    QCOMPARE(qAsConst(model).rows().at(0).upload, qint64(5000000000));
    // The model holds one record, so there is no row 3 to write to.
    QVERIFY(!model.setData(model.index(3, 3), 5));
}

void tst_linkage_rows::rowsAreFoundByIdAfterARemoval()
{
    link_mymodel model;
    model.appendRecord(row(0, QString(), 7));
    model.appendRecord(row(0, QString(), 8));
    model.appendRecord(row(0, QString(), 9));
    // Removing row 0 moves the later records up: id 8 goes from row 1 to row 0 and id 9 from row 2
    // to row 1. Code that keeps a row number across a removal would hit the wrong record, whereas
    // the id still finds it.
    QVERIFY(model.removeRecord(0));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.rowOfId(7), -1);
    QCOMPARE(model.rowOfId(8), 0);
    QCOMPARE(model.rowOfId(9), 1);
    // An id that no record carries gives -1, the same answer as for a removed one.
    QCOMPARE(model.rowOfId(0), -1);
}

void tst_linkage_rows::stateCellSaysThatTheResultDidNotCome_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("result"); // whose result did not come
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("plain"); // once a result arrived

    // At the end of the result's own step the state says whose it is.
    QTest::newRow("small package made, its result") << int(LinkageSteps::Split) << "分包" << "分包完成，下载失败" << "分包完成";
    QTest::newRow("hardened, its result") << int(LinkageSteps::Fastened) << "加固" << "加固完成，下载失败" << "加固完成";
    // A later step's state would read as if its own result had failed.
    QTest::newRow("hardening after the small package") << int(LinkageSteps::Fastening) << "分包"
                                                       << "加固中，分包下载失败" << "加固中";
    QTest::newRow("hardened, the small package's result") << int(LinkageSteps::Fastened) << "分包"
                                                          << "加固完成，分包下载失败" << "加固完成";
    QTest::newRow("hot update after the hardening") << int(LinkageSteps::HotRunning) << "加固"
                                                    << "热更中，加固下载失败" << "热更中";
    QTest::newRow("hot update done after the small package") << int(LinkageSteps::HotDone) << "分包"
                                                             << "热更完成，分包下载失败" << "热更完成";
    QTest::newRow("hot update failed after the hardening") << int(LinkageSteps::HotFailed) << "加固"
                                                           << "热更失败，加固下载失败" << "热更失败";
    // With no state text to put in front, the failure stands alone, without a leading comma.
    QTest::newRow("a state without a text") << 14 << "加固" << "加固下载失败" << "";
    // The reply did not say whose result it offered.
    QTest::newRow("result not named") << int(LinkageSteps::Fastening) << "" << "加固中，下载失败" << "加固中";
}

// A row whose step ended but whose result did not come does not read like
// one whose result arrived, nor like one whose later step's result failed;
// the mark goes once a result arrives, or once the row waits to be started again.
void tst_linkage_rows::stateCellSaysThatTheResultDidNotCome()
{
    QFETCH(int, state);
    QFETCH(QString, result);
    QFETCH(QString, text);
    QFETCH(QString, plain);
    link_mymodel model;
    model.appendRecord(row(state));
    const QModelIndex cell = model.index(0, link_mymodel::StateColumn);
    // The unmarked text is checked first, so the later change can only come from the mark.
    QCOMPARE(Linedeletega::textFor(cell), plain);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    model.setDownloadFailed(0, true, result);
    QCOMPARE(changed.count(), 1);
    // Argument 0 of dataChanged is the top-left index, so the announced change starts at the state
    // cell.
    QCOMPARE(changed.at(0).at(0).toModelIndex(), cell);
    QCOMPARE(Linedeletega::textFor(cell), text);
    // Setting the same mark again changes nothing and must not emit a second signal.
    model.setDownloadFailed(0, true, result);
    QCOMPARE(changed.count(), 1);

    model.setDownloadFailed(0, false);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(Linedeletega::textFor(cell), plain);

    model.setDownloadFailed(0, true, result);
    // release() works on the record itself, not through the model, so the text is checked here and
    // no signal is expected.
    LinkageSteps::release((*model.rows())[0]);
    QCOMPARE(Linedeletega::textFor(cell), QStringLiteral("等待上传"));
}

// The page tells a failed result in a box only when the failure marks the
// row anew: the same result failing again at later passes does not, another
// result's failure does, and so does a failure after a result arrived.
void tst_linkage_rows::failureMarksTheRowOncePerResult()
{
    link_mymodel model;
    model.appendRecord(row(LinkageSteps::Fastening));
    QStringList marked;
    // Each call leaves one readable entry: a failure of 分包 that marks the row anew becomes
    // "x分包:true", a cleared mark "ok:false". The whole sequence can then be compared in one go.
    const auto fail = [&](bool failed, const QString& result) {
        const bool anew = model.setDownloadFailed(0, failed, result);
        marked << (failed ? "x" : "ok") + result + (anew ? ":true" : ":false");
    };
    fail(true, "分包");
    fail(true, "分包");
    fail(true, "分包");
    // Clearing returns false even though it removes a mark, because the return value reports new
    // failures only. It also makes the next 分包 failure count as new.
    fail(false, QString());
    fail(true, "分包");
    fail(true, "加固");
    fail(true, "加固");
    QCOMPARE(marked, (QStringList {"x分包:true", "x分包:false", "x分包:false", "ok:false", "x分包:true", "x加固:true",
                                   "x加固:false"}));
    // Another row's mark is its own.
    model.appendRecord(row(LinkageSteps::Fastening, QString(), 2));
    QVERIFY(model.setDownloadFailed(1, true, "加固"));
    // A row that does not exist returns false, so no box would be shown for it.
    QVERIFY(!model.setDownloadFailed(7, true, "加固"));
}

// The functions string holds the digit of each ticked step followed by "+". The lowest ticked step
// gives the action and the part, and the option names what follows it: "1" for hardening, "2" for
// hot update, "1+2" for both. The option numbers do not shift with the first step, so 2+3 has
// option "2".
void tst_linkage_rows::firstStepOfEveryCombination_data()
{
    QTest::addColumn<bool>("subpack");
    QTest::addColumn<bool>("fasten");
    QTest::addColumn<bool>("mhot");
    QTest::addColumn<QString>("functions");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("option");

    QTest::newRow("1") << true << false << false << "1+" << "saveTrial" << "1" << "";
    QTest::newRow("2") << false << true << false << "2+" << "saveFasten" << "2" << "";
    QTest::newRow("3") << false << false << true << "3+" << "batchUpload" << "3" << "";
    QTest::newRow("1+2") << true << true << false << "1+2+" << "saveTrial" << "1" << "1";
    QTest::newRow("1+3") << true << false << true << "1+3+" << "saveTrial" << "1" << "2";
    QTest::newRow("2+3") << false << true << true << "2+3+" << "saveFasten" << "2" << "2";
    QTest::newRow("1+2+3") << true << true << true << "1+2+3+" << "saveTrial" << "1" << "1+2";
    QTest::newRow("nothing") << false << false << false << "" << "" << "" << "";
}

void tst_linkage_rows::firstStepOfEveryCombination()
{
    QFETCH(bool, subpack);
    QFETCH(bool, fasten);
    QFETCH(bool, mhot);
    QFETCH(QString, functions);
    QFETCH(QString, action);
    QFETCH(QString, part);
    QFETCH(QString, option);

    QCOMPARE(LinkageSteps::functionString(subpack, fasten, mhot), functions);
    const LinkageSteps::FirstStep first = LinkageSteps::firstStep(functions);
    QCOMPARE(first.action, action);
    QCOMPARE(first.part, part);
    QCOMPARE(first.option, option);
    // The trailing "+" is optional for firstStep: "1+2" gives the same action as "1+2+". The
    // length is 0 for an empty string because chopped() must not be asked to remove more than
    // there is.
    QCOMPARE(LinkageSteps::firstStep(functions.chopped(functions.isEmpty() ? 0 : 1)).action, action);

    lingk_item_data started = row(LinkageSteps::Split);
    // The record looks like one whose earlier chain has ended, to show that start() clears the
    // done flag; a row left done would not be polled.
    started.done = 1;
    LinkageSteps::start(started, functions);
    QCOMPARE(started.action, action);
    QCOMPARE(started.part, part);
    QCOMPARE(started.option, option);
    QCOMPARE(started.done, 0);
    QCOMPARE(started.startedFunctions, functions);
}

// A state can end one chain and be a stop on the way in another. State 9, small package done, is
// final without an option but missing as soon as hardening or a hot update follows; likewise 6,
// hardening done, is final for plain hardening but not for hardening with a hot update.
void tst_linkage_rows::finalStates_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QList<int>>("final");

    QTest::newRow("small package") << "saveTrial" << "" << QList<int> {9, 10};
    QTest::newRow("small package, hardening") << "saveTrial" << "1" << QList<int> {6, 7, 10};
    QTest::newRow("small package, hot update") << "saveTrial" << "2" << QList<int> {10, 11, 12};
    QTest::newRow("small package, both") << "saveTrial" << "1+2" << QList<int> {7, 10, 11, 12};
    QTest::newRow("hardening") << "saveFasten" << "" << QList<int> {6, 7};
    QTest::newRow("hardening, hot update") << "saveFasten" << "2" << QList<int> {7, 11, 12};
    QTest::newRow("hot update") << "batchUpload" << "" << QList<int> {11, 12};
    QTest::newRow("hot update, option 2") << "batchUpload" << "2" << QList<int> {11, 12};
    QTest::newRow("unknown action") << "other" << "" << QList<int> {};
}

void tst_linkage_rows::finalStates()
{
    QFETCH(QString, action);
    QFETCH(QString, option);
    QFETCH(QList<int>, final);
    // Going through all states from 0 to 16 also checks that those outside the list are not final.
    for (int state = 0; state <= 16; ++state)
        QCOMPARE(LinkageSteps::isFinal(action, option, state), final.contains(state));
}

void tst_linkage_rows::polledRows_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("done");
    QTest::addColumn<bool>("polled");

    for (int state : {0, 1, 2})
        QTest::addRow("state %d", state) << state << 0 << false;
    // 6 and 9 are polled here although they can be the end of a chain, since the state alone does
    // not tell whether a step follows. For such rows the done flag stops the polling.
    for (int state : {3, 5, 6, 8, 9, 13, 16})
        QTest::addRow("state %d", state) << state << 0 << true;
    for (int state : {4, 7, 10, 11, 12, 15})
        QTest::addRow("ended %d", state) << state << 0 << false;
    // State 5 is polled above with done at 0, so only the flag makes the difference here.
    QTest::newRow("done") << 5 << 1 << false;
}

void tst_linkage_rows::polledRows()
{
    QFETCH(int, state);
    QFETCH(int, done);
    QFETCH(bool, polled);
    lingk_item_data record = row(state);
    record.done = done;
    QCOMPARE(LinkageSteps::isPolled(record), polled);
}

// Columns 4, 6 and 8 are the boxes of 分包, 加固 and 热更. Whether a click toggles depends on both the
// steps the row was started with and the state it has reached.
void tst_linkage_rows::boxClicks_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("started");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");

    const int toggle = LinkageSteps::BoxClick::Toggle;
    const int message = LinkageSteps::BoxClick::Message;
    const int nothing = LinkageSteps::BoxClick::Nothing;
    const QString order = LinkageSteps::kOrderText;
    const QString fixed = LinkageSteps::kFixedText;
    const QString notYet = LinkageSteps::kNotYetText;

    QTest::newRow("分包, waiting") << 4 << "" << 0 << toggle << "";
    QTest::newRow("分包, forbidden") << 4 << "" << 1 << nothing << "";
    QTest::newRow("分包, started with it") << 4 << "1+" << 9 << message << fixed;
    // The same box and state as the row above, but a later step was started too, so the message is
    // about the order instead of the fixed choice.
    QTest::newRow("分包, started with it and more") << 4 << "1+3+" << 9 << message << order;
    QTest::newRow("分包, hardened row") << 4 << "2+" << 6 << toggle << "";
    QTest::newRow("加固, waiting") << 6 << "" << 0 << toggle << "";
    QTest::newRow("加固, small package running") << 6 << "1+" << 8 << message << notYet;
    QTest::newRow("加固, small package done") << 6 << "1+" << 9 << toggle << "";
    QTest::newRow("加固, started with it") << 6 << "2+" << 6 << message << fixed;
    // The row was not started with hardening, but its hot update comes later in the order, so
    // hardening can no longer be added.
    QTest::newRow("加固, after hot update") << 6 << "1+3+" << 11 << message << order;
    QTest::newRow("热更, waiting") << 8 << "" << 0 << toggle << "";
    QTest::newRow("热更, uploading") << 8 << "" << 2 << nothing << "";
    QTest::newRow("热更, started with it") << 8 << "3+" << 11 << message << fixed;
    QTest::newRow("热更, hardening done") << 8 << "2+" << 6 << toggle << "";
    // State 5 is hardening still running; with 6, as in the row above, the same box can be ticked.
    QTest::newRow("热更, hardening running") << 8 << "1+2+" << 5 << message << notYet;
    QTest::newRow("热更, small package done") << 8 << "1+" << 9 << toggle << "";
    QTest::newRow("热更, small package running") << 8 << "1+" << 8 << message << notYet;
}

void tst_linkage_rows::boxClicks()
{
    QFETCH(int, column);
    QFETCH(QString, started);
    QFETCH(int, state);
    QFETCH(int, kind);
    QFETCH(QString, text);
    const LinkageSteps::BoxClick click = LinkageSteps::boxClick(column, row(state, started));
    QCOMPARE(int(click.kind), kind);
    QCOMPARE(click.text, text);
}

// The functions are the steps now ticked on the row, and the state says how far it has come. A
// continuation needs a finished step, 9 or 6, and a later one still ticked.
void tst_linkage_rows::singleRowPass_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("functions");
    QTest::addColumn<int>("step");

    const int check = int(LinkageSteps::PassStep::PreCheck);
    const int next = int(LinkageSteps::PassStep::Continuation);
    const int nothing = int(LinkageSteps::PassStep::Nothing);
    const int wrong = int(LinkageSteps::PassStep::WrongOrder);
    QTest::newRow("waiting") << 0 << "1+3+" << check;
    QTest::newRow("small package done, hardening") << 9 << "1+2+" << next;
    QTest::newRow("small package done, hot update") << 9 << "1+3+" << next;
    QTest::newRow("small package done, both") << 9 << "1+2+3+" << next;
    QTest::newRow("hardening done, hot update") << 6 << "2+3+" << next;
    QTest::newRow("hardening done, all") << 6 << "1+2+3+" << next;
    // The small package comes before hardening, so ticking it on a hardened row leaves nothing to
    // send, although the box itself can be toggled.
    QTest::newRow("hardening done, small package added") << 6 << "1+2+" << nothing;
    QTest::newRow("one step") << 9 << "1+" << nothing;
    // The row is hardened, yet the ticks name 1 and 3 without 2, which does not match the state it
    // is in.
    QTest::newRow("wrong order") << 6 << "1+3+" << wrong;
    QTest::newRow("running") << 8 << "1+2+" << nothing;
}

void tst_linkage_rows::singleRowPass()
{
    QFETCH(int, state);
    QFETCH(QString, functions);
    QFETCH(int, step);
    QCOMPARE(int(LinkageSteps::passStep(state, functions)), step);
}

// The accepted column is the state the row takes when the next step is accepted. With option "1+2"
// that depends on the current state: from 9 it is hardening (5), from 6 the hot update (11).
void tst_linkage_rows::continuation_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("accepted");
    QTest::addColumn<bool>("ends");
    QTest::addColumn<int>("refused");

    QTest::newRow("hot update") << "2" << 9 << 11 << true << 12;
    QTest::newRow("hardening") << "1" << 9 << 5 << false << 7;
    QTest::newRow("both after the small package") << "1+2" << 9 << 5 << false << 12;
    QTest::newRow("both after hardening") << "1+2" << 6 << 11 << false << 12;
}

void tst_linkage_rows::continuation()
{
    QFETCH(QString, option);
    QFETCH(int, state);
    QFETCH(int, accepted);
    QFETCH(bool, ends);
    QFETCH(int, refused);
    // Starts as the opposite of what is expected, so a call that never writes the flag fails the
    // check.
    bool ended = !ends;
    QCOMPARE(LinkageSteps::continuedState(option, state, &ended), accepted);
    QCOMPARE(ended, ends);
    // The refused state is derived from the option alone, so both "1+2" rows expect 12.
    QCOMPARE(LinkageSteps::continuationRefusedState(option), refused);
}

void tst_linkage_rows::logEntries()
{
    // Single-digit month, day, hour, minute and second show that each part of the stamp is padded
    // to two digits.
    const QDateTime when(QDate(2024, 3, 7), QTime(9, 5, 2));
    QCOMPARE(LinkageLog::entry(QStringLiteral("Upload File:"), when), QByteArray("[03-07 09:05:02] Upload File:\r\n"));
    QCOMPARE(LinkageLog::entry(QStringLiteral("D:/游戏/a b.apk"), when), QByteArray("[03-07 09:05:02] D:/?" "?/a b.apk\r\n"));

    TempWorkDir work;
    const QString path = work.filePath("upload.log");
    {
        // The inner scope destroys the first log before the same path is opened again, so the
        // lines found later show that reopening appends instead of truncating.
        LinkageLog log(path);
        QVERIFY(log.isOpen());
        // The two texts become two entries, each with its own stamp.
        log.write(QStringLiteral("Recv Message:"), QStringLiteral("{\"code\":0}"));
    }
    LinkageLog again(path);
    again.write(QStringLiteral("third"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Three entries each end in "\r\n", so splitting at "\n" gives three lines and an empty last
    // part. The "\r" stays at the end of each line, as the checks below expect.
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines.at(0).endsWith("] Recv Message:\r"));
    QVERIFY(lines.at(1).endsWith("] {\"code\":0}\r"));
    QVERIFY(lines.at(2).endsWith("] third\r"));
    // These entries carry the current time, so only the shape of the stamp can be checked.
    QVERIFY(QRegularExpression(QStringLiteral("^\\[\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] ")).match(QString::fromLatin1(lines.at(0))).hasMatch());
}

// The moc output is included below because the Q_OBJECT class is declared in this source file and
// not in a header; without it the class's meta-object code would be missing at link time.
QTEST_MAIN(tst_linkage_rows)
#include "tst_linkage_rows.moc"
