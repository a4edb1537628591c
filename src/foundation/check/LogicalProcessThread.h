#pragma once

#include "foundation/check/CheckTimeouts.h"
#include "foundation/check/HelperTool.h"
#include "foundation/transfer/FileStamp.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

class DecompressionThread;
class ParseThread;
class QThread;

// The file-check coordinator of an upload page. The page moves it to a thread
// of its own, sends requests to one of the entry slots by queued signal, and
// shows the text of updateQMessageBoxSig. Before the page deletes it, the page
// stops that thread (requestInterruption, quit, wait): a running tool is then
// killed instead of being waited for.
//
// startCheckFileSlot hands each file to two workers on threads of their own
// (inspection and archive test) and answers once per file when both have
// settled it: a file passes only when both of its own tests passed, and a file
// that both refuse gets one refusal, the archive test's, since a page counts
// one answer per chosen file. Requests that arrive while one is under way wait
// their turn. The other entry slots run both tools in the coordinator's own
// thread.
//
// Every entry takes a file's stamp before the tools read it and looks again
// once they have: a file that changed meanwhile is refused
// (FileStamp::changedDuringCheckText), since neither version was judged.
class LogicalProcessThread : public QObject
{
    Q_OBJECT

public:
    explicit LogicalProcessThread(const CheckTimeouts& timeouts = CheckTimeouts(), QObject* parent = nullptr);
    ~LogicalProcessThread() override;

    // True while a request of startCheckFileSlot is open or waiting; ask on the coordinator's thread.
    bool isCheckUnderWay() const { return m_busy; }

    ParseThread* parseWorker() const { return m_parseWorker; }
    DecompressionThread* decompressionWorker() const { return m_decompressionWorker; }

signals:
    // A file that passed carries `stamp`, the stamp the check took before it
    // read the file (and found again once it had judged it): the file the
    // verdict is about. Whoever sends the file later gives the stamp with it
    // (PiecesManage::setFile), so that a file replaced since is not sent.
    void checkMd5Sig(const QString& fileName, const QJsonObject& object, const FileStamp& stamp);
    void updateQMessageBoxSig(const QString& msg);
    void updateNosdkSig(const QString& fileName, int nosdk, const FileStamp& stamp);
    void fastenCheckMd5Sig(const QString& fileName, int nosdk, const FileStamp& stamp);
    void batchwinCheckMd5Sig(const QString& fileName, const QJsonObject& object, const QString& apkMd5,
                             const FileStamp& stamp);
    void addCheckMd5Sig(const QString& fileName, const FileStamp& stamp);
    void fileNamesSig(const QStringList& filesList, const QString& chid);
    void checkEndSig();

public slots:
    void startCheckFileSlot(const QStringList& filesList, const QString& chid);
    void iosStartCheckFileSlot(const QStringList& filesList, const QString& chid, bool checkFlag);
    void fastenStartCheckFileSlot(const QString& fileName, const QString& chid);
    void batchwinStartCheckFileSlot(const QStringList& filesList, const QString& chid);
    void addStartCheckFileSlot(const QString& fileName, const QString& chid, bool checkFlag);

    // A worker's refusal of the file whose verdict it sends next.
    void parseQMessageBoxSlot(const QString& msg);
    void zipQMessageBoxSlot(const QString& msg);
    void getCheckResultSlot();
    void updateParseSlot(int index, bool parseFlag);
    void updataZipSlot(int index, bool zipFlag);
    void parseInformationSlot(const QString& fileName, const QJsonObject& object);

private:
    enum Verdict : qint8 { Pending, Failed, Passed };
    struct Request {
        QStringList files;
        QString chid;
    };

    void beginNextRequest();
    static bool stopping();
    // The archive test of `file` (its refusal text, empty when sound) with
    // the probe in `mode` run alongside; remembers the probe's digest for
    // the file as `stamp` names it.
    QString testAndProbe(const QString& file, const FileStamp& stamp, const QString& mode, HelperToolResult* answer);

    CheckTimeouts m_timeouts;
    QThread* m_parseThread = nullptr;
    QThread* m_decompressionThread = nullptr;
    ParseThread* m_parseWorker = nullptr;
    DecompressionThread* m_decompressionWorker = nullptr;

    // The workers' request under way and its per-file verdicts.
    bool m_busy = false;
    QList<Request> m_waiting;
    QStringList m_files;
    QVector<Verdict> m_parseVerdicts;
    QVector<Verdict> m_zipVerdicts;
    // Each worker's refusal text, held until its verdict names the file,
    // then kept with that file until the file is answered.
    QString m_parseRefusal;
    QString m_zipRefusal;
    QVector<QString> m_parseRefusals;
    QVector<QString> m_zipRefusals;
    QVector<bool> m_answered;
    QVector<QJsonObject> m_objects;
    // Each file's stamp, taken before the workers were given the request.
    QVector<FileStamp> m_stamps;
    // The last inspection result, until its verdict arrives.
    QString m_currentFileName;
    QJsonObject m_currentObject;
};
