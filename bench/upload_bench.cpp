// Uploads one file through the upload runner exactly as a page does, from the
// moment a page would start the upload until the merge reply, and prints one
// JSON line with the time, the reply and what the process used:
//
//   upload_bench --file PATH --url UPLOAD_SCRIPT_URL --key PUBLIC_KEY_PEM --chid CHID
//
// bench/upload runs it against the stand-in service.

#include "foundation/LoginValues.h"
#include "foundation/net/Http.h"
#include "foundation/transfer/PiecesManage.h"
#include "foundation/transfer/UploadThread.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QThread>

#include <cstdio>

namespace {

// A field of /proc/self/<file> ("VmHWM:", "rchar:"), as a number.
qint64 procField(const char* file, const QByteArray& key)
{
    QFile proc(QStringLiteral("/proc/self/") + QLatin1String(file));
    if (!proc.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : proc.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Plays the upload page: its Http object lives in the GUI thread, its runner
// in a thread of its own, and the two talk by queued signals.
class BenchPage : public QObject
{
    Q_OBJECT

public:
    explicit BenchPage(const QString& chid)
        : m_http(new Http(chid, this))
        , m_runner(new UploadThread)
    {
        m_runner->moveToThread(&m_thread);
        connect(this, &BenchPage::httpPointSig, m_runner, &UploadThread::httpPointSlot);
        connect(this, &BenchPage::startUploadThreadSig, m_runner, &UploadThread::startTestThread3Slot);
        connect(&m_thread, &QThread::finished, m_runner, &QObject::deleteLater);
        connect(m_http, &Http::Signal_Finish, this, &BenchPage::onFinish);
        connect(m_http, &Http::pieceProgressSig, this, [this](int done, int, qint64) { m_done = done; });
        // The first piece starts once the whole file's digest is known.
        connect(m_http, &Http::Signal_fastenStart, this, [this](const QString&) {
            if (m_digestSeconds < 0)
                m_digestSeconds = m_clock.nsecsElapsed() / 1e9;
        });
        m_thread.start(QThread::InheritPriority);
    }

    ~BenchPage() override
    {
        m_runner->cancel();
        m_thread.quit();
        m_thread.wait();
    }

    void start(const QString& path, const QString& url, const QString& chid)
    {
        m_clock.start();
        emit httpPointSig(m_http);
        const int count = PiecesManage::instance()->setFile(path, m_runner);
        emit startUploadThreadSig(count, PiecesManage::instance()->getFileSize(), QStringLiteral("3"), 0, url, chid, 0);
    }

    QJsonObject result;

signals:
    void httpPointSig(Http* Http_Obj);
    void startUploadThreadSig(int piecesCount, qint64 piecesTotalSize, QString part, int index, QString url,
                              QString chid, int nosdk);
    void done();

private:
    void onFinish(int, QNetworkReply* reply)
    {
        const double seconds = m_clock.nsecsElapsed() / 1e9;
        const QByteArray body = reply->readAll();
        const QJsonObject object = QJsonDocument::fromJson(body).object();
        result.insert(QStringLiteral("seconds"), seconds);
        result.insert(QStringLiteral("error"), int(reply->error()));
        result.insert(QStringLiteral("error_text"), reply->errorString());
        result.insert(QStringLiteral("code"), object.value(QStringLiteral("code")));
        result.insert(QStringLiteral("fileid"), object.value(QStringLiteral("data")).toObject().value(QStringLiteral("fileid")));
        result.insert(QStringLiteral("pieces_held"), m_done);
        result.insert(QStringLiteral("digest_seconds"), m_digestSeconds);
        emit done();
    }

    Http* m_http;
    UploadThread* m_runner;
    QThread m_thread;
    QElapsedTimer m_clock;
    int m_done = 0;
    double m_digestSeconds = -1;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("file"), QStringLiteral("file to upload"), QStringLiteral("path")});
    parser.addOption({QStringLiteral("url"), QStringLiteral("upload script URL"), QStringLiteral("url")});
    parser.addOption({QStringLiteral("key"), QStringLiteral("account public key (PEM)"), QStringLiteral("path")});
    parser.addOption({QStringLiteral("chid"), QStringLiteral("channel id"), QStringLiteral("id")});
    parser.process(app);
    if (!parser.isSet(QStringLiteral("file")) || !parser.isSet(QStringLiteral("url")) || !parser.isSet(QStringLiteral("key"))
        || !parser.isSet(QStringLiteral("chid"))) {
        std::fprintf(stderr, "usage: upload_bench --file PATH --url URL --key PEM --chid CHID\n");
        return 2;
    }
    // The debug lines of the request layer would only slow the run down.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    g_pubkeyPath = parser.value(QStringLiteral("key"));
    const QString chid = parser.value(QStringLiteral("chid"));

    const qint64 readBefore = procField("io", "rchar:");
    BenchPage page(chid);
    QObject::connect(&page, &BenchPage::done, &app, &QCoreApplication::quit);
    page.start(parser.value(QStringLiteral("file")), parser.value(QStringLiteral("url")), chid);
    app.exec();

    QJsonObject result = page.result;
    result.insert(QStringLiteral("rchar"), double(procField("io", "rchar:") - readBefore));
    result.insert(QStringLiteral("peak_rss_kb"), double(procField("status", "VmHWM:")));
    std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    return result.value(QStringLiteral("error")).toInt() == 0 ? 0 : 1;
}

#include "upload_bench.moc"
