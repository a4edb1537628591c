#pragma once

#include <QString>

#include <memory>

class DevService;
class HeldRequest;
class QTimer;

// Makes the next piece upload from the current directory fail on this
// machine rather than on the way, as long as the object lives or until
// mend():
//   "piece folder": a file stands where the piece folder (tmpPiece) goes;
//   "piece gone":   the first piece of `uploadedFile` is removed while the
//                   service is asked whether it holds it, before it is sent;
//   "no key":       the account's key is unknown (g_pubkeyPath empty);
//   "file unreadable": `uploadedFile` loses its read permission once it has
//                   begun to go up: when the posts of its first pieces (as
//                   many as go at once) have arrived and its last piece is
//                   cut, or when its post as a whole file has arrived.
//                   Root reads it all the same: make a FileModesObeyed
//                   before the page or runner whose threads read it.
// What the upload then tells is the test's to write out.
class LocalUploadFault
{
public:
    LocalUploadFault(const QString& cause, const DevService& service, const QString& uploadedFile);
    ~LocalUploadFault();
    LocalUploadFault(const LocalUploadFault&) = delete;
    LocalUploadFault& operator=(const LocalUploadFault&) = delete;

    // The fault is in place.
    bool isSet() const { return m_set; }
    // Puts things right: the piece folder free, the key back, nothing held.
    void mend();

private:
    QString m_cause;
    QString m_keyPath;
    std::unique_ptr<HeldRequest> m_check;
    std::unique_ptr<HeldRequest> m_pieces;
    std::unique_ptr<HeldRequest> m_whole;
    std::unique_ptr<QTimer> m_watch;
    QString m_file;
    bool m_set = false;
};
