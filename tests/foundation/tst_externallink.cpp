// Links opened in the web browser: only http and https addresses go out.

#include "foundation/widgets/ExternalLink.h"
#include "foundation/widgets/NotOpenedBox.h"
#include "support/ConsoleLook.h"
#include "support/ModalAnswerer.h"
#include "support/WidgetGrab.h"

#include <QDesktopServices>
#include <QLineEdit>
#include <QMessageBox>
#include <QUrl>
#include <QtTest>

namespace {

class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

const char* const kSchemes[] = {"http", "https", "file", "javascript", "ftp", "smb", "mailto", "data"};

} // namespace

class tst_externallink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init() { m_browser.opened.clear(); }
    void cleanup() { setWebAddressHookForTesting({}); }

    void onlyWebAddressesOpen_data();
    void onlyWebAddressesOpen();
    void emptyAddressOpensNothingSilently();
    void addressTheDesktopCannotOpenIsGivenToCopy_data();
    void addressTheDesktopCannotOpenIsGivenToCopy();

private:
    UrlCatcher m_browser;
};

void tst_externallink::initTestCase()
{
    applyConsoleLook();
    for (const char* scheme : kSchemes)
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &m_browser, "open");
}

void tst_externallink::cleanupTestCase()
{
    for (const char* scheme : kSchemes)
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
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
    QCOMPARE(answer.answeredCount(), 0);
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
        QCOMPARE(answer.answeredCount(), 0);
        return;
    }
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QVERIFY(answer.text().contains(notOpenedText(NotOpenedKind::WebAddress)));
    QCOMPARE(field, address);
}

QTEST_MAIN(tst_externallink)
#include "tst_externallink.moc"
