// The hardening page's choice of packages, offscreen against the stand-in
// service and the real file checks: a closed mode dialog or a cancelled file
// dialog chooses nothing, a package already queued is refused once, answers
// arriving together are taken in turn, and each row is what the check read,
// going up with its own SDK flag.

#include "FastenPageFixture.h"

#include "support/ApkFixtureBuilder.h"
#include "support/ProbeAnswers.h"
#include "support/WidgetGrab.h"

#include <QMessageBox>
#include <QThread>
#include <QtTest>

#include <atomic>

using namespace fastenpage;

class tst_fasten_win_choices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void duplicatesAndCancelledChoices();
    void answersArrivingTogetherAreTakenInTurn();
    void sdkFlagTravelsWithItsOwnPackage();
    void rowIsWhatTheProbeReads_data();
    void rowIsWhatTheProbeReads();

private:
    Fixture m_fx;
};

void tst_fasten_win_choices::initTestCase()
{
    QString error;
    QVERIFY2(m_fx.setUp(&error), qPrintable(error));
}

void tst_fasten_win_choices::init()
{
    QVERIFY(m_fx.signIn());
}

void tst_fasten_win_choices::cleanup()
{
    m_fx.reset();
}

void tst_fasten_win_choices::cleanupTestCase()
{
    m_fx.tearDown();
}

void tst_fasten_win_choices::duplicatesAndCancelledChoices()
{
    auto page = Fixture::makePage();
    page->uploadTimer()->stop();
    // The rows stay as set here: no state query fails a job the service never saw.
    page->stateTimer()->stop();
    const QString path = m_fx.package("twice.apk");

    // Closing the mode dialog by its window control chooses nothing.
    bool asked = false;
    choosers::setFileChooserHookForTesting([&asked](const QString&, const QString&) {
        asked = true;
        return QStringList();
    });
    {
        ModalAnswerer closeIt;
        closeIt.close([](QWidget* dialog) {
            QCOMPARE(dialog->objectName(), QStringLiteral("FastenUploadDialog"));
            grabs::grabToPng(dialog, "fasten_upload_dialog");
        });
        page->modeButton()->click();
        QVERIFY2(closeIt.done(), qPrintable(closeIt.error()));
    }
    QVERIFY(!asked);
    QVERIFY(!page->fastMode());
    QCOMPARE(page->modeButton()->text(), QStringLiteral("选择模式"));

    // A cancelled file dialog gives the button back and sends nothing.
    Fixture::choose(*page, "极速模式", {});
    QVERIFY(page->fastenModel()->items().isEmpty());

    // The same package twice in one choice: one row, one box.
    {
        choosers::setFileChooserHookForTesting([path](const QString&, const QString&) { return QStringList {path, path}; });
        ModalAnswerer modes;
        modes.pressText("普通模式").press(QMessageBox::Ok);
        page->modeButton()->click();
        QVERIFY2(modes.waitDone(60000), qPrintable(modes.error()));
        QCOMPARE(modes.text(), QStringLiteral("队列中已包含相同的MD5 文件名 %1").arg(path));
        QTRY_VERIFY(page->modeButton()->isEnabled());
    }
    QCOMPARE(page->fastenModel()->items().size(), 1);

    // In fast mode the copy of a package already queued is refused and removed.
    const QString other = m_fx.package("fast-twice.apk");
    Fixture::choose(*page, "极速模式", {other});
    QCOMPARE(page->fastenModel()->items().size(), 2);
    page->fastenModel()->setState(1, FastenItem::Hardening); // its copy was uploaded
    choosers::setFileChooserHookForTesting([other](const QString&, const QString&) { return QStringList {other}; });
    ModalAnswerer again;
    again.pressText("极速模式").press(QMessageBox::Ok);
    page->modeButton()->click();
    QVERIFY2(again.waitDone(60000), qPrintable(again.error()));
    QVERIFY2(again.text().contains("队列中已包含相同的MD5"), qPrintable(again.text()));
    QTRY_VERIFY(page->modeButton()->isEnabled());
    QCOMPARE(page->fastenModel()->items().size(), 2);
    QVERIFY(!QFile::exists(SimplifyWorker::simplifiedPath(other)));
}

void tst_fasten_win_choices::answersArrivingTogetherAreTakenInTurn()
{
    auto page = Fixture::makePage();
    page->uploadTimer()->stop();
    const QString path = m_fx.package("together.apk");
    // The second answer for the same package arrives while the first one's
    // probe runs, before its row exists.
    std::atomic<int> probes {0};
    FastenWin* target = page.get();
    setHelperToolRunHookForTesting([&probes, target, path](const QString&, const QStringList& arguments) {
        if (!arguments.contains(QStringLiteral("check_apk_info")) || probes++ != 0)
            return;
        QMetaObject::invokeMethod(target, "checkMd5Slot", Qt::QueuedConnection, Q_ARG(QString, path), Q_ARG(int, 0));
        QThread::msleep(300);
    });
    ModalAnswerer duplicate(QMessageBox::Ok);
    page->checkMd5Slot(path, 0);
    const bool answered = duplicate.waitDone(30000);
    setHelperToolRunHookForTesting({});
    QVERIFY2(answered, qPrintable(duplicate.error()));
    QCOMPARE(duplicate.text(), QStringLiteral("队列中已包含相同的MD5 文件名 %1").arg(path));
    QCOMPARE(page->fastenModel()->items().size(), 1);
}

void tst_fasten_win_choices::sdkFlagTravelsWithItsOwnPackage()
{
    auto page = Fixture::makePage();
    page->uploadTimer()->stop();
    page->stateTimer()->stop();
    const QString foreign = m_fx.package("foreign.apk", "sec-other");
    const QString own = m_fx.package("own.apk");
    Fixture::choose(*page, "普通模式", {foreign, own});
    QCOMPARE(page->fastenModel()->items().size(), 2);
    QCOMPARE(page->fastenModel()->item(0).nosdk, 1);
    QCOMPARE(page->fastenModel()->item(1).nosdk, 0);
    page->uploadTimer()->start();
    QVERIFY(Fixture::waitForState(*page, 1, FastenItem::Hardening));
    QStringList flags;
    for (const QJsonObject& line : m_fx.service().journal("uploadfile.php")) {
        if (line.value("action") == "chunksMerge")
            flags << line.value("map").toObject().value("nosdk").toString();
    }
    QCOMPARE(flags, (QStringList {"1", "0"}));
}

void tst_fasten_win_choices::rowIsWhatTheProbeReads_data()
{
    QTest::addColumn<bool>("withSdk");     // the package carries the SDK for the channel
    QTest::addColumn<QByteArray>("probe"); // the probe's script; empty: the stand-in
    QTest::addColumn<int>("nosdk");
    QTest::addColumn<QStringList>("texts"); // the row's ClientChid, version code and version name

    QTest::newRow("every fact") << true << QByteArray() << 0 << QStringList {"store01", "7", "1.7"};
    // A fact the probe leaves out reads as an empty text: no SDK, not a failed check.
    QTest::newRow("without the SDK, its facts left out")
        << false << probeanswers::leavingOutWhatThePackageLacks() << 1 << QStringList {"", "7", "1.7"};
    QTest::newRow("an empty answer") << true << QByteArray("echo '{}'\n") << 1 << QStringList {"", "", ""};
    QTest::newRow("empty error beside the facts")
        << true << probeanswers::withEmptyError() << 0 << QStringList {"store01", "7", "1.7"};
    QTest::newRow("error false beside the facts")
        << true << probeanswers::withError("false") << 0 << QStringList {"store01", "7", "1.7"};
}

// The check's answer and the row's facts are read as the page reads them,
// whatever the probe leaves out: the package is queued and goes up with the
// SDK flag the check read.
void tst_fasten_win_choices::rowIsWhatTheProbeReads()
{
    QFETCH(bool, withSdk);
    QFETCH(QByteArray, probe);
    QFETCH(int, nosdk);
    QFETCH(QStringList, texts);
    const HelperToolFixture::StandInsBack standInsBack(m_fx.work().path());
    if (!probe.isEmpty())
        QVERIFY(HelperToolFixture::installScript(m_fx.work().path(), g_pyScriptPath, probe));
    const QString path = m_fx.package(
        QStringLiteral("read-%1.apk").arg(QString(QTest::currentDataTag()).replace(QRegularExpression("\\W+"), "-")));
    if (!withSdk) {
        QString error;
        QVERIFY2(ApkFixtureBuilder().setVersion(7, QStringLiteral("1.7")).addSignatureFiles().build(path, &error),
                 qPrintable(error));
    }

    auto page = Fixture::makePage();
    page->stateTimer()->stop();
    Fixture::choose(*page, "普通模式", {path});
    QCOMPARE(page->fastenModel()->items().size(), 1);
    const FastenItem item = page->fastenModel()->item(0);
    QCOMPARE(item.nosdk, nosdk);
    QCOMPARE((QStringList {item.clientChid, item.versionCode, item.versionName}), texts);
    QVERIFY(Fixture::waitForState(*page, 0, FastenItem::Hardening));
    page->resize(1450, 300);
    grabs::grabToPng(page.get(), QStringLiteral("fasten_win_read_") + QTest::currentDataTag());
    QStringList flags;
    for (const QJsonObject& line : m_fx.service().journal("uploadfile.php")) {
        if (line.value("action") == "chunksMerge")
            flags << line.value("map").toObject().value("nosdk").toString();
    }
    QCOMPARE(flags, QStringList {QString::number(nosdk)});
}

QTEST_MAIN(tst_fasten_win_choices)
#include "tst_fasten_win_choices.moc"
