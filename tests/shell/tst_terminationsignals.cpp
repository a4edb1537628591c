// A console ended by Ctrl-C, by TERM or by the loss of its terminal ends as it
// does when its window is closed: the start-up's own road readies the
// application so that such a signal ends its event loops, and what waits for
// a helper tool stops the tool before the console goes. A signal left to its
// default would end the console at once, its tool running on with no parent.

#include "foundation/GuiWait.h"
#include "foundation/WorkingPaths.h"
#include "foundation/check/HelperTool.h"
#include "shell/ApplicationStart.h"
#include "support/HelperToolFixture.h"
#include "support/LogCapture.h"
#include "support/Patience.h"
#include "support/Rescue.h"
#include "support/TempWorkDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <unistd.h>

class tst_terminationsignals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void signalStopsTheRunningToolAndEndsTheLoop_data();
    void signalStopsTheRunningToolAndEndsTheLoop();
    void signalIgnoredAtStartStaysIgnored();

private:
    TempWorkDir m_work;
};

namespace {

void setHandling(int sig, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

// Set in the copy of this program that plays a console started under nohup.
const char kUnderNohup[] = "TERMINATIONSIGNALS_UNDER_NOHUP";

void (*handlingOf(int sig))(int)
{
    struct sigaction now {};
    sigaction(sig, nullptr, &now);
    return now.sa_handler;
}

qint64 listedPid(const QString& pidFile)
{
    QFile file(pidFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
}

// This process's children that have not ended (from /proc).
QList<qint64> livingChildren()
{
    QList<qint64> found;
    const QByteArray self = QByteArray::number(qint64(getpid()));
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // After the command's closing parenthesis: state, parent.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(0) != "Z" && fields.at(1) == self)
            found << entry.toLongLong();
    }
    return found;
}

} // namespace

void tst_terminationsignals::initTestCase()
{
    QVERIFY(m_work.isValid());
    // As a console started from a terminal has them, whoever started this
    // test; the run of this program that plays a console started under nohup
    // has a hang-up ignored.
    setHandling(SIGINT, SIG_DFL);
    setHandling(SIGTERM, SIG_DFL);
    setHandling(SIGHUP, qEnvironmentVariableIsSet(kUnderNohup) ? SIG_IGN : SIG_DFL);
    prepareApplication();
}

void tst_terminationsignals::signalStopsTheRunningToolAndEndsTheLoop_data()
{
    QTest::addColumn<int>("sig");
    QTest::addColumn<QString>("name");
    QTest::newRow("Ctrl-C") << int(SIGINT) << "SIGINT";
    QTest::newRow("TERM") << int(SIGTERM) << "SIGTERM";
    QTest::newRow("hang-up") << int(SIGHUP) << "SIGHUP";
}

void tst_terminationsignals::signalStopsTheRunningToolAndEndsTheLoop()
{
    QFETCH(int, sig);
    QFETCH(QString, name);

    // Sent to a console that leaves it to its default, the signal would end
    // this test program too.
    QVERIFY2(handlingOf(sig) != SIG_DFL && handlingOf(sig) != SIG_IGN,
             qPrintable(name + " keeps its default: it ends the console at once and leaves its tool running"));

    const QString pidFile = m_work.filePath(name + ".pid");
    QVERIFY(HelperToolFixture::installScript(m_work.path(), g_zipTestPath, HelperToolFixture::hangingScript(pidFile)));
    LogCapture log;

    // The tool runs as a page runs one, the window waiting; the signal comes
    // once it runs.
    HelperToolResult run;
    bool workReturned = false;
    QTimer::singleShot(0, [&] {
        runWhileGuiWaits([&] { run = runHelperTool(g_zipTestPath, {QStringLiteral("package.apk")}, 2 * kPatienceMs); });
        workReturned = true;
    });
    QTimer sender;
    sender.setInterval(10);
    connect(&sender, &QTimer::timeout, [&] {
        if (listedPid(pidFile) > 0) {
            sender.stop();
            ::kill(getpid(), sig);
        }
    });
    sender.start();

    int status = -1;
    {
        Rescue rescue(kPatienceMs, [pidFile] {
            HelperToolFixture::killListed(pidFile);
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(2); },
                                      Qt::QueuedConnection);
        });
        status = QCoreApplication::exec();
        QVERIFY2(!rescue.fired(), "the signal did not end the event loop");
    }
    QCOMPARE(status, 0);
    QVERIFY(workReturned);
    QCOMPARE(run.status, HelperToolResult::Interrupted);
    const qint64 tool = listedPid(pidFile);
    QVERIFY(tool > 0);
    QVERIFY(!HelperToolFixture::processRunning(tool));
    QCOMPARE(livingChildren(), QList<qint64> {});
    QVERIFY2(log.contains(name), qPrintable(log.messages().join('\n')));
    // The same signal again ends the console at once, whatever it waits for.
    QVERIFY(handlingOf(sig) == SIG_DFL);
}

void tst_terminationsignals::signalIgnoredAtStartStaysIgnored()
{
    if (qEnvironmentVariableIsSet(kUnderNohup)) {
        QVERIFY(handlingOf(SIGHUP) == SIG_IGN);
        return;
    }
    // This process handles a hang-up: the check runs in a copy of this
    // program that starts with it ignored, as nohup leaves it.
    QProcess nohup;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kUnderNohup), QStringLiteral("1"));
    nohup.setProcessEnvironment(env);
    nohup.setProcessChannelMode(QProcess::MergedChannels);
    nohup.start(QStringLiteral("nohup"), {QCoreApplication::applicationFilePath(),
                                          QStringLiteral("signalIgnoredAtStartStaysIgnored")});
    const auto ends = qScopeGuard([&nohup] {
        if (nohup.state() != QProcess::NotRunning) {
            nohup.kill();
            nohup.waitForFinished(kPatienceMs);
        }
    });
    QVERIFY2(nohup.waitForFinished(kPatienceMs), qPrintable(nohup.errorString()));
    const QByteArray output = nohup.readAll();
    QVERIFY2(nohup.exitStatus() == QProcess::NormalExit && nohup.exitCode() == 0, output.constData());
    QVERIFY2(output.contains("PASS   : tst_terminationsignals::signalIgnoredAtStartStaysIgnored()"), output.constData());
}

QTEST_MAIN(tst_terminationsignals)
#include "tst_terminationsignals.moc"
