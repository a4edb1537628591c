#pragma once

#include "foundation/transfer/FileStamp.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSemaphore>
#include <QString>
#include <QStringList>
#include <QThread>

class DevService;
class Http;
class QNetworkReply;
class UploadThread;

// Plays an upload page: owns an Http object (GUI thread) and an upload runner
// in a thread of its own, starts uploads exactly as a page does
// (httpPointSig, PiecesManage::setFile, getFileSize, startUploadThreadSig)
// and records what the Http object reports.
//
//     UploadPageStub page(QString::number(demo.id));
//     page.start(path, "3", 3, service.url("uploadfile.php"), QString::number(demo.id));
//     QVERIFY(page.waitForFinish());
//     QCOMPARE(page.finishes.first().code, QStringLiteral("0"));
class UploadPageStub : public QObject
{
    Q_OBJECT

public:
    struct Finish {
        int index = -1;
        int error = 0;        // QNetworkReply::NetworkError
        QString errorString;
        QByteArray body;
        QString code;         // "code" of the body, as text; empty when none
        QString fileid;       // data.fileid
        int kind = -1;        // UploadEnd::Kind, as UploadEnd::read tells it
        bool gaveUp = false;  // UploadEnd::gaveUp
        QString message;      // UploadEnd::message
    };

    explicit UploadPageStub(const QString& chid, QObject* parent = nullptr);
    // Cancels a running upload and stops the runner's thread.
    ~UploadPageStub() override;

    Http* http() const { return m_http; }
    UploadThread* runner() const { return m_runner; }

    // Starts an upload; returns the piece count that setFile gave.
    // `checked`: the stamp a page's file check took (none: an unchecked file).
    int start(const QString& path, const QString& part, int index, const QString& url, const QString& chid,
              int nosdk = 0, const FileStamp& checked = FileStamp());
    // Holds the runner's thread: a start asked for meanwhile waits in its
    // queue (its file stays reserved, nothing is sent) until releaseRunner()
    // or the stub's end. False when the runner did not stop in time.
    bool holdRunner();
    void releaseRunner();
    // Plays another page whose start its runner has not taken yet: writes a
    // small file of its own at `path`, holds the runner and starts the
    // upload, so that the file stays reserved. False when a step failed.
    bool startHeld(const QString& path, const QString& url, const QString& chid);
    // Lets the held start run; true when it ended with its own file stored
    // by `service`.
    bool finishHeld(const DevService& service);
    // Waits (running the event loop) until `count` Signal_Finish have arrived.
    bool waitForFinish(int count = 1, int timeoutMs = 180000);

    QList<Finish> finishes;
    QStringList failures;           // Signal_uploadFailed messages
    QList<int> progress;            // pieceProgressSig: pieces held so far
    QList<qint64> heldPieceSizes;   // Signal_breakUploadBar: the piece size
    QStringList fileMd5s;           // Signal_fastenStart
    int uploadBars = 0;             // Signal_Upload_Bar

    void clear();

signals:
    void httpPointSig(Http* Http_Obj);
    void startUploadThreadSig(int piecesCount, qint64 piecesTotalSize, QString part, int index, QString url,
                              QString chid, int nosdk);

private:
    void onFinish(int index, QNetworkReply* reply);

    Http* m_http;
    UploadThread* m_runner;
    QThread m_thread;
    QSemaphore m_runnerHeld;
    QSemaphore m_runnerFree;
    bool m_holding = false;
    QString m_heldPath;
};
