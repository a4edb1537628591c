#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

// The process-wide piece cutter: remembers the file of the next upload and
// writes its pieces of 5,120,000 bytes below <working directory>/tmpPiece,
// piece i as tmpPiece/<i>/<file name>.
//
// While an upload runs, setFile refuses (the running upload reads the
// remembered file) and answers 0; lastError() says why.
class PiecesManage : public QObject
{
    Q_OBJECT

public:
    static PiecesManage* instance();

    // Remembers `path`, measures the file and returns its piece count (size /
    // 5,120,000 rounded up); 0 when the file cannot be opened, is empty, or
    // another upload runs (then nothing changes).
    int setFile(const QString& path);
    qint64 getFileSize() const;
    QString getFilePath() const;
    // Piece count of the remembered file.
    qint64 getPieceCount() const;
    // Why the last setFile gave no pieces, for the user; empty when it gave some.
    QString lastError() const;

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

private:
    PiecesManage() = default;

    mutable QMutex m_lock;
    QString m_path;
    qint64 m_size = 0;
    qint64 m_count = 0;
    QString m_error;
};
