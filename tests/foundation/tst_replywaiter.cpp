// How the wait on a reply judges its end: a reply that ended whole is a
// reply, whatever else the same pass of the wait's loop brought (its silence,
// its limit); only a reply that the wait itself aborted is a failure of the
// wait, and a stop that the caller asked for is always a stop.

#include "foundation/net/ReplyWaiter.h"

#include <QNetworkReply>
#include <QtTest>

#include <atomic>
#include <cstring>

namespace {

const QByteArray kWholeBody = QByteArrayLiteral("{\"code\":0,\"msg\":\"ok\",\"data\":{\"fileid\":\"77\"}}");

// A reply that the wait aborts. `endInHand`: its whole body and its end have
// arrived, and the network layer had ended it by the time the abort came, as
// a reply whose finish was taken in during the same pass of the loop (the
// abort then changes nothing). Otherwise the abort ends it as aborted.
class WaitedReply : public QNetworkReply
{
public:
    explicit WaitedReply(bool endInHand)
        : m_endInHand(endInHand)
    {
        setUrl(QUrl(QStringLiteral("http://127.0.0.1/uploadfile.php")));
        setOperation(QNetworkAccessManager::PostOperation);
        open(QIODevice::ReadOnly);
    }

    void abort() override
    {
        if (isFinished())
            return;
        if (m_endInHand) {
            m_body = kWholeBody;
            setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
            setHeader(QNetworkRequest::ContentLengthHeader, kWholeBody.size());
        } else {
            setError(OperationCanceledError, QStringLiteral("Operation canceled"));
        }
        setFinished(true);
        emit finished();
    }
    qint64 bytesAvailable() const override { return m_body.size() - m_position + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 count = qMin(maxSize, qint64(m_body.size()) - m_position);
        if (count <= 0)
            return -1;
        std::memcpy(data, m_body.constData() + m_position, size_t(count));
        m_position += count;
        return count;
    }

private:
    const bool m_endInHand;
    QByteArray m_body;
    qint64 m_position = 0;
};

} // namespace

class tst_replywaiter : public QObject
{
    Q_OBJECT

private slots:
    void endOfTheWaitInTheSamePass_data();
    void endOfTheWaitInTheSamePass();
};

void tst_replywaiter::endOfTheWaitInTheSamePass_data()
{
    QTest::addColumn<QString>("cause"); // what ends the wait
    QTest::addColumn<bool>("endInHand");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("body");

    const QString silent = QStringLiteral("请求功能:\tUpload\n\n错误信息:\t服务器在 0.1 秒内没有回应，请求已中止。\n\n错误代码:\t4");
    const QString overLimit = QStringLiteral("请求功能:\tUpload\n\n错误信息:\t服务器没有在 0.1 秒内答复，请求已中止。\n\n错误代码:\t4");
    const QString stopped = QStringLiteral("请求功能:\tUpload\n\n错误信息:\t上传已取消。\n\n错误代码:\t5");
    // The reply ended whole: it is judged by what it is.
    QTest::newRow("silence, reply ended") << "silence" << true << 0 << QString() << kWholeBody;
    QTest::newRow("limit, reply ended") << "limit" << true << 0 << QString() << kWholeBody;
    // A stop is the caller's own: it hears its stop, whatever came with it.
    QTest::newRow("stop, reply ended") << "stop" << true << 5 << stopped << kWholeBody;
    // The wait's own abort ended it: the failure of the wait.
    QTest::newRow("silence, nothing came") << "silence" << false << 4 << silent << QByteArray();
    QTest::newRow("limit, nothing came") << "limit" << false << 4 << overLimit << QByteArray();
    QTest::newRow("stop, nothing came") << "stop" << false << 5 << stopped << QByteArray();
}

void tst_replywaiter::endOfTheWaitInTheSamePass()
{
    QFETCH(QString, cause);
    QFETCH(bool, endInHand);
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(QByteArray, body);

    WaitedReply reply(endInHand);
    const std::atomic<bool> stop {cause == QLatin1String("stop")};
    const int silenceMs = cause == QLatin1String("silence") ? 100 : 600000;
    const int limitMs = cause == QLatin1String("limit") ? 100 : 0;
    const ReplyWaiter::Result result = ReplyWaiter::wait(&reply, QStringLiteral("Upload"), silenceMs, &stop, limitMs);
    QCOMPARE(result.errorText, text);
    QCOMPARE(result.errorCode, code);
    QCOMPARE(result.body, body);
    QCOMPARE(result.ok(), code == 0);
}

QTEST_GUILESS_MAIN(tst_replywaiter)
#include "tst_replywaiter.moc"
