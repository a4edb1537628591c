// What makes a test program fail although none of its checks did: a box that
// nobody expected, also one that comes after the last test function or after
// the boxes a test expected, one counted on an open box that says the same,
// an answer whose box the code took down first, an answer whose checks of
// its box never ran, and a box left open that the code runs with exec(); and
// the answerer's time-out by the clock. The program
// runs itself with STRAYBOXES_INNER set, one inner function at a time, and
// reads the outcome.

#include "foundation/widgets/QueueFailureBox.h"
#include "foundation/widgets/QueuedMsgBox.h"
#include "support/Boxes.h"
#include "support/ModalAnswerer.h"
#include "support/Patience.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <thread>

namespace {

const char kInner[] = "STRAYBOXES_INNER";

// Closes the box a function left open, as its user would.
void closeLeftBox()
{
    if (QWidget* box = QApplication::activeModalWidget())
        box->close();
    QCoreApplication::sendPostedEvents();
}

} // namespace

// The functions the outer test runs, each alone.
class InnerFunctions : public QObject
{
    Q_OBJECT

private slots:
    // A box that comes is answered, and its checks run.
    void answersItsBox()
    {
        bool inspected = false;
        ModalAnswerer answer(QMessageBox::Ok, [&inspected](QWidget*) { inspected = true; });
        QMessageBox::information(nullptr, QStringLiteral("提示"), QStringLiteral("答复的提示"));
        QVERIFY(inspected);
    }

    // No box comes, and each turn of the event loop comes late, as on a
    // machine with every core busy: the answerer gives up by the clock.
    void givesUpByTheClockWhileTicksComeLate()
    {
        QTimer hog;
        connect(&hog, &QTimer::timeout, [] { QThread::msleep(200); });
        hog.start(0);
        ModalAnswerer answer(QMessageBox::Ok);
        answer.setTimeout(300);
        QVERIFY(!answer.waitDone(2000));
        QVERIFY2(answer.error().startsWith(QStringLiteral("no modal dialog")), qPrintable(answer.error()));
    }

    // An answer with checks of its box, whose box never comes, and no done().
    void leavesACheckedAnswer()
    {
        ModalAnswerer answer(QMessageBox::Ok, [](QWidget*) { QFAIL("never seen"); });
    }

    // The first box's check reads the answerer; the second box never comes.
    void asksOnlyFromItsOwnCheck()
    {
        ModalAnswerer answer;
        answer.press(QMessageBox::Ok, [&answer](QWidget*) { QCOMPARE(answer.answeredCount(), 0); });
        answer.press(QMessageBox::Ok, [](QWidget*) {});
        QMessageBox::information(nullptr, QStringLiteral("提示"), QStringLiteral("第一个提示"));
    }

    // The answerer's words describe a check about something else.
    void readsOnlyTheAnswersWords()
    {
        ModalAnswerer answer(QMessageBox::Ok, [](QWidget*) {});
        QVERIFY2(true, qPrintable(answer.error() + answer.text()));
    }

    // A box left open, and one that says the same counted on it while no
    // answerer lives: the user is told again, though no box was shown.
    void countsABoxWhileNoAnswererLives()
    {
        QueueFailureBox first;
        {
            ModalAnswerer left;
            left.leave();
            QVERIFY(first.showError(QStringLiteral("上传失败"), nullptr));
            QVERIFY(left.done());
        }
        QueueFailureBox second;
        QVERIFY(second.showError(QStringLiteral("上传失败"), nullptr));
        closeLeftBox();
    }

    // The same, while an answerer for no box lives.
    void countsABoxWhileAnAnswererForNoBoxLives()
    {
        ModalAnswerer left;
        left.leave();
        QueueFailureBox first;
        QVERIFY(first.showError(QStringLiteral("下载失败"), nullptr));
        QVERIFY(left.done());
        ModalAnswerer none;
        QueueFailureBox second;
        QVERIFY(second.showError(QStringLiteral("下载失败"), nullptr));
        QCOMPARE(none.toldCount(), 0);
        closeLeftBox();
    }

    // A box opens, without an event loop of its own, while an answerer for
    // no box lives; the test then asks whether any came.
    void opensABoxWhileAnAnswererForNoBoxLives()
    {
        const auto close = qScopeGuard(closeLeftBox);
        ModalAnswerer none;
        QueueFailureBox owner;
        QVERIFY(owner.showError(QStringLiteral("解析失败"), nullptr));
        QCOMPARE(none.toldCount(), 0);
    }

    // A worker hands a box over just before the test asks whether any came.
    void handsABoxOverWhileAnAnswererForNoBoxLives()
    {
        ModalAnswerer none;
        std::thread worker([] { msg_box_queued(QStringLiteral("错误"), QStringLiteral("刚交来的提示")); });
        worker.join();
        QCOMPARE(none.toldCount(), 0);
    }

    // An answerer that would close a wrong box takes one; its answer is
    // still to come when the test asks.
    void takesABoxWhoseAnswerIsStillToCome()
    {
        const auto close = qScopeGuard(closeLeftBox);
        ModalAnswerer catcher;
        catcher.close();
        QueueFailureBox owner;
        QVERIFY(owner.showError(QStringLiteral("保存失败"), nullptr));
        QCOMPARE(catcher.toldCount(), 0);
    }

    // A further box counted on the one a test left open: no further box,
    // shown or counted, is what the test asks.
    void countsAFurtherBox()
    {
        ModalAnswerer left;
        left.leave();
        QueueFailureBox first;
        QVERIFY(first.showError(QStringLiteral("保存失败"), nullptr));
        QVERIFY(left.done());
        ModalAnswerer further;
        further.close().mayStayUnanswered();
        QueueFailureBox second;
        QVERIFY(second.showError(QStringLiteral("保存失败"), nullptr));
        closeLeftBox();
        QCOMPARE(further.toldCount(), 0);
    }

    // A test expects one box and reads the first box noted; a second comes.
    void readsOnlyTheFirstOfTheBoxes()
    {
        Boxes boxes({QMessageBox::Ok});
        QMessageBox::information(nullptr, QStringLiteral("提示"), QStringLiteral("是否执行上线?"));
        QMessageBox::information(nullptr, QStringLiteral("提示"), QStringLiteral("上线失败"));
        QVERIFY(!boxes.shown().isEmpty() && boxes.shown().first() == QStringLiteral("提示: 是否执行上线?"));
    }

    // The code takes its box down before the answer (OK) could be given.
    void takesItsBoxDownBeforeTheAnswer()
    {
        ModalAnswerer answer(QMessageBox::Ok);
        auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("自己关掉的提示"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
        box->close();
        QVERIFY(answer.waitDone(kPatienceMs));
        QCOMPARE(answer.answeredCount(), 1);
    }

    // A message box left open that a timer's tick runs with exec(), as a
    // queue's failure road might: nobody is left to click it, and the wait
    // beneath it would never end.
    void leavesABoxRunWithExec()
    {
        ModalAnswerer::setHeldByExecMs(300);
        ModalAnswerer answer;
        answer.leave();
        bool returned = false;
        QTimer::singleShot(0, [&returned] {
            QMessageBox::critical(nullptr, QStringLiteral("错误"), QStringLiteral("没人点的提示"));
            returned = true;
        });
        QTRY_VERIFY(returned);
    }

    // A message box left open and only shown, while a local loop (a post, a
    // helper tool) holds the test for longer than a box run with exec() may.
    void leavesAShownBoxWhileALocalLoopRuns()
    {
        ModalAnswerer::setHeldByExecMs(300);
        ModalAnswerer answer;
        answer.leave();
        auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("错误"), QStringLiteral("留着的提示"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::ApplicationModal);
        box->show();
        QVERIFY(answer.waitDone(kPatienceMs));
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        QVERIFY(box->isVisible());
        box->close();
    }

    // The last function posts a box and returns: nothing runs the events
    // that would show it before the program ends.
    void postsABoxAndEnds()
    {
        QMetaObject::invokeMethod(
            qApp,
            [] {
                auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("迟到的提示"));
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->show();
            },
            Qt::QueuedConnection);
    }

    // The last function's worker hands a box over and ends.
    void handsABoxOverAndEnds()
    {
        std::thread worker([] { msg_box_queued(QStringLiteral("错误"), QStringLiteral("交来的提示")); });
        worker.join();
    }
};

class tst_strayboxes : public QObject
{
    Q_OBJECT

private slots:
    void programFailsWhereACheckWasSkipped_data();
    void programFailsWhereACheckWasSkipped();
};

void tst_strayboxes::programFailsWhereACheckWasSkipped_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<bool>("fails"); // the program exits with a status other than 0
    QTest::addColumn<QStringList>("said"); // in the program's output

    QTest::newRow("answered box") << "answersItsBox" << false << QStringList {"PASS   : InnerFunctions::answersItsBox()"};
    QTest::newRow("time-out by the clock")
        << "givesUpByTheClockWhileTicksComeLate" << false
        << QStringList {"PASS   : InnerFunctions::givesUpByTheClockWhileTicksComeLate()"};
    QTest::newRow("checked answer left")
        << "leavesACheckedAnswer" << true
        << QStringList {"FAIL!  : InnerFunctions::leavesACheckedAnswer()",
                        "1 answer(s) with checks of their box were left: the box never came"};
    QTest::newRow("asked only from its own check")
        << "asksOnlyFromItsOwnCheck" << true
        << QStringList {"FAIL!  : InnerFunctions::asksOnlyFromItsOwnCheck()",
                        "1 answer(s) with checks of their box were left: the box never came"};
    QTest::newRow("read only its words")
        << "readsOnlyTheAnswersWords" << true
        << QStringList {"FAIL!  : InnerFunctions::readsOnlyTheAnswersWords()",
                        "1 answer(s) with checks of their box were left: the box never came"};
    QTest::newRow("box counted while no answerer lives")
        << "countsABoxWhileNoAnswererLives" << true
        << QStringList {"FAIL!  : InnerFunctions::countsABoxWhileNoAnswererLives()",
                        "A box that no answerer expected was counted on an open one: \"错误\" | 上传失败"};
    QTest::newRow("box counted while an answerer for no box lives")
        << "countsABoxWhileAnAnswererForNoBoxLives" << true
        << QStringList {"FAIL!  : InnerFunctions::countsABoxWhileAnAnswererForNoBoxLives()",
                        "A box was counted on an open one while an answerer for no box lived: \"错误\" | 下载失败",
                        "Actual   (none.toldCount()): 1"};
    QTest::newRow("box opened while an answerer for no box lives")
        << "opensABoxWhileAnAnswererForNoBoxLives" << true
        << QStringList {"FAIL!  : InnerFunctions::opensABoxWhileAnAnswererForNoBoxLives()",
                        "A box opened that no answerer expected: \"错误\" | 解析失败", "Actual   (none.toldCount()): 1"};
    QTest::newRow("box handed over while an answerer for no box lives")
        << "handsABoxOverWhileAnAnswererForNoBoxLives" << true
        << QStringList {"FAIL!  : InnerFunctions::handsABoxOverWhileAnAnswererForNoBoxLives()",
                        "A box opened that no answerer expected: \"错误\" | 刚交来的提示",
                        "Actual   (none.toldCount()): 1"};
    QTest::newRow("box taken, its answer still to come")
        << "takesABoxWhoseAnswerIsStillToCome" << true
        << QStringList {"FAIL!  : InnerFunctions::takesABoxWhoseAnswerIsStillToCome() Compared values are not the same",
                        "Actual   (catcher.toldCount()): 1"};
    QTest::newRow("further box counted")
        << "countsAFurtherBox" << true
        << QStringList {"FAIL!  : InnerFunctions::countsAFurtherBox() Compared values are not the same",
                        "further.toldCount()"};
    QTest::newRow("box after the boxes expected")
        << "readsOnlyTheFirstOfTheBoxes" << true
        << QStringList {"FAIL!  : InnerFunctions::readsOnlyTheFirstOfTheBoxes()",
                        "A box opened that no answerer expected: \"提示\" | 上线失败"};
    QTest::newRow("box taken down before its answer")
        << "takesItsBoxDownBeforeTheAnswer" << true
        << QStringList {"FAIL!  : InnerFunctions::takesItsBoxDownBeforeTheAnswer()",
                        "box \"提示\" (自己关掉的提示) was taken down before its answer (press 0x400) could be given"};
    QTest::newRow("box left open, run with exec()")
        << "leavesABoxRunWithExec" << true
        << QStringList {"FAIL!  : InnerFunctions::leavesABoxRunWithExec()",
                        "A box left open was run with exec() and held the test for 300 ms, with nobody left to click "
                        "it: \"错误\" | 没人点的提示"};
    QTest::newRow("box left open, shown, beside a local loop")
        << "leavesAShownBoxWhileALocalLoopRuns" << false
        << QStringList {"PASS   : InnerFunctions::leavesAShownBoxWhileALocalLoopRuns()"};
    QTest::newRow("box posted by the last function")
        << "postsABoxAndEnds" << true
        << QStringList {"FAIL!  : outside every test function: A box opened that no answerer expected: \"提示\" | 迟到的提示"};
    QTest::newRow("box handed over in the last function")
        << "handsABoxOverAndEnds" << true
        << QStringList {"FAIL!  : outside every test function: A box opened that no answerer expected: \"错误\" | 交来的提示"};
}

void tst_strayboxes::programFailsWhereACheckWasSkipped()
{
    QFETCH(QString, function);
    QFETCH(bool, fails);
    QFETCH(QStringList, said);
    QProcess inner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kInner), QStringLiteral("1"));
    inner.setProcessEnvironment(environment);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    const auto end = qScopeGuard([&inner] {
        if (inner.state() != QProcess::NotRunning) {
            inner.kill();
            inner.waitForFinished(10000);
        }
    });
    inner.start(QCoreApplication::applicationFilePath(), {function});
    QVERIFY2(inner.waitForFinished(120000), qPrintable(inner.errorString()));
    const QString output = QString::fromUtf8(inner.readAll());
    QCOMPARE(inner.exitStatus(), QProcess::NormalExit);
    QVERIFY2((inner.exitCode() != 0) == fails, qPrintable(output));
    for (const QString& text : said)
        QVERIFY2(output.contains(text), qPrintable(output));
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kInner)) {
        InnerFunctions inner;
        return QTest::qExec(&inner, argc, argv);
    }
    tst_strayboxes outer;
    return QTest::qExec(&outer, argc, argv);
}

#include "tst_strayboxes.moc"
