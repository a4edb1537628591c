// The resource-sync guide: the archive and test texts it makes of a resource
// path, where its layout places them, and its download against the
// stand-in: the link opens only as a web page, failures and refusals are
// told, and the animation runs only while a request does.

#include "foundation/ServerUrls.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/widgets/ExternalLink.h"
#include "foundation/widgets/mywidget.h"
#include "jobs/TrialScript.h"
#include "jobs/syn_widget.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/ModalAnswerer.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/WidgetGrab.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

// Keeps the addresses in the order they arrive, so a test can both count them and look at the
// first.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};


} // namespace

class tst_syn_widget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void textsOfAResourcePath_data();
    void textsOfAResourcePath();
    void layoutPlacesTheCells();
    void downloadOpensTheArchiveLink();
    void downloadFailures_data();
    void downloadFailures();

private:
    // The service is built after this directory and released before it.
    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    // Filled by the hook set in initTestCase and emptied by init, so each test or data row counts
    // only its own links.
    UrlCatcher m_browser;
    // Read from the service once, in initTestCase; the download tests pass it to the guide as a
    // path the service knows.
    QString m_resPath;
};

// Qt Test runs this once before the tests, and a failed check here skips all of them, so the later
// tests may rely on the sign-in and on m_resPath.
void tst_syn_widget::initTestCase()
{
    applyConsoleLook();
    // What the page hands to the browser is caught here.
    setWebAddressHookForTesting([this](const QUrl& url) {
        m_browser.open(url);
        return true;
    });
    m_work = std::make_unique<TempWorkDir>();
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    QVERIFY(signInForTest(*m_service, {{"plat", "a"}, {"main_chid", "80001"}}));
    // A seeded small package whose resources were split out.
    const QJsonArray made = m_service->sql(
        "SELECT md5, vercode, pkgname FROM jobs WHERE script = 'sdktrial.php' AND respath != '' LIMIT 1");
    // LIMIT 1 allows one row at most, so this stops a run whose seed has no such job before empty
    // fields go into the request.
    QCOMPARE(made.size(), 1);
    const QJsonObject job = made.first().toObject();
    const JobRequest request = TrialScript::resPath("80001", job.value("vercode").toString(),
                                                    job.value("pkgname").toString(), job.value("md5").toString());
    // Posted directly, not through syn_widget, so the path used later does not depend on the class
    // being tested.
    const ServiceReply reply(request.post(g_urlSdkTrial), request.tag);
    QVERIFY2(reply.isSuccess(), qPrintable(reply.message()));
    m_resPath = reply.dataObject().value("fullrespath").toString();
    // The ending has the form of the paths in the text tests, such as "20201224_1/".
    QVERIFY(m_resPath.endsWith("_1/"));
}

void tst_syn_widget::init()
{
    // The catcher and the journal are both counted by the tests, so each test or data row starts
    // with them empty.
    m_browser.opened.clear();
    m_service->clearJournal();
}

void tst_syn_widget::cleanup()
{
    // A fault set by one row of downloadFailures must not answer the next; the "refused" row needs
    // the service's own reply.
    m_service->clearFaults();
}

void tst_syn_widget::cleanupTestCase()
{
    // The hook's lambda captures this object, so an empty one replaces it before the fixture is
    // taken apart.
    setWebAddressHookForTesting({});
    m_service.reset();
    m_work.reset();
}

// The expected values fit a cut eleven characters from the end: "20201224_1/" is the tail and what
// precedes it the head. The archive name is the tail without its slashes. A path under eleven
// characters, such as "res/1/", is expected whole in both head and tail, and its archive name is
// "res1".
void tst_syn_widget::textsOfAResourcePath_data()
{
    QTest::addColumn<QString>("resPath");
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("tail");

    QTest::newRow("ends in a slash") << "mvres/80001/com.movane.sanguo/100/7/20201224_1/" << "20201224_1"
                                     << "mvres/80001/com.movane.sanguo/100/7/" << "20201224_1/";
    QTest::newRow("eleven characters") << "20201224_1/" << "20201224_1" << "" << "20201224_1/";
    QTest::newRow("shorter") << "res/1/" << "res1" << "res/1/" << "res/1/";
    QTest::newRow("empty") << "" << "" << "" << "";
}

void tst_syn_widget::textsOfAResourcePath()
{
    QFETCH(QString, resPath);
    QFETCH(QString, archive);
    QFETCH(QString, head);
    QFETCH(QString, tail);
    syn_widget guide("80001", resPath);
    QCOMPARE(guide.instructionText(), QStringLiteral("把同步资源包%1.zip 下载 下来，解压到源站根目录下").arg(archive));
    const QString domain = syn_widget::kExampleDomain;
    // The three-argument arg fills all places in one pass, so a percent sign in the path could not
    // be taken for a place. In the first row the head ends the address line, and after an empty
    // line comes "20201224_1/mvres.zip".
    QCOMPARE(guide.testText(), QStringLiteral("测试方式: 确保 http://%1/%2\n\n%3mvres.zip 能正常下载，其中%1表示CDN加速域名，"
                                              "测试时替换为自己的域名")
                                   .arg(domain, head, tail));
}

void tst_syn_widget::layoutPlacesTheCells()
{
    // The tags in the path give the plain-text check below its point.
    syn_widget guide("80001", "<b>x</b>/20201224_1/");
    QHBoxLayout* outer = guide.buildLayout();
    QCOMPARE(outer->contentsMargins(), QMargins(20, 20, 20, 30));
    auto* group = qobject_cast<QGroupBox*>(outer->itemAt(0)->widget());
    QVERIFY(group);
    QCOMPARE(group->title(), QStringLiteral("资源同步"));
    // The grid is not the group's own layout but the first item nested in it.
    auto* grid = qobject_cast<QGridLayout*>(group->layout()->itemAt(0)->layout());
    QVERIFY(grid);
    // Gives row, column and column span. For a widget that is not in the grid, indexOf is -1 and
    // the starting values stay, so the result {-1, -1, 0} matches no expected place.
    const auto place = [grid](QWidget* widget) {
        int row = -1, column = -1, rows = 0, columns = 0;
        grid->getItemPosition(grid->indexOf(widget), &row, &column, &rows, &columns);
        return QList<int> {row, column, columns};
    };
    QLabel* note = nullptr;
    QLabel* instruction = nullptr;
    QLabel* test = nullptr;
    // The labels are told apart by their texts. One with another text leaves its pointer null, and
    // the check after the loop stops the test before the pointer is used.
    for (QLabel* label : group->findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("说明:"))
            note = label;
        else if (label->text() == guide.instructionText())
            instruction = label;
        else if (label->text() == guide.testText())
            test = label;
    }
    QVERIFY(note && instruction && test);
    QCOMPARE(place(note), (QList<int> {0, 0, 1}));
    QCOMPARE(place(instruction), (QList<int> {0, 1, 1}));
    QCOMPARE(place(guide.downloadButton), (QList<int> {1, 1, 1}));
    // The test text starts in column 0 and spans both columns, below the note and the button.
    QCOMPARE(place(test), (QList<int> {2, 0, 2}));
    // The path is the service's: shown as text, never as markup.
    QCOMPARE(test->textFormat(), Qt::PlainText);
    QVERIFY(test->textInteractionFlags() & Qt::TextSelectableByMouse);
    QCOMPARE(test->toolTip(), QStringLiteral("鼠标双击选中 Ctrl+C 复制即可"));
    QCOMPARE(guide.downloadButton->toolTip(), QStringLiteral("请耐心等待"));
}

void tst_syn_widget::downloadOpensTheArchiveLink()
{
    // Shown as the records pages show it; the link opens in the browser.
    syn_widget guide("80001", m_resPath);
    guide.url = g_urlSdkTrial;
    guide.shell->initDialog(QStringLiteral("同步指引"), guide.buildLayout(), QMargins(10, 0, 10, 0), QSize(800, 450));
    // The test makes this connection itself; the two links and two requests counted below show
    // that one press means one download.
    connect(guide.downloadButton, &QPushButton::clicked, &guide, &syn_widget::syn_down);
    QVERIFY(!guide.isAnimating());
    ModalAnswerer shown;
    // The steps are handed over before execDialog is called, and they end by closing the dialog
    // themselves.
    shown.leave([&guide](QWidget* dialog) {
        grabs::grabToPng(dialog, "syn_widget");
        guide.downloadButton->click();
        guide.downloadButton->click(); // each press asks again
        dialog->close();
    });
    guide.shell->execDialog();
    QVERIFY2(shown.done(), qPrintable(shown.error()));
    QVERIFY(!guide.isAnimating());

    QCOMPARE(m_browser.opened.size(), 2);
    const QUrl link = m_browser.opened.first();
    QCOMPARE(link.scheme(), QStringLiteral("http"));
    QVERIFY2(link.path().endsWith(".zip"), qPrintable(link.toString()));
    const QList<QJsonObject> journal = m_service->journal("sdktrial.php");
    QCOMPARE(journal.size(), 2);
    const QJsonObject sent = journal.first().value("map").toObject();
    QCOMPARE(sent.value("action").toString(), QStringLiteral("resDownload"));
    QCOMPARE(sent.value("chid").toString(), QStringLiteral("80001"));
    // The request carries the path whole, not cut into head and tail as in the texts.
    QCOMPARE(sent.value("resPath").toString(), m_resPath);
}

// An empty fault means that none is set and the service answers by itself. The title tells the two
// kinds apart: "错误" when the request brought no accepted reply, "警告" when the reply was accepted
// but its link was not.
void tst_syn_widget::downloadFailures_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("resPath"); // empty: the seeded one
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    QTest::newRow("transport") << QJsonObject {{"status", 503}} << "" << "错误" << "Syn_Down";
    QTest::newRow("refused") << QJsonObject {} << "mvres/none/20200101_1/" << "错误" << "没有找到该资源路径";
    // The link alone would pass as a web address; the missing code is what makes this reply a
    // failure.
    QTest::newRow("no code") << QJsonObject {{"reply", QJsonObject {{"msg", ""}, {"data", "http://x.test/a.zip"}}}}
                             << "" << "错误" << "Syn_Down";
    // The code is the number 0 here and the text "0" in the next row. Both count as success, so
    // both rows get as far as the check of the link.
    QTest::newRow("local file link")
        << QJsonObject {{"reply", QJsonObject {{"code", 0}, {"msg", ""}, {"data", "file:///etc/passwd"}}}} << ""
        << "警告" << "file:///etc/passwd";
    QTest::newRow("script link")
        << QJsonObject {{"reply", QJsonObject {{"code", "0"}, {"msg", ""}, {"data", "javascript:alert(1)"}}}} << ""
        << "警告" << "javascript:alert(1)";
}

void tst_syn_widget::downloadFailures()
{
    QFETCH(QJsonObject, fault);
    QFETCH(QString, resPath);
    QFETCH(QString, title);
    QFETCH(QString, text);
    // The key joins the script and the action, so the fault meets the request that syn_down sends.
    if (!fault.isEmpty())
        QVERIFY(m_service->setFault("sdktrial.php:resDownload", fault));
    syn_widget guide("80001", resPath.isEmpty() ? m_resPath : resPath);
    guide.url = g_urlSdkTrial;
    // Made before syn_down is called, so that the notice raised during that call gets its Ok.
    ModalAnswerer box(QMessageBox::Ok);
    guide.syn_down();
    QVERIFY2(box.done(), qPrintable(box.error()));
    QCOMPARE(box.title(), title);
    QVERIFY2(box.text().contains(text), qPrintable(box.text()));
    // Holds for every row: however the download fails, the animation has ended and no link has
    // reached the browser.
    QVERIFY(!guide.isAnimating());
    QVERIFY(m_browser.opened.isEmpty());
}

// The classes with Q_OBJECT are defined in this source file, so their generated code has to be
// included here.
QTEST_MAIN(tst_syn_widget)
#include "tst_syn_widget.moc"
