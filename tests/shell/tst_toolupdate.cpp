// The self-update against the local stand-in service: what it asks, the
// console builds it offers and when it ends the console, requests that fail
// and replies it reads, the download dialog, and where each platform's tools
// go.

#include "ToolUpdateFixture.h"

#include "shell/ToolInstaller.h"
#include "shell/ToolUpdateOffer.h"
#include "support/ConsoleEnd.h"
#include "support/HeldRequest.h"
#include "support/ModalAnswerer.h"
#include "support/WidgetGrab.h"
#include "support/ZipFixtures.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTcpServer>

using namespace toolupdate;

namespace {

// A port nothing listens on.
quint16 deadPort()
{
    QTcpServer probe;
    // Port 0 lets the system pick a free port. The probe is destroyed on return and stops
    // listening, so a connection to the returned number is refused at once instead of waiting for
    // a time limit.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

// Most tests drive the updater in two steps: check() sends the query and fills offer(), and
// apply() acts on that offer, opening boxes that block until they are answered. Answers, hooks and
// faults therefore have to be in place before the step that needs them. The fixture's m_service
// journals what was asked of the service, and m_opened collects the web addresses a hook was
// given. replyDataIsRead() and platformBranches() call the offer parser and the installer
// directly.
class tst_toolupdate : public QObject, protected ToolUpdateFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpService(); }
    // Qt Test calls init() and cleanup() around every data row, not once per test function, so a
    // fault or an override set for one row must not be counted on in the next.
    void init() { setUpCase(); }
    void cleanup() { tearDownCase(); }

    void nothingNewLetsTheLoginFollow();
    void consoleBuildOffer_data();
    void consoleBuildOffer();
    void consoleEndAtTheBuildBoxOpensNothing_data();
    void consoleEndAtTheBuildBoxOpensNothing();
    void consoleEndDuringTheQueryTellsNothing();
    void requestProblems_data();
    void requestProblems();
    void replyDataIsRead_data();
    void replyDataIsRead();

    void downloadDialog_data();
    void downloadDialog();

    void platformBranches_data();
    void platformBranches();
};

// Runs check() and apply() in a folder without a state file, then looks at what the service was
// asked. The whole query is compared, so an added field fails the test just as a lost one does.
void tst_toolupdate::nothingNewLetsTheLoginFollow()
{
    TempWorkDir dir;
    ModalAnswerer answerer;
    answerer.close(); // used only if a box wrongly appears
    answerer.setTimeout(1000);

    // check() only asks and apply() only acts on the answer, so apply() without a check() before
    // it would have no offer to work from.
    tool_update updater;
    updater.check();
    updater.apply();
    QCOMPARE(answerer.toldCount(), 0);
    QVERIFY(!updater.exitFlag);
    // An empty chosenUrl is the sign for "nothing offered". kind and flag hold values even then,
    // so they cannot be used to tell.
    QVERIFY(updater.offer().chosenUrl.isEmpty());
    // The first start creates the state file with "0" for both keys.
    QCOMPARE(iniValues(dir.filePath("data/tools/tool_update.ini")),
             (QMap<QString, QString> {{"tool_update_md5", "0"}, {"script_update_md5", "0"}}));

    // The journal is filtered by the name of the service page. Exactly one entry means that
    // apply() did not ask a second time.
    const QList<QJsonObject> requests = m_service->journal(QStringLiteral("mvtool.php"));
    QCOMPARE(requests.size(), 1);
    const QJsonObject map = requests.first().value("map").toObject();
    // Both md5 fields are "0" because the state file has just been created with those values.
    // After an archive is installed, script_md5 carries that archive's MD5 instead.
    QCOMPARE(map, (QJsonObject {{"action", "wexlorupdate"},
                                {"wexlor_md5", "0"},
                                {"script_md5", "0"},
                                {"pc_ver", "215"},
                                {"plat", "1"}}));
    QVERIFY(requests.first().value("form").toString() != QLatin1String("encrypted"));

    // macOS asks with plat "0".
    platform::setKernelTypeForTesting(QStringLiteral("darwin"));
    // A second updater asks again under the changed kernel type. The journal now holds both
    // queries, which is why the last entry is read and not the first.
    tool_update mac;
    mac.check();
    QCOMPARE(m_service->journal(QStringLiteral("mvtool.php")).last().value("map").toObject().value("plat"),
             QJsonValue("0"));
}

void tst_toolupdate::consoleBuildOffer_data()
{
    QTest::addColumn<QString>("offered");    // offer-update argument, or "number-1": the flag as a JSON number
    QTest::addColumn<QString>("answer");     // "ok", "cancel" or "close"
    QTest::addColumn<bool>("ends");
    QTest::addColumn<bool>("okOnly");        // the box has no Cancel button
    QTest::addColumn<bool>("browser");       // the desktop opens web pages

    // A forced build ends the console however its box is left, by Ok or by closing it. An optional
    // one ends it on Ok and lets the start-up go on after Cancel.
    QTest::newRow("forced, Ok") << "build-forced" << "ok" << true << true << true;
    QTest::newRow("forced, box closed") << "build-forced" << "close" << true << true << true;
    QTest::newRow("optional, Ok") << "build-optional" << "ok" << true << false << true;
    QTest::newRow("optional, Cancel") << "build-optional" << "cancel" << false << false << true;
    // The service may send the flag as a JSON number or as text. If the number were not
    // understood, it would fall back to 0, and this optional build would be forced.
    QTest::newRow("flag as the number 1 is optional") << "number-1" << "cancel" << false << false << true;
    // The address is given to the user to copy.
    QTest::newRow("forced, no browser") << "build-forced" << "ok" << true << true << false;
}

// Each row queues its answers, runs check() and apply(), then compares the box, the opened
// address, the exit flag and the state file. In the row without a browser a second box follows the
// first, and it has to contain the address.
void tst_toolupdate::consoleBuildOffer()
{
    QFETCH(QString, offered);
    QFETCH(QString, answer);
    QFETCH(bool, ends);
    QFETCH(bool, okOnly);
    QFETCH(bool, browser);

    TempWorkDir dir;
    seedOldTools(dir);
    // The two values differ from "0" and from each other, so a reset, a swap or an untouched file
    // can be told apart at the end.
    writeIni(dir.filePath("data/tools/tool_update.ini"), "1111", "2222");
    QString url;
    if (offered == "number-1") {
        // This reply is built by hand because the flag must be a JSON number. The outer "data" is
        // a text that itself contains JSON; an object in that place would be read as no offer.
        url = m_service->url("files/movane-console-setup.html");
        // With a tools archive as well: the build wins.
        const QJsonObject inner {{"wexlor_url", url}, {"wexlor_flag", 1}, {"script_url", m_service->url("files/x.zip")},
                                 {"script_md5", "0123456789abcdef0123456789abcdef"}};
        setReply({{"code", 0}, {"msg", "success"},
                  {"data", QString::fromUtf8(QJsonDocument(inner).toJson(QJsonDocument::Compact))}});
    } else {
        offer({offered});
        // The address is built again here from the same file name that the service offers, since
        // the box text and the opened address are compared with it in full.
        url = m_service->url("files/movane-console-setup.html");
    }

    // The inspector runs while the box is still on screen, as the buttons are gone once apply()
    // returns. The result is gathered over all buttons, so one visible Cancel button is enough to
    // set it.
    bool cancelShown = false;
    auto inspect = [&cancelShown](QWidget* box) {
        for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
            cancelShown |= b->isVisible() && b->text() == QStringLiteral("取消");
        grabs::grabToPng(box, "selfupdate-build-box");
    };
    // apply() does not return while its box is open, so the answer is queued beforehand. Answers
    // are used in the order they were queued.
    ModalAnswerer answerer;
    if (answer == "ok")
        answerer.press(QMessageBox::Ok, inspect);
    else if (answer == "cancel")
        answerer.press(QMessageBox::Cancel, inspect);
    else
        answerer.close(inspect);
    // The second box is expected only without a browser. The texts of all its line edits are
    // joined, so the later comparison also fails if there is an extra field with text in it.
    QString copyable;
    if (!browser) {
        answerer.press(QMessageBox::Ok, [&copyable](QWidget* box) {
            for (QLineEdit* line : box->findChildren<QLineEdit*>())
                copyable += line->text();
        });
    }

    tool_update updater;
    // The hook takes the place of the desktop. Returning false acts as a desktop that cannot open
    // pages, but the address is recorded first, so m_opened shows the attempt in that row too.
    setWebAddressHookForTesting([this, browser](const QUrl& u) {
        m_opened << u;
        return browser;
    });
    updater.check();
    QCOMPARE(updater.offer().kind, int(ToolUpdateOffer::ConsoleBuild));
    updater.apply();
    QVERIFY2(answerer.done(), qPrintable(answerer.error()));
    // text() gives the last box answered: the offer itself when the page opened, otherwise the box
    // with the address to copy.
    if (browser) {
        QCOMPARE(answerer.text(), QStringLiteral("发现新版本,点击确认,下载安装包！\n下载地址:%1").arg(url));
    } else {
        QCOMPARE(answerer.text(), QStringLiteral("无法打开网页，请复制下面的地址后在浏览器中打开："));
        QCOMPARE(copyable, url);
    }
    // A forced build must not show a way to refuse, and an optional one must. For "build-forced"
    // okOnly is true, so cancelShown has to stay false.
    QCOMPARE(cancelShown, !okOnly);
    QCOMPARE(updater.exitFlag, ends);
    // Closing the forced box counts as agreement: the page is opened exactly as after Ok. Only a
    // refused optional build opens nothing.
    QCOMPARE(m_opened, ends ? QList<QUrl> {QUrl(url)} : QList<QUrl>());
    // Ending for the build resets both keys, here from 1111 and 2222 to "0", while Cancel keeps
    // them. The values kept are the ones the next query reports.
    QCOMPARE(iniValues(updater.iniPath()),
             ends ? (QMap<QString, QString> {{"tool_update_md5", "0"}, {"script_update_md5", "0"}})
                  : (QMap<QString, QString> {{"tool_update_md5", "1111"}, {"script_update_md5", "2222"}}));
    // No tools archive was fetched.
    QVERIFY(m_service->journal("files").isEmpty());
    // The old script is still there word for word. This matters most in the "number-1" row, whose
    // reply offers a tools archive next to the build.
    QCOMPARE(readAll(dir.filePath("data/CheckApk/py_script")), kOldPyScript.toUtf8());
}

void tst_toolupdate::consoleEndAtTheBuildBoxOpensNothing_data()
{
    QTest::addColumn<QString>("offered");
    QTest::addColumn<bool>("ends"); // the console ends for the build anyway

    QTest::newRow("forced") << "build-forced" << true;
    QTest::newRow("optional") << "build-optional" << false;
}

// Ctrl-C, TERM or a closed terminal ends the console while the build's box
// stands: its loop returns without a click. Nobody saw the box, so no browser
// is started (it would outlive the run) and the state file stays as it was.
void tst_toolupdate::consoleEndAtTheBuildBoxOpensNothing()
{
    QFETCH(QString, offered);
    QFETCH(bool, ends);

    TempWorkDir dir;
    writeIni(dir.filePath("data/tools/tool_update.ini"), "1111", "2222");
    offer({offered});
    const QString url = m_service->url("files/movane-console-setup.html");
    // The hook reports success, so an attempt to open the page would appear in m_opened and would
    // not start a real browser on the machine running the test.
    setWebAddressHookForTesting([this](const QUrl& u) {
        m_opened << u;
        return true;
    });

    tool_update updater;
    updater.check();
    QCOMPARE(updater.offer().kind, int(ToolUpdateOffer::ConsoleBuild));
    QString shown;
    // The helper runs apply() and ends the console when the first box comes up. It hands back that
    // box's text, which proves that the offer had really been shown.
    QVERIFY(endConsoleAtFirstBox([&updater] { updater.apply(); }, &shown));
    QCOMPARE(shown, QStringLiteral("发现新版本,点击确认,下载安装包！\n下载地址:%1").arg(url));
    QCOMPARE(m_opened, QList<QUrl>());
    // The forced build still sets the exit flag although no page was opened. The two are separate
    // results, so the flag alone does not tell whether the user saw the address.
    QCOMPARE(updater.exitFlag, ends);
    // This is where the forced row differs from a clicked or closed box, which resets both keys to
    // "0". Here 1111 and 2222 must survive, so that the next start asks with the same values.
    QCOMPARE(iniValues(updater.iniPath()),
             (QMap<QString, QString> {{"tool_update_md5", "1111"}, {"script_update_md5", "2222"}}));
}

// Ctrl-C, TERM or a closed terminal ends the console while the update query
// waits: the query is given up, which is no failure to tell in a box, and the
// start-up ends.
void tst_toolupdate::consoleEndDuringTheQueryTellsNothing()
{
    TempWorkDir dir;
    // The service keeps the update query unanswered, so check() is certain to be waiting when the
    // console ends. With a quick answer the test would pass or fail by chance.
    HeldRequest held(*m_service, QStringLiteral("mvtool.php"), QStringLiteral("wexlorupdate"));
    QVERIFY(held.isSet());
    // What the termination signal's handler does once the GUI thread reads it.
    held.whenArrived([] { QCoreApplication::quit(); });
    // A box, even one whose loop returns at once, fails the test as it comes.
    ModalAnswerer none;
    tool_update updater;
    // quit() does nothing before an event loop runs, so check() is put off until exec() has
    // started. The quit() after it brings exec() back even if check() returned for some other
    // reason.
    QTimer::singleShot(0, this, [&updater] {
        updater.check();
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    // The query must have reached the service. Otherwise the empty offer below could come from a
    // request that was never sent.
    QCOMPARE(held.arrived(), 1);
    QCOMPARE(none.toldCount(), 0);
    // apply() is not called in this test, so the flag was set by check() itself. The start-up has
    // to look at it straight after the query.
    QVERIFY(updater.exitFlag);
    QVERIFY(updater.offer().chosenUrl.isEmpty());
}

void tst_toolupdate::requestProblems_data()
{
    QTest::addColumn<QString>("problem");
    QTest::addColumn<bool>("boxShown");
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<bool>("ends");

    // An empty boxText with boxShown set means that a box must come but its wording is not
    // compared, as for the two rows where the connection fails.
    QTest::newRow("no service") << "dead" << true << QString() << true;
    QTest::newRow("connection dropped") << "drop" << true << QString() << true;
    QTest::newRow("service refuses") << "refuse" << true << QStringLiteral("服务维护中") << false;
    QTest::newRow("unreadable reply") << "malformed" << true << QStringLiteral("无法识别") << false;
    // The build's address is in this reply, but "data" is an object and not a text with JSON in
    // it. It is passed over without a box.
    QTest::newRow("data as an object offers nothing") << "object" << false << QString() << false;
    QTest::newRow("code 10 as a number") << "ten" << false << QString() << false;
    QTest::newRow("build page not on the web") << "file-url" << true << QStringLiteral("不是 http 或 https") << false;
    QTest::newRow("archive not on the web") << "ftp-url" << true << QStringLiteral("不是 http 或 https") << false;
}

// Failed requests end the start-up; refusals and odd replies only inform;
// addresses that are not web addresses are neither opened nor fetched.
void tst_toolupdate::requestProblems()
{
    QFETCH(QString, problem);
    QFETCH(bool, boxShown);
    QFETCH(QString, boxText);
    QFETCH(bool, ends);

    TempWorkDir dir;
    // Packs the inner object into a text, the form in which "data" is expected. The "object" row
    // leaves this step out on purpose.
    auto dataText = [](const QJsonObject& inner) {
        return QString::fromUtf8(QJsonDocument(inner).toJson(QJsonDocument::Compact));
    };
    // The client is pointed at a closed port, whereas "drop" and "malformed" leave the address
    // alone and let the service misbehave through setFault().
    if (problem == "dead")
        g_urlMvtool = QStringLiteral("http://127.0.0.1:%1/mvtool.php").arg(deadPort());
    else if (problem == "drop")
        QVERIFY(m_service->setFault("mvtool.php:wexlorupdate", {{"drop", true}}));
    else if (problem == "refuse")
        setReply({{"code", "7"}, {"msg", QStringLiteral("服务维护中")}, {"data", ""}});
    else if (problem == "malformed")
        QVERIFY(m_service->setFault("mvtool.php:wexlorupdate", {{"malformed", "<html>502</html>"}}));
    else if (problem == "object")
        setReply({{"code", 0}, {"msg", ""}, {"data", QJsonObject {{"wexlor_url", m_service->url("files/x")}}}});
    else if (problem == "ten")
        setReply({{"code", 10}, {"msg", "new"}, {"data", ""}});
    else if (problem == "file-url")
        setReply({{"code", "0"}, {"msg", ""}, {"data", dataText({{"wexlor_url", "file:///etc/passwd"}, {"wexlor_flag", "0"}})}});
    else if (problem == "ftp-url")
        setReply({{"code", "0"}, {"msg", ""},
                  {"data", dataText({{"script_url", "ftp://127.0.0.1/toolupdate.zip"}, {"script_md5", "x"}})}});

    ModalAnswerer answerer;
    answerer.press(QMessageBox::Ok);
    // Rows that expect no box leave the queued Ok unused, so they get a limit of one second. Rows
    // that do expect one get up to thirty.
    answerer.setTimeout(boxShown ? 30000 : 1000);
    tool_update updater;
    setWebAddressHookForTesting([this](const QUrl& u) {
        m_opened << u;
        return true;
    });
    updater.check();
    updater.apply();
    // check() and apply() are counted together: a problem is told exactly once, and apply() must
    // not add a box of its own after a failed check().
    QCOMPARE(answerer.answeredCount(), boxShown ? 1 : 0);
    if (!boxText.isEmpty())
        QVERIFY2(answerer.text().contains(boxText), qPrintable(answerer.text()));
    QCOMPARE(updater.exitFlag, ends);
    // The hook would have accepted any address, so an empty list means that the file address was
    // turned down before it got that far.
    QVERIFY(m_opened.isEmpty());
    // Neither a request at the service nor a file on disk: the ftp archive is turned down before a
    // download starts.
    QVERIFY(m_service->journal("files").isEmpty());
    QVERIFY(!QFile::exists(dir.filePath("data/tools/toolupdate.zip")));
}

void tst_toolupdate::replyDataIsRead_data()
{
    QTest::addColumn<QJsonValue>("data");
    QTest::addColumn<QString>("chosenUrl");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("flag");

    auto text = [](const QJsonObject& inner) {
        return QJsonValue(QString::fromUtf8(QJsonDocument(inner).toJson(QJsonDocument::Compact)));
    };
    const QString build = QStringLiteral("https://h/setup.html");
    const QString tools = QStringLiteral("http://h/toolupdate.zip");
    // The last two columns are kind and flag. Kind 0 is a console build and kind 1 a tools
    // archive; flag 0 forces a build and 1 leaves the choice.
    QTest::newRow("flag number 1: optional") << text({{"wexlor_url", build}, {"wexlor_flag", 1}}) << build << 0 << 1;
    QTest::newRow("flag number 0: forced") << text({{"wexlor_url", build}, {"wexlor_flag", 0}}) << build << 0 << 0;
    QTest::newRow("flag text 1") << text({{"wexlor_url", build}, {"wexlor_flag", "1"}}) << build << 0 << 1;
    // Whatever cannot be read as a number counts as 0, which means forced. A missing flag, the
    // text "yes" and the JSON value true all end there, so a build becomes optional only through a
    // readable number.
    QTest::newRow("flag missing: forced") << text({{"wexlor_url", build}}) << build << 0 << 0;
    QTest::newRow("flag not a number: forced") << text({{"wexlor_url", build}, {"wexlor_flag", "yes"}}) << build << 0 << 0;
    QTest::newRow("flag true: forced") << text({{"wexlor_url", build}, {"wexlor_flag", true}}) << build << 0 << 0;
    // The flag is taken from the same half of the reply as the address: "2" belongs to the build.
    // In the next row the build's address is empty, so the tools' address and script_flag 3 are
    // used.
    QTest::newRow("build wins over tools") << text({{"wexlor_url", build}, {"wexlor_flag", "2"}, {"script_url", tools}})
                                           << build << 0 << 2;
    QTest::newRow("tools only") << text({{"wexlor_url", ""}, {"script_url", tools}, {"script_flag", "3"}}) << tools << 1
                                << 3;
    // Without an address the result is kind 1 and flag 0, the same kind as a real tools offer.
    // Code that reads kind must look at chosenUrl first.
    QTest::newRow("nothing") << text({{"wexlor_url", ""}, {"script_url", ""}}) << QString() << 1 << 0;
    QTest::newRow("data as an object") << QJsonValue(QJsonObject {{"wexlor_url", build}}) << QString() << 1 << 0;
    QTest::newRow("data text not JSON") << QJsonValue("{wexlor_url") << QString() << 1 << 0;
    // A number is turned into text, so 5 becomes the address "5". Whether an address is a web
    // address is not decided here but when the offer is acted on.
    QTest::newRow("url as a number") << text({{"wexlor_url", 5}}) << QString("5") << 0 << 0;
}

void tst_toolupdate::replyDataIsRead()
{
    QFETCH(QJsonValue, data);
    QFETCH(QString, chosenUrl);
    QFETCH(int, kind);
    QFETCH(int, flag);
    // fromData() needs no service and no updater, so odd replies can be tried on it directly. The
    // local variable hides the fixture's offer() function inside this test.
    const ToolUpdateOffer offer = ToolUpdateOffer::fromData(data);
    QCOMPARE(offer.chosenUrl, chosenUrl);
    QCOMPARE(offer.kind, kind);
    QCOMPARE(offer.flag, flag);
}

void tst_toolupdate::downloadDialog_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("realStart"); // the dialog keeps the real two seconds' start delay
    QTest::newRow("complete, after the real wait") << "complete" << true;
    // "stall" ends through the dialog's own time limit, while the two "closed" rows end through
    // the user, one after the download has begun and one before.
    QTest::newRow("time limit") << "stall" << false;
    QTest::newRow("closed while downloading") << "close-during" << false;
    QTest::newRow("closed before it starts") << "close-before" << false;
}

// Runs the dialog on its own, without an updater around it, and checks how it ends: its result
// code, its failure state and what is left in the target folder.
void tst_toolupdate::downloadDialog()
{
    QFETCH(QString, mode);
    QFETCH(bool, realStart);
    // -1 brings back the real start delay, which startDelayMs() then reports as 2000. It is set
    // before the dialog is built; the other rows keep the short one.
    if (realStart)
        DownLoad::setStartDelayForTesting(-1);
    TempWorkDir dir;
    offer({"tools", "--from", testpaths::workDir()});
    if (mode == "complete")
        QVERIFY(m_service->setFault("files:toolupdate.zip", {{"pace_ms", 50}}));
    else if (mode == "stall" || mode == "close-during")
        QVERIFY(m_service->setFault("files:toolupdate.zip", {{"stall_after", 1000}, {"stall_ms", 60000}}));
    const QString target = dir.filePath("toolupdate.zip");

    DownLoad dialog(m_service->url("files/toolupdate.zip"), target, nullptr);
    // The service stalls for 60000 ms, so this limit of 1500 ms has to end the download. It comes
    // back in the error text as 1.5 seconds.
    if (mode == "stall")
        dialog.setTimeoutMs(1500);
    QCOMPARE(dialog.startDelayMs(), realStart ? 2000 : kQuickStartMs);
    QCOMPARE(dialog.size(), QSize(550, 120));
    auto* label = dialog.findChild<QLabel*>();
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("工具脚本升级中, 请稍等..."));
    QCOMPARE(label->font().pointSize(), 11);

    ModalAnswerer answerer;
    QTimer closer;
    if (mode == "close-before") {
        answerer.close();
    } else {
        answerer.leave();
        if (mode == "close-during") {
            // Both conditions are needed. started() can turn true before the request reaches the
            // service, and closing at that moment would leave the journal empty, where one
            // download is expected below.
            connect(&closer, &QTimer::timeout, &dialog, [&dialog, this] {
                if (dialog.started() && !m_service->journal("files").isEmpty())
                    dialog.close();
            });
            closer.start(100);
        }
    }
    // The real delay is read above from the dialog's own timer: the download
    // starts at the short wait instead of waiting it out.
    if (realStart)
        QTimer::singleShot(kQuickStartMs, &dialog, &DownLoad::download);
    QElapsedTimer clock;
    clock.start();
    const int result = dialog.exec();
    // The timer repeats every 100 ms, so it is stopped before the checks. In the rows that never
    // started it this does nothing.
    closer.stop();
    QVERIFY2(answerer.done(), qPrintable(answerer.error()));
    // Thirty seconds is half the service's stall, so staying below it proves that the dialog did
    // not simply wait until the stall was over.
    QVERIFY(clock.elapsed() < 30000);

    if (mode == "complete") {
        QCOMPARE(result, int(QDialog::Accepted));
        QVERIFY(!dialog.downloadFailed());
        QCOMPARE(dialog.progressValue(), 100);
        QVERIFY(QFile::exists(target));
        QVERIFY(!grabs::grabToPng(&dialog, "selfupdate-download-done").isEmpty());
    } else if (mode == "stall") {
        // A download that failed also ends with Accepted, just like a complete one. The result
        // code only tells whether the user closed the dialog; downloadFailed() has to be asked for
        // the rest.
        QCOMPARE(result, int(QDialog::Accepted));
        QVERIFY(dialog.downloadFailed());
        QVERIFY(dialog.errorString().contains(QStringLiteral("1.5 秒")));
        QVERIFY(!QFile::exists(target));
    } else {
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(dialog.started(), mode == "close-during");
        // Nothing drops the connection: each line of the journal is a download.
        QCOMPARE(m_service->journal("files").size(), mode == "close-during" ? 1 : 0);
        QVERIFY(!QFile::exists(target));
    }
    // The whole folder is listed, so a partial file under some other name would be found as well.
    // Only a complete download may leave anything.
    QCOMPARE(tree(dir.path()), mode == "complete" ? QStringList {"toolupdate.zip"} : QStringList());
}

void tst_toolupdate::platformBranches_data()
{
    QTest::addColumn<QString>("kernel");
    QTest::addColumn<QStringList>("entries");   // below "toolupdate/"; a name ending in "/" is a folder
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QStringList>("present");   // files below the work dir afterwards

    // Four entries but three tools: "CheckApk/py_script" has no .exe and is passed over on
    // Windows. Jars have the same name on each platform and go to the tools folder below
    // apkmerger.
    QTest::newRow("Windows: .exe tools and a jar")
        << "winnt" << QStringList {"Merger/Merger.exe", "CheckApk/py_script.exe", "apktool-cli2.jar", "CheckApk/py_script"}
        << QStringList {"Merger.exe", "py_script.exe", "apktool-cli2.jar"}
        << QStringList {"data/apkmerger/Merger.exe", "data/CheckApk/py_script.exe", "data/apkmerger/tools/apktool-cli2.jar"};
    // A bundle counts as one tool although it consists of several files. The new files are laid
    // over the installed bundle, so kept.txt must still be there afterwards.
    QTest::newRow("macOS: .app bundles")
        << "darwin" << QStringList {"SignAlign/Sign.app/Contents/MacOS/Sign", "SignAlign/Sign.app/Contents/Info.plist"}
        << QStringList {"Sign.app"}
        << QStringList {"data/tools/apktools/Sign.app/Contents/MacOS/Sign", "data/tools/apktools/Sign.app/Contents/Info.plist",
                        "data/tools/apktools/Sign.app/Contents/kept.txt"};
    QTest::newRow("macOS: .exe tools install only the jars")
        << "darwin" << QStringList {"Merger/Merger.exe", "apktool-cli4.jar"} << QStringList {"apktool-cli4.jar"}
        << QStringList {"data/apkmerger/tools/apktool-cli4.jar"};
    // The entry "Merger/readme.txt" creates a folder called Merger, which is also the bare name of
    // a tool. Only files may match here, or the folder would be installed as a program.
    QTest::newRow("Linux: bare names; a folder named like a tool is no tool")
        << "linux" << QStringList {"Merger/readme.txt", "CheckSDK/CheckSdk", "CheckApk/py_script.exe"}
        << QStringList {"CheckSdk"} << QStringList {"data/checksdk/CheckSdk"};
    QTest::newRow("only apktool-cli3.jar") << "linux" << QStringList {"apktool-cli3.jar"}
                                           << QStringList {"apktool-cli3.jar"}
                                           << QStringList {"data/apkmerger/tools/apktool-cli3.jar"};
}

// The archive's tools are looked for in the platform's program form.
void tst_toolupdate::platformBranches()
{
    QFETCH(QString, kernel);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, installed);
    QFETCH(QStringList, present);

    // The kernel type decides which file names count as tools, so it is set before the installer
    // runs. This lets one machine try the Windows, macOS and Linux forms.
    platform::setKernelTypeForTesting(kernel);
    TempWorkDir dir;
    // An installed bundle keeps files that the new one does not bring.
    QVERIFY(dir.writeFile("data/tools/apktools/Sign.app/Contents/kept.txt", "kept"));
    QList<ZipFixtureEntry> zip;
    for (const QString& entry : entries)
        zip.append({"toolupdate/" + entry, ("new " + entry).toUtf8()});
    QVERIFY(ZipFixtures::writeZip(dir.filePath("data/tools/toolupdate.zip"), zip));

    ToolInstaller installer(dir.path());
    QString problem;
    QVERIFY2(installer.install(dir.filePath("data/tools/toolupdate.zip"), &problem), qPrintable(problem));
    // The list is compared in full, so a tool of another platform that slipped through would fail
    // here even if its file landed in the right place.
    QCOMPARE(installer.installed(), installed);
    for (const QString& path : present)
        QVERIFY2(QFile::exists(dir.filePath(path)), qPrintable(path));
    QStringList all = tree(dir.filePath("data"));
    // The archive itself stays after an install. It is taken off the list because its name
    // contains "toolupdate", which the loop below treats as a trace of the unpacked folder.
    all.removeAll("tools/toolupdate.zip");
    // ".new" and ".old" mark staged and set-aside copies. One of them left behind would mean that
    // a replacement had stopped halfway.
    for (const QString& path : all)
        QVERIFY2(!path.endsWith(".new") && !path.endsWith(".old") && !path.contains("toolupdate"), qPrintable(path));
}

// The class with Q_OBJECT is defined in this source file and not in a header, so its moc output
// must be included after it; without that the program does not link.
QTEST_MAIN(tst_toolupdate)
#include "tst_toolupdate.moc"
