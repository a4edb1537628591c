// The merge worker with the Merger stand-in: the command line the tool gets
// for each kind of input, and the row states reported for each way the tool
// can end.

#include "foundation/LoginValues.h"
#include "foundation/check/ZipArchive.h"
#include "integration/merge/PackRow.h"
#include "integration/merge/PackWorker.h"
#include "support/TempWorkDir.h"
#include "support/TestPaths.h"
#include "support/ZipFixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

// Sends jobs to the worker across threads, as the integration page does.
class JobSender : public QObject
{
    Q_OBJECT
signals:
    // The parameters follow PackWorker::startProcess in order and type, because init connects the
    // two by pointer. Strings next to each other can be swapped without a compile error, so a
    // change to one list has to be made in the other by hand.
    void operate(int, QString, QString, int, QList<int>, QString, QString, QString, QString, QString, QString,
                 QString, QString, QString);
};

// Environment switches of the stand-in for one test, removed afterwards.
class ScopedEnv
{
public:
    // Variables belong to the whole process, so one left set would reach the tool started by the
    // next test. A name set twice is listed twice, and unsetting it a second time changes nothing.
    ~ScopedEnv()
    {
        for (const QByteArray& name : m_names)
            qunsetenv(name.constData());
    }
    void set(const QByteArray& name, const QByteArray& value)
    {
        qputenv(name.constData(), value);
        m_names << name;
    }

private:
    QList<QByteArray> m_names;
};

} // namespace

class tst_packworker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void commandLine_data();
    void commandLine();
    void endings_data();
    void endings();
    void outputPathNextToInput();

private:
    QString makePackage(const QString& relative);
    QList<int> runJob(const QString& inapk, const QString& version = QString(), const QString& showMode = QString());
    QStringList lastRecordedArguments() const;

    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<QThread> m_thread;
    // Has no parent, since moveToThread refuses an object that has one. It lives on m_thread, and
    // cleanup deletes it once that thread has ended.
    PackWorker* m_worker = nullptr;
    JobSender m_sender;
    ScopedEnv* m_env = nullptr;
};

void tst_packworker::initTestCase()
{
    // The flag list crosses threads in a queued signal, so Qt has to copy it into an event and
    // needs its type registered before the first emission.
    qRegisterMetaType<QList<int>>("QList<int>");
    QVERIFY2(QFileInfo(testpaths::workDir() + "/data/apkmerger/Merger").isExecutable(), "the Merger stand-in is built");
}

void tst_packworker::init()
{
    m_work = std::make_unique<TempWorkDir>();
    QVERIFY(QDir().mkpath("data/apkmerger"));
    QVERIFY(QFile::link(testpaths::workDir() + "/data/apkmerger/Merger", m_work->filePath("data/apkmerger/Merger")));
    QVERIFY(QDir().mkpath("data/apkmerger/sdkapk/downloading/80001"));
    QVERIFY(ZipFixtures::writeZip(m_work->filePath("data/apkmerger/sdkapk/downloading/80001/sdk.apk"),
                                  {{"classes.dex", "sdk classes"}}));
    QVERIFY(m_work->writeFile("data/apkmerger/overlay/80001/abc/AndroidManifest.xml", "<manifest/>"));
    QVERIFY(m_work->writeFile("data/apkmerger/overlay/80001/abc/res/drawable-nodpi/movane_main_background_normal.jpg",
                              "\xff\xd8\xff jpeg"));
    // This value has to turn up after "-n" in the command line. It is no argument of the job's
    // signal, so the worker gets it from the login values.
    setLoginValue("secid", "sec-42");
    m_env = new ScopedEnv;
    // The record lies in this test's own directory, so arguments written during an earlier test
    // cannot be read as this one's.
    m_env->set("MOVANE_MERGER_RECORD", m_work->filePath("merger-arguments.jsonl").toLocal8Bit());

    m_thread = std::make_unique<QThread>();
    m_worker = new PackWorker;
    m_worker->moveToThread(m_thread.get());
    // Qt picks the connection type at each emission. Sender and worker live on different threads,
    // so startProcess is queued and runs on m_thread while the emit returns at once.
    connect(&m_sender, &JobSender::operate, m_worker, &PackWorker::startProcess);
    m_thread->start();
}

void tst_packworker::cleanup()
{
    // The order matters: stop runs on the worker's thread and needs its event loop, so it comes
    // before quit; a blocking call after the loop had ended would wait forever. The worker is
    // deleted only after wait, and the working directory is removed after the worker.
    QMetaObject::invokeMethod(m_worker, &PackWorker::stop, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
    m_worker = nullptr;
    m_thread.reset();
    m_sender.disconnect();
    delete m_env;
    m_env = nullptr;
    m_work.reset();
    clearLoginValues();
}

QString tst_packworker::makePackage(const QString& relative)
{
    const QString path = m_work->filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The META-INF entries play the part of an existing signature, so commandLine can tell that
    // the merged package no longer has them.
    const bool written = ZipFixtures::writeZip(path, {{"AndroidManifest.xml", "binary manifest"},
                                                      {"classes.dex", ZipFixtures::markerBytes(4096, 7)},
                                                      {"resources.arsc", "table", true},
                                                      {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"},
                                                      {"META-INF/CERT.SF", "sf"},
                                                      {"META-INF/CERT.RSA", "rsa"}});
    return written ? path : QString();
}

// Runs one job through the worker's thread and returns the states reported
// until the job ended (3 or 4).
QList<int> tst_packworker::runJob(const QString& inapk, const QString& version, const QString& showMode)
{
    // The spy is in place before the job is sent; otherwise a quick first report could be missed.
    QSignalSpy states(m_worker, &PackWorker::process_state);
    // The 7 identifies the job and has to come back in each report. The list {1, 0, 1} becomes "-d
    // 1 -e 0 -g 1". The two colours change places: the second, #99ff99, follows "-j" and the
    // first, #aebdff, follows "-k".
    emit m_sender.operate(80001, "abc", inapk, 7, QList<int> {1, 0, 1}, "#aebdff", "#99ff99", version, showMode,
                          "1", "#000001", "#000002", "#000003", "#000004");
    // Looks at the last state, not at the number of reports: a missing tool gives MergeFailed
    // alone, with no Merging before it.
    const auto ended = [&states] {
        return !states.isEmpty() && states.last().at(1).toInt() != PackState::Merging;
    };
    // A timeout gives an empty list. No expected list is empty, so the caller's comparison then
    // fails.
    if (!QTest::qWaitFor(ended, 20000))
        return {};
    // What the worker's thread had to do by now has run: a second report would be there.
    QMetaObject::invokeMethod(m_worker, [] {}, Qt::BlockingQueuedConnection);
    QList<int> result;
    for (const QList<QVariant>& report : states) {
        // A report for another job makes the whole result {-1}, which matches no expected list.
        if (report.at(0).toInt() != 7)
            return {-1};
        result << report.at(1).toInt();
    }
    return result;
}

QStringList tst_packworker::lastRecordedArguments() const
{
    QFile file(m_work->filePath("merger-arguments.jsonl"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The record holds one JSON array per line, and the last line belongs to the latest run.
    // Without trimmed, the final newline would make split return an empty last element.
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    QStringList arguments;
    for (const QJsonValue& value : QJsonDocument::fromJson(lines.last()).array())
        arguments << value.toString();
    return arguments;
}

void tst_packworker::commandLine_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("aab");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("showMode");

    // "00123" has to arrive with its zeros, so the version is handled as text and not as a number.
    QTest::newRow("apk") << "games/a.apk" << false << "00123" << "1";
    QTest::newRow("aab") << "games/b.aab" << true << "7" << "0";
    QTest::newRow("upper-case AAB is an APK") << "games/game.AAB" << false << "" << "2";
    QTest::newRow("blank in the path") << "my games/a b.apk" << false << "1" << "2";
    QTest::newRow("no version, no show mode") << "games/c.apk" << false << "" << "";
}

void tst_packworker::commandLine()
{
    QFETCH(QString, input);
    QFETCH(bool, aab);
    QFETCH(QString, version);
    QFETCH(QString, showMode);

    const QString inapk = makePackage(input);
    QVERIFY(!inapk.isEmpty());
    // The extra parentheses keep the commas of the braced list from being read as further macro
    // arguments.
    QCOMPARE(runJob(inapk, version, showMode), (QList<int> {PackState::Merging, PackState::Merged}));

    // Put together by hand instead of through outputPathFor, so the naming is checked on its own:
    // games/a.apk gives 80001_abc_packed_a.apk in the same folder.
    const QString output = QFileInfo(inapk).absolutePath() + "/80001_abc_packed_" + QFileInfo(inapk).fileName();
    // The inputs have fixed places: APK, SDK package, AAB. The place that is not used holds a
    // single blank, so the later arguments do not move. The overlay and SDK paths are relative to
    // data/apkmerger, the folder named after "-t".
    const QStringList expected {
        "-c", "ApkMerger.cfg", "-o", output, "-l", "overlay/80001/abc",
        aab ? " " : inapk, "sdkapk/downloading/80001/sdk.apk", aab ? inapk : " ",
        "-d", "1", "-e", "0", "-g", "1",
        "-j", "#99ff99", "-k", "#aebdff",
        "-m", version, "-n", "sec-42", "-a", "80001", "-z", "abc", "-p", showMode, "-r", "1",
        "-t", QDir::currentPath() + "/data/apkmerger",
        "-bcgs", "#000001", "-bcge", "#000002", "-pcgs", "#000003", "-pcge", "#000004"};
    const QStringList recorded = lastRecordedArguments();
    // An empty version or show mode still takes its place, so the count is 41 in every row.
    // Checking it first makes a lost argument show up as a plain number.
    QCOMPARE(recorded.size(), 41);
    QCOMPARE(recorded, expected);

    // The package the tool wrote: no signature left, the overlay and the
    // options it received inside.
    QVERIFY(QFileInfo(output).isFile());
    const QStringList entries = ZipArchive::entryNames(output);
    QVERIFY(entries.contains("classes.dex"));
    QVERIFY(!entries.contains("META-INF/CERT.RSA"));
    QVERIFY(!entries.contains("META-INF/MANIFEST.MF"));
    QVERIFY(entries.contains(aab ? "base/res/drawable-nodpi/movane_main_background_normal.jpg"
                                 : "res/drawable-nodpi/movane_main_background_normal.jpg"));
    QByteArray options;
    QVERIFY(ZipArchive::readEntry(output, "assets/movane/merge_options.json", &options));
    // The tool stores the arguments it was given in the package, so the same 41 are expected
    // there.
    QCOMPARE(QJsonDocument::fromJson(options).object().value("arguments").toArray().size(), 41);
    QVERIFY(ZipArchive::testEntries(output));
    QVERIFY(!QDir("SystemLog/merger_log").entryList(QDir::Files).isEmpty());
}

void tst_packworker::endings_data()
{
    QTest::addColumn<QByteArray>("switchName");
    QTest::addColumn<QByteArray>("switchValue");
    QTest::addColumn<bool>("earlierOutput");
    QTest::addColumn<bool>("toolPresent");
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<bool>("outputAfter");

    // Merged needs both an exit code of 0 and an output file; the rows below take away one or the
    // other.
    const QList<int> merged {PackState::Merging, PackState::Merged};
    const QList<int> failed {PackState::Merging, PackState::MergeFailed};
    QTest::newRow("success") << QByteArray() << QByteArray() << false << true << merged << true;
    QTest::newRow("success over an earlier output") << QByteArray() << QByteArray() << true << true << merged << true;
    QTest::newRow("exit 0 without output") << QByteArray("MOVANE_MERGER_NO_OUTPUT") << QByteArray("1") << false << true
                                           << failed << false;
    // The earlier file has to be gone afterwards. If it stayed, a run that wrote nothing could
    // pass for a success.
    QTest::newRow("earlier output, tool writes nothing") << QByteArray("MOVANE_MERGER_NO_OUTPUT") << QByteArray("1")
                                                         << true << true << failed << false;
    // The file of a failed run is left in place; only the reported state tells that it failed.
    QTest::newRow("exit 1 with output") << QByteArray("MOVANE_MERGER_EXIT") << QByteArray("1") << false << true
                                        << failed << true;
    QTest::newRow("crash") << QByteArray("MOVANE_MERGER_CRASH") << QByteArray("1") << true << true << failed << false;
    // The tool never starts, so Merging is not reported and MergeFailed is the only state.
    QTest::newRow("tool missing") << QByteArray() << QByteArray() << false << false
                                  << QList<int> {PackState::MergeFailed} << false;
}

void tst_packworker::endings()
{
    QFETCH(QByteArray, switchName);
    QFETCH(QByteArray, switchValue);
    QFETCH(bool, earlierOutput);
    QFETCH(bool, toolPresent);
    QFETCH(QList<int>, states);
    QFETCH(bool, outputAfter);

    const QString inapk = makePackage("games/a.apk");
    const QString output = PackWorker::outputPathFor(80001, "abc", inapk);
    if (earlierOutput)
        QVERIFY(m_work->writeFile("games/80001_abc_packed_a.apk", "left by an earlier run"));
    // Set before the job is sent, because a child process gets its environment when it is started.
    if (!switchName.isEmpty())
        m_env->set(switchName, switchValue);
    if (!toolPresent)
        QVERIFY(QFile::remove("data/apkmerger/Merger"));

    QCOMPARE(runJob(inapk), states);
    QCOMPARE(QFileInfo(output).isFile(), outputAfter);
    // The earlier file is plain text, so it would not pass as a ZIP archive.
    if (outputAfter)
        QVERIFY(ZipArchive::testEntries(output));   // never the earlier run's file
}

void tst_packworker::outputPathNextToInput()
{
    // The ClientChID keeps the packages of one game for several channels apart.
    QCOMPARE(PackWorker::outputPathFor(12345, "store_01", "/d/games/abc.apk"),
             QStringLiteral("/d/games/12345_store_01_packed_abc.apk"));
    QCOMPARE(PackWorker::outputPathFor(12345, "store_02", "/d/games/abc.apk"),
             QStringLiteral("/d/games/12345_store_02_packed_abc.apk"));
    QCOMPARE(PackWorker::outputPathFor(12345, "s", "/d/my games/x.aab"), QStringLiteral("/d/my games/12345_s_packed_x.aab"));
    // The prefix goes on the file name and not on the folder, so the signed package lies beside
    // the unsigned one.
    QCOMPARE(PackWorker::signedOutputPathFor(12345, "store_01", "/d/my games/x.aab"),
             QStringLiteral("/d/my games/signed_12345_store_01_packed_x.aab"));
}

// Classes with Q_OBJECT are declared in this source file, so the moc output has to be included
// after them.
QTEST_MAIN(tst_packworker)
#include "tst_packworker.moc"
