// Links opened in the web browser: only http and https addresses go out.

#include "foundation/widgets/DesktopOpener.h"
#include "foundation/widgets/ExternalLink.h"
#include "support/ConsoleLook.h"
#include "support/ModalAnswerer.h"
#include "support/OpenerStandIn.h"
#include "support/Patience.h"
#include "support/WidgetGrab.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QUrl>
#include <QtTest>

namespace {

struct UrlCatcher {
    QList<QUrl> opened;
};

} // namespace

class tst_externallink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyConsoleLook(); }
    void init();
    void cleanup();

    void onlyWebAddressesOpen_data();
    void onlyWebAddressesOpen();
    void emptyAddressOpensNothingSilently();
    void addressTheDesktopCannotOpenIsGivenToCopy_data();
    void addressTheDesktopCannotOpenIsGivenToCopy();
    void browserOpenerIsJudgedByHowItEnds_data();
    void browserOpenerIsJudgedByHowItEnds();

private:
    UrlCatcher m_browser;
};

// Whatever goes to the desktop is caught here, as the browser would take it.
void tst_externallink::init()
{
    m_browser.opened.clear();
    setWebAddressHookForTesting([this](const QUrl& url) {
        m_browser.opened.append(url);
        return true;
    });
}

void tst_externallink::cleanup()
{
    setWebAddressHookForTesting({});
    setOpenerVerdictWindowForTesting(0);
}

void tst_externallink::onlyWebAddressesOpen_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opens");

    QTest::newRow("https") << "https://www.movane.cn/" << true;
    QTest::newRow("http with port and query") << "http://127.0.0.1:8765/showip.php?x=1" << true;
    QTest::newRow("capital scheme") << "HTTPS://www.movane.cn/guide" << true;
    QTest::newRow("surrounding blanks") << "  https://www.movane.cn/guide \n" << true;
    QTest::newRow("local file") << "file:///etc/passwd" << false;
    QTest::newRow("script") << "javascript:alert(1)" << false;
    QTest::newRow("windows share") << "smb://host/share" << false;
    QTest::newRow("ftp") << "ftp://files.example.test/sdk.zip" << false;
    QTest::newRow("mail") << "mailto:someone@example.test" << false;
    QTest::newRow("data") << "data:text/html,<b>x</b>" << false;
    QTest::newRow("relative path") << "showip.php" << false;
    QTest::newRow("local program path") << "/usr/bin/xterm" << false;
    QTest::newRow("no host") << "https:///path" << false;
}

void tst_externallink::onlyWebAddressesOpen()
{
    QFETCH(QString, address);
    QFETCH(bool, opens);
    QCOMPARE(isWebAddress(QUrl(address.trimmed())), opens);

    ModalAnswerer answer;
    if (!opens)
        answer.press(QMessageBox::Ok);
    QCOMPARE(openWebAddress(address), opens);
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    if (opens) {
        QCOMPARE(m_browser.opened, (QList<QUrl> {QUrl(address.trimmed())}));
    } else {
        QVERIFY(m_browser.opened.isEmpty());
        QCOMPARE(answer.title(), QStringLiteral("警告"));
        QVERIFY(answer.text().contains(address.trimmed()));
    }
}

void tst_externallink::emptyAddressOpensNothingSilently()
{
    // No box expected: one would come before the call returns.
    ModalAnswerer answer;
    answer.close();
    QVERIFY(!openWebAddress(QString()));
    QVERIFY(!openWebAddress(QStringLiteral("   ")));
    QCOMPARE(answer.toldCount(), 0);
    QVERIFY(m_browser.opened.isEmpty());
}

void tst_externallink::addressTheDesktopCannotOpenIsGivenToCopy_data()
{
    QTest::addColumn<bool>("browserOpens");
    QTest::newRow("no browser") << false;
    QTest::newRow("browser") << true;
}

// A web page that the desktop could not open is shown to the user in a box
// to copy from; one that opened shows nothing.
void tst_externallink::addressTheDesktopCannotOpenIsGivenToCopy()
{
    QFETCH(bool, browserOpens);
    const QString address = QStringLiteral("https://www.movane.cn/sdk/movane-sdk-3.2.1.zip?from=控制台");
    QList<QUrl> asked;
    setWebAddressHookForTesting([&asked, browserOpens](const QUrl& url) {
        asked << url;
        return browserOpens;
    });
    QString field;
    ModalAnswerer answer(QMessageBox::Ok, [&field](QWidget* box) {
        auto* line = box->findChild<QLineEdit*>(QStringLiteral("copyableText"));
        QVERIFY(line);
        QVERIFY(line->isReadOnly());
        QCOMPARE(line->selectedText(), line->text());
        field = line->text();
        grabs::grabToPng(box, QStringLiteral("not-opened-web-address"));
    });
    QCOMPARE(openWebAddress(QStringLiteral(" ") + address), browserOpens);
    QCOMPARE(asked, QList<QUrl> {QUrl(address)});
    QVERIFY(m_browser.opened.isEmpty());
    // The box is modal: had one come, it was answered within the call.
    if (browserOpens) {
        QCOMPARE(answer.toldCount(), 0);
        return;
    }
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QVERIFY(answer.text().contains(QStringLiteral("无法打开网页，请复制下面的地址后在浏览器中打开：")));
    QCOMPARE(field, address);
}

void tst_externallink::browserOpenerIsJudgedByHowItEnds_data()
{
    QTest::addColumn<QByteArray>("ending"); // the opener's exit code, or "missing"
    QTest::addColumn<bool>("told");         // the box comes
    QTest::newRow("opener fails") << QByteArray("3") << true;
    QTest::newRow("opener succeeds") << QByteArray("0") << false;
    QTest::newRow("no opener") << QByteArray("missing") << true;
}

// The desktop's opener runs beside the page; only one that ends in failure
// (or none at all) brings the box with the address to copy.
void tst_externallink::browserOpenerIsJudgedByHowItEnds()
{
    QFETCH(QByteArray, ending);
    QFETCH(bool, told);
    setWebAddressHookForTesting({});
    setOpenerVerdictWindowForTesting(600000);
    OpenerStandIn opener;
    QVERIFY(opener.isValid());
    if (ending == "missing")
        opener.remove();
    else
        opener.setEnding(ending);
    const QString address = QStringLiteral("https://www.movane.cn/sdk/指南?v=3.2.1&from=console");
    QStringList fields;
    ModalAnswerer answer(QMessageBox::Ok, [&fields](QWidget* box) {
        auto* line = box->findChild<QLineEdit*>(QStringLiteral("copyableText"));
        QVERIFY(line);
        fields << line->text();
    });

    if (ending == "missing") {
        QVERIFY(!openWebAddress(address));
        QVERIFY2(answer.done(), qPrintable(answer.error()));
    } else {
        QVERIFY(openWebAddress(address));
        QVERIFY(opener.waitForStart());
        // Back from the call while the opener still runs.
        QVERIFY(opener.isRunning());
        QCOMPARE(answer.toldCount(), 0);
        QCOMPARE(QUrl(opener.argument()), QUrl(address));
        opener.release();
        QVERIFY(opener.waitForEnd());
    }
    if (!told) {
        // Nothing to tell: the first box is that of a failing opener after it.
        opener.setEnding("3");
        QVERIFY(openWebAddress(QStringLiteral("https://second.movane.test/")));
        QVERIFY(opener.waitForStart());
        opener.release();
    }
    QVERIFY2(answer.waitDone(kPatienceMs), qPrintable(answer.error()));
    QCOMPARE(answer.answeredCount(), 1);
    QVERIFY2(answer.text().contains(QStringLiteral("无法打开网页，请复制下面的地址后在浏览器中打开：")),
             qPrintable(answer.text()));
    QCOMPARE(fields, QStringList {told ? address : QStringLiteral("https://second.movane.test/")});
}

QTEST_MAIN(tst_externallink)
#include "tst_externallink.moc"
