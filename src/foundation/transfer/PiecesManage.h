#pragma once

#include "foundation/transfer/FileStamp.h"
#include "foundation/transfer/UploadEnd.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>

class UploadThread;

// The process-wide piece cutter: remembers the file of the next upload and
// writes its pieces of 5,120,000 bytes below <working directory>/tmpPiece,
// piece i as tmpPiece/<i>/<file name>.
//
// A page starts an upload by giving the file to the cutter for its runner
// and then asking the runner to start (see UploadThread). The file stays
// reserved for that runner from then on until its upload has ended or the
// runner refused it: meanwhile setFile refuses every other file, so the
// runner uploads exactly the file its page chose.
class PiecesManage : public QObject
{
    Q_OBJECT

public:
    static PiecesManage* instance();

    // Remembers `path`, measures the file and returns its piece count (size /
    // 5,120,000 rounded up); 0 when the file cannot be opened, is empty, or
    // another upload is started or runs (then nothing changes). With
    // `runner`, a file with pieces is reserved for that runner's next start,
    // and a refusal is kept for it (refusal()). Without, the file is only
    // measured and cut (nothing can upload it).
    // `checked`: the stamp the file check took of the file it passed. A file
    // that no longer has it is refused (UploadEnd::FileRefused), and the
    // runner holds the file to it until the pieces are joined.
    int setFile(const QString& path, const UploadThread* runner = nullptr, const FileStamp& checked = FileStamp());
    qint64 getFileSize() const;
    QString getFilePath() const;
    // Piece count of the remembered file.
    qint64 getPieceCount() const;
    // The stamp its check took, given with the remembered file; invalid for
    // a file that went through no check.
    FileStamp checkedStamp() const;
    // Why the last setFile gave no pieces, for the user; empty when it gave some.
    QString lastError() const;
    // Why the last setFile for `runner` gave no pieces: UploadEnd::Busy (try
    // again later), UploadEnd::LocalFailure (the file is there and cannot be
    // read: UploadEnd::fileNotRead) or UploadEnd::FileRefused, with the
    // reason as message.
    UploadEnd refusal(const UploadThread* runner) const;

    // The runner's side, with g_queueMutex held.
    // Whether the remembered file is reserved for `runner`.
    bool isReservedFor(const UploadThread* runner) const;
    // Whether any runner holds the file (started, or uploading it).
    bool isReserved() const;
    // Ends a reservation of `runner`, if it holds one.
    void release(const UploadThread* runner);
    // Forgets everything kept for a runner that is going away.
    void forget(const UploadThread* runner);

    // Writes piece `i` of the remembered file and returns the piece file's
    // path; " " when the piece folder cannot be made or the piece cannot be
    // written, "" when the file cannot be read in full (a short piece is never
    // handed out). With `md5`, also the piece's digest, taken from the bytes
    // in hand (no second reading of the piece).
    QString getPiece(int& i, QString* md5 = nullptr);

    // <working directory>/tmpPiece
    static QString pieceDir();
    // Path of piece `i` of `filePath` when the file has `count` pieces.
    static QString piecePath(const QString& filePath, int i, qint64 count);

signals:
    // A runner's reservation has ended (its upload ended, its start was
    // refused, or it went away): a page whose file was refused as busy may
    // give it again. Emitted from the thread that ended the reservation with
    // g_queueMutex held, so connect it queued.
    void reservationEnded();

private:
    PiecesManage() = default;

    mutable QMutex m_lock;
    QString m_path;
    qint64 m_size = 0;
    qint64 m_count = 0;
    FileStamp m_checked;
    QString m_error;
    // The last refusal of each runner's setFile (m_lock).
    QHash<const UploadThread*, UploadEnd> m_refusals;
    // The runner that holds the remembered file (g_queueMutex).
    const UploadThread* m_reservedFor = nullptr;
};
