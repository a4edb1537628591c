#pragma once

#include "foundation/transfer/FileStamp.h"

#include <QObject>
#include <QString>

#include <functional>

class UploadThread;

// Starts a dialog's upload on its runner. The file is given to the piece
// cutter for the runner; when another page's upload holds the pipeline, the
// start waits until that upload's reservation has ended and gives the file
// again, as often as it takes. Another page's upload is not a fault of this
// file: nothing is refused, the file and the digest its check took stay, and
// the dialog only says that it waits. A file that the cutter refuses for
// itself (missing, empty, no longer the file its check passed) is launched
// all the same, so that its refusal ends through Signal_Finish as every
// start does. A checked file is given with the stamp its check took, each
// time: a file replaced while it waited never goes up.
//
//     m_start = new UploadStart(m_runner, this);
//     const bool now = m_start->start(path, [this](int count, qint64 size) {
//         emit startUploadThreadSig(count, size, "3", row, g_urlUploadFile, chid, nosdk);
//     });
//     if (!now)
//         m_state->setText(UploadStart::waitingText());
//
// GUI thread only.
class UploadStart : public QObject
{
    Q_OBJECT

public:
    // Asks the runner to start: the piece count and size the cutter answered.
    using Launch = std::function<void(int piecesCount, qint64 piecesTotalSize)>;

    explicit UploadStart(const UploadThread* runner, QObject* parent = nullptr);

    // Gives `path` to the cutter for the runner and launches it; true when
    // launched at once, false when it waits for another page's upload (it
    // launches by itself once that has ended). Replaces a start that waits.
    // `checked`: the stamp of the file's check (none for an unchecked file).
    bool start(const QString& path, const Launch& launch, const FileStamp& checked = FileStamp());
    bool isWaiting() const { return static_cast<bool>(m_launch); }
    // Gives up a waiting start: it never launches.
    void abandon();

    // What a dialog shows while its file waits.
    static QString waitingText();

signals:
    // A start that waited has just been launched.
    void launched();

private:
    // True when the cutter took the file or refused it for itself.
    bool tryLaunch(const QString& path, const Launch& launch, const FileStamp& checked);
    void retry();

    const UploadThread* m_runner;
    QString m_path;
    FileStamp m_checked;
    Launch m_launch;
};
