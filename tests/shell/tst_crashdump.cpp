#include "shell/CrashDump.h"
#include "support/TempWorkDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>

#include <sys/mman.h>

// The crash is made in a child copy of this test (the slot crashingChild runs
// only there), so the handler's whole path runs for real: the dump file, the
// notice process, and the end of the process by the signal.
class tst_crashdump : public QObject
{
    Q_OBJECT

private slots:
    void fatalSignalWritesDumpAndStartsNotice_data();
    void fatalSignalWritesDumpAndStartsNotice();
    void crashingChild();
};

void tst_crashdump::fatalSignalWritesDumpAndStartsNotice_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("signalName");
    QTest::newRow("segmentation fault") << "segv" << "SIGSEGV";
    QTest::newRow("abort") << "abort" << "SIGABRT";
    QTest::newRow("division by zero") << "fpe" << "SIGFPE";
}

void tst_crashdump::fatalSignalWritesDumpAndStartsNotice()
{
    QFETCH(QString, kind);
    QFETCH(QString, signalName);

    TempWorkDir dir;
    const QString notice = dir.filePath("notice.sh");
    QVERIFY(dir.writeFile("notice.sh", "#!/bin/sh\nprintf '%s' \"$MOVANE_CRASH_NOTICE\" > notice.txt\n"));
    QFile::setPermissions(notice, QFile::permissions(notice) | QFile::ExeOwner);

    QProcess child;
    child.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CRASH_CHILD_KIND", kind);
    env.insert("CRASH_CHILD_NOTICE", notice);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"crashingChild"});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    const QStringList dumps = QDir(dir.path()).entryList({"*.dmp"}, QDir::Files);
    QCOMPARE(dumps.size(), 1);
    QVERIFY2(QRegularExpression("^\\d{4}-\\d{2}-\\d{2}-\\d{2}-\\d{2}-\\d{2}-\\d{3}\\.dmp$").match(dumps.first()).hasMatch(),
             qPrintable(dumps.first()));
    const QDateTime stamp = QDateTime::fromString(dumps.first().left(23), "yyyy-MM-dd-HH-mm-ss-zzz");
    QVERIFY(stamp.isValid());
    QVERIFY(qAbs(stamp.secsTo(QDateTime::currentDateTime())) < 120);

    QFile dump(dir.filePath(dumps.first()));
    QVERIFY(dump.open(QIODevice::ReadOnly));
    const QByteArray report = dump.readAll();
    QVERIFY2(report.contains("signal: " + signalName.toLatin1()), report.constData());
    QVERIFY(report.contains("backtrace:\n"));
    QVERIFY(report.contains("tst_crashdump"));

    QFile marker(dir.filePath("notice.txt"));
    QVERIFY(marker.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromLocal8Bit(marker.readAll()), dumps.first());
}

void tst_crashdump::crashingChild()
{
    const QByteArray kind = qgetenv("CRASH_CHILD_KIND");
    if (kind.isEmpty())
        QSKIP("runs only as the crashing child");
    installCrashHandlers(qEnvironmentVariable("CRASH_CHILD_NOTICE"));
    if (kind == "segv") {
        // A real fault, of a kind the sanitized build lets through: a write to
        // a page without access. (A write through a null pointer is undefined
        // behaviour, which that build reports and aborts on before any fault.)
        void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        QVERIFY(page != MAP_FAILED);
        *static_cast<volatile int*>(page) = 1;
    } else if (kind == "abort") {
        abort();
    } else {
        raise(SIGFPE);
    }
    QFAIL("still alive after the fault");
}

QTEST_GUILESS_MAIN(tst_crashdump)
#include "tst_crashdump.moc"
