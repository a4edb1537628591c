// The choice of the server set by the account name, and the addresses each set gives.

#include "foundation/ServerUrls.h"
#include "shell/LoginAttempt.h"
#include "support/TempWorkDir.h"

#include <QtTest>

namespace {

// The default hosts end in .test and the alternate ones in .net, and the API ports differ too, so
// a mixed-up address can't pass. The check for "net" in g_urlLogin relies on no default address
// containing it.
const QString kDefault = QStringLiteral("http://api.example.test:81");
const QString kAlternate = QStringLiteral("http://api.example.net:82");
const QString kSiteDefault = QStringLiteral("http://www.example.test");
const QString kSiteAlternate = QStringLiteral("http://www.example.net");

// Pairs a global address with the script name it must end in. The pointer lets a test read the
// value at the time of the check, after the set has changed.
struct Script {
    const QString* global;
    const char* path;
};

const QList<Script>& scripts()
{
    // Several globals share one script, such as g_urlMvota and g_urlMvota3, so an entry is told
    // apart by its pointer and not by its path.
    static const QList<Script> list {
        {&g_urlUploadFile, "uploadfile.php"},   {&g_urlMvota, "mvota.php"},
        {&g_urlMvota3, "mvota.php"},            {&g_urlMergeUnion, "mergeunion.php"},
        {&g_urlLogin, "login.php"},             {&g_urlMvbasic, "mvbasic.php"},
        {&g_urlMvbasic2, "mvbasic.php"},        {&g_urlSdkFasten, "sdkfasten.php"},
        {&g_urlSdkFasten2, "sdkfasten.php"},    {&g_urlSdkTrial, "sdktrial.php"},
        {&g_urlSdkTrialIos, "sdktrialios.php"}, {&g_urlCrashLog, "crashlog.php"},
        {&g_urlStatistics, "statistics.php"},   {&g_urlMvtool, "mvtool.php"},
        {&g_urlSdkComIos, "sdkcomios.php"},     {&g_urlIosChannel, "ioschannel.php"},
        {&g_urlSdkComanUnity, "sdkcomanunity.php"}, {&g_urlSdkComanCocos, "sdkcomancosos.php"},
    };
    return list;
}

} // namespace

// Checks how the account name moves the global addresses between two server sets. The globals
// outlive a single test, so init() loads the settings afresh before each one.
class tst_serverset : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void beforeTheLoginOnlyFourAddressesHoldValues();
    void accountSuffixChoosesTheSet_data();
    void accountSuffixChoosesTheSet();
    void defaultSetAfterAnAlternateAttemptRestoresTheSite();

private:
    std::unique_ptr<TempWorkDir> m_dir;
};

void tst_serverset::init()
{
    m_dir = std::make_unique<TempWorkDir>();
    // Only api_default is written with a trailing slash. The expected addresses have a single
    // slash before the script name, so loading must cope with both spellings.
    QVERIFY(m_dir->writeFile("data/console.ini", QStringLiteral("[servers]\napi_default=%1/\napi_alternate=%2\n"
                                                                "site_default=%3\nsite_alternate=%4\n")
                                                     .arg(kDefault, kAlternate, kSiteDefault, kSiteAlternate)
                                                     .toUtf8()));
    loadServerSettings();
}

void tst_serverset::beforeTheLoginOnlyFourAddressesHoldValues()
{
    for (const Script& script : scripts()) {
        // Of the listed globals only g_urlMvtool is filled before a login; the three checked after
        // the loop make up the four.
        if (script.global == &g_urlMvtool)
            QCOMPARE(*script.global, kDefault + "/mvtool.php");
        else
            QVERIFY2(script.global->isEmpty(), script.path);
    }
    QCOMPARE(g_urlSite, kSiteDefault);
    QCOMPARE(g_urlUploadMacosVersion, kDefault + "/uploadMacosVersion.php");
    // The guide address ends in a slash although g_urlSite, built from the same setting, does not.
    QCOMPARE(g_urlSdkGuide, kSiteDefault + "/");
}

void tst_serverset::accountSuffixChoosesTheSet_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("alternate");
    QTest::newRow("@ahk") << "studio@ahk" << true;
    QTest::newRow("@ihk") << "studio@ihk" << true;
    QTest::newRow("only the suffix") << "@ahk" << true;
    // The suffix is matched with case, at the very end and without trimming, so this row and the
    // next two stay on the default set.
    QTest::newRow("capitals") << "studio@AHK" << false;
    QTest::newRow("blank after") << "studio@ahk " << false;
    QTest::newRow("suffix at the start") << "@ahkstudio" << false;
    QTest::newRow("plain name") << "studio" << false;
    QTest::newRow("other domain") << "studio@hk" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_serverset::accountSuffixChoosesTheSet()
{
    QFETCH(QString, account);
    QFETCH(bool, alternate);
    QCOMPARE(LoginAttempt::usesAlternateServers(account), alternate);
    // The choice is made by writing the globals, so the checks below read them directly.
    LoginAttempt::chooseServerSet(account);

    const QString base = alternate ? kAlternate : kDefault;
    for (const Script& script : scripts())
        QCOMPARE(*script.global, base + "/" + script.path);
    QCOMPARE(g_urlLogin.contains("net"), alternate);
    QCOMPARE(g_urlSite, alternate ? kSiteAlternate : kSiteDefault);
    // Neither set moves the macOS report nor the guide.
    QCOMPARE(g_urlUploadMacosVersion, kDefault + "/uploadMacosVersion.php");
    // These two must hold in the alternate rows as well, where the other addresses have moved.
    QCOMPARE(g_urlSdkGuide, kSiteDefault + "/");
}

void tst_serverset::defaultSetAfterAnAlternateAttemptRestoresTheSite()
{
    // After init() the site is already the default, so it has to be moved away first; otherwise
    // the later check would pass even if choosing the default set left the site alone.
    LoginAttempt::chooseServerSet("studio@ahk");
    QCOMPARE(g_urlSite, kSiteAlternate);
    LoginAttempt::chooseServerSet("studio");
    QCOMPARE(g_urlSite, kSiteDefault);
    QCOMPARE(g_urlLogin, kDefault + "/login.php");
}

QTEST_GUILESS_MAIN(tst_serverset)
#include "tst_serverset.moc"
