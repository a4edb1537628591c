#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class Http;
class LogicalProcessThread;
class QThread;
class UploadThread;

// The IPA pipeline of the iOS dialogs that create a channel or a version: the
// file-check coordinator (iOS check against the channel and the account's
// secid) and the upload runner (pieces with part "13"), each on a thread of
// its own, and the Http object through which the pieces go. The dialog
// listens to coordinator() and http() and starts the steps; the object stops
// a running upload and both threads when it is destroyed.
class IosIpaUpload : public QObject
{
    Q_OBJECT

public:
    explicit IosIpaUpload(const QString& chid, QObject* parent = nullptr);
    ~IosIpaUpload() override;

    Http* http() const { return m_http; }
    LogicalProcessThread* coordinator() const { return m_coordinator; }

    // Has the coordinator check `files` (answers checkMd5Sig or updateQMessageBoxSig per file).
    void check(const QStringList& files);
    // Uploads `path` in pieces; its end comes as http()'s Signal_Finish with
    // row index 0 (also when the runner refuses the start), read with UploadEnd.
    void upload(const QString& path);

signals:
    void httpPointSig(Http* Http_Obj);
    void startUploadThreadSig(int piecesCount, qint64 piecesTotalSize, QString part, int index, QString url,
                              QString chid, int nosdk);
    void startCheckFileSig(QStringList filesList, QString chid, bool checkFlag);

private:
    QString m_chid;
    Http* m_http = nullptr;
    UploadThread* m_runner = nullptr;
    LogicalProcessThread* m_coordinator = nullptr;
    QThread* m_uploadThread = nullptr;
    QThread* m_checkThread = nullptr;
};
