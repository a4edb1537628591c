// The pages' own blocking post (FormPost) against the stand-in: the request's
// JSON types arrive as sent, the form content type, the absolute time limit.

#include "foundation/LoginValues.h"
#include "foundation/net/FormPost.h"
#include "support/DevService.h"
#include "support/HeldRequest.h"
#include "support/LogCapture.h"
#include "support/Patience.h"
#include "support/TempWorkDir.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QThread>
#include <QtTest>

#include <memory>

class tst_formpost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void requestArrivesWithItsTypes();
    void limitAbortsASilentService();
    void transportFailureHasNoBody();
    void unusableKeySendsNothing();
    void postCutShortIsCancelledNotTimedOut();
    void whatEachFailureTells();

private:
    std::unique_ptr<DevService> m_service;
    DevService::Account m_demo;
};

void tst_formpost::initTestCase()
{
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    m_demo = m_service->demoAccount();
}

void tst_formpost::cleanup()
{
    FormPost::setLimitOverride(0);
    m_service->clearFaults();
}

void tst_formpost::requestArrivesWithItsTypes()
{
    g_pubkeyPath = m_demo.publicKeyPath;
    m_service->clearJournal();
    QJsonObject request {{"action", "channellist"}, {"chid", m_demo.id}, {"pagecode", "2"}, {"pagesize", 25},
                         {"chname", "测试渠道"}};
    const PostResult result = FormPost::post(m_service->url("mvota.php"), request, QString::number(m_demo.id),
                                             "Get_List", 15000);
    QVERIFY2(result.ok(), qPrintable(result.errorText));
    const QJsonObject reply = QJsonDocument::fromJson(result.body).object();
    QVERIFY(reply.contains("code"));

    const QJsonObject line = m_service->journal("mvota.php").last();
    QCOMPARE(line.value("content_type").toString(), QStringLiteral("application/x-www-form-urlencoded"));
    QCOMPARE(line.value("envelope_chid").toString(), QString::number(m_demo.id));
    const QJsonObject map = line.value("json").toObject();
    QCOMPARE(map.value("chid"), QJsonValue(m_demo.id));
    QCOMPARE(map.value("pagesize"), QJsonValue(25));
    QCOMPARE(map.value("pagecode"), QJsonValue("2"));
    QCOMPARE(map.value("chname"), QJsonValue(QStringLiteral("测试渠道")));
}

void tst_formpost::limitAbortsASilentService()
{
    g_pubkeyPath = m_demo.publicKeyPath;
    // The answer is held until the test ends, and the page's own limit is far
    // beyond that: only the shortened limit can end the post.
    HeldRequest silent(*m_service, "mvota.php", "*");
    QVERIFY(silent.isSet());
    FormPost::setLimitOverride(300);
    const PostResult result = FormPost::post(m_service->url("mvota.php"), QJsonObject {{"action", "channellist"}},
                                             QString::number(m_demo.id), "Get_List", 600000);
    QCOMPARE(result.errorCode, int(QNetworkReply::TimeoutError));
    QVERIFY(result.body.isEmpty());
    QVERIFY(result.errorText.contains("Get_List"));
    QVERIFY(FormPost::timedOut(result));
    QVERIFY(!FormPost::cancelled(result));
    QCOMPARE(FormPost::failureNotice(result), QStringLiteral("网络请求超时!"));
}

void tst_formpost::transportFailureHasNoBody()
{
    g_pubkeyPath = m_demo.publicKeyPath;
    // The stand-in promises a long reply and closes after a few bytes: whether
    // Qt notices the close or sees a finished short reply depends on timing,
    // so try several times.
    QVERIFY(m_service->setFault("mvota.php:*", QJsonObject {{"drop", true}, {"times", 5}}));
    for (int attempt = 0; attempt < 5; ++attempt) {
        const PostResult result = FormPost::post(m_service->url("mvota.php"), QJsonObject {{"action", "channellist"}},
                                                 QString::number(m_demo.id), "Get_List", 15000);
        QVERIFY2(!result.ok(), qPrintable(QString::number(attempt)));
        QVERIFY(result.body.isEmpty());
        QVERIFY(!result.errorText.isEmpty());
    }
}

void tst_formpost::unusableKeySendsNothing()
{
    TempWorkDir work;
    g_pubkeyPath = work.path() + QStringLiteral("/missing.pem");
    m_service->clearJournal();
    const PostResult result = FormPost::post(m_service->url("mvota.php"), QJsonObject {{"action", "channellist"}},
                                             QString::number(m_demo.id), "Get_List", 15000);
    QCOMPARE(result.errorCode, int(PostResult::EnvelopeFailed));
    QVERIFY(m_service->journal("mvota.php").isEmpty());
}

void tst_formpost::postCutShortIsCancelledNotTimedOut()
{
    // The console ends (or a worker's thread does) while a post waits for its
    // answer: every event loop of the thread returns, the post's own too.
    // Played here by a thread that is told to quit while its post waits.
    g_pubkeyPath = m_demo.publicKeyPath;
    m_service->clearJournal();
    HeldRequest held(*m_service, "mvota.php", "*");
    QVERIFY(held.isSet());
    QThread thread;
    QObject worker;
    worker.moveToThread(&thread);
    PostResult result;
    const QString url = m_service->url("mvota.php");
    const QString chid = QString::number(m_demo.id);
    LogCapture log;
    thread.start();
    QMetaObject::invokeMethod(&worker, [&result, url, chid] {
        result = FormPost::post(url, QJsonObject {{"action", "channellist"}}, chid, "Get_List", 600000);
    });
    QVERIFY(held.waitForArrival(1, kPatienceMs));
    thread.quit();
    QVERIFY(thread.wait(kPatienceMs));

    QCOMPARE(result.errorCode, int(QNetworkReply::OperationCanceledError));
    QVERIFY(result.body.isEmpty());
    QVERIFY(FormPost::cancelled(result));
    QVERIFY(!FormPost::timedOut(result));
    // Nothing to tell the user; the log says what became of the post.
    QCOMPARE(FormPost::failureNotice(result), QString());
    QVERIFY(!log.contains("Error_message"));
    QVERIFY(!log.contains("请求超时"));
    QVERIFY(log.contains("Cancelled:\n请求功能:\tGet_List\n\n错误信息:\t请求已取消。"));
}

void tst_formpost::whatEachFailureTells()
{
    PostResult limit;
    limit.errorCode = QNetworkReply::TimeoutError;
    limit.errorText = "limit";
    QCOMPARE(FormPost::failureNotice(limit), QStringLiteral("网络请求超时!"));
    PostResult aborted;
    aborted.errorCode = QNetworkReply::OperationCanceledError;
    aborted.errorText = "aborted";
    QCOMPARE(FormPost::failureNotice(aborted), QString());
    PostResult answered;
    answered.errorCode = QNetworkReply::InternalServerError;
    answered.errorText = "HTTP 500";
    QCOMPARE(FormPost::failureNotice(answered), QStringLiteral("HTTP 500"));
}

QTEST_MAIN(tst_formpost)
#include "tst_formpost.moc"
