#pragma once

#include "foundation/check/CheckTimeouts.h"
#include "foundation/transfer/FileStamp.h"

#include <QJsonObject>
#include <QString>

// The checks of the package that the batch update dialog sends to many
// channels: a sound archive, the account's channel id, a signature, not the
// reserved ClientChId, no carrier-payment libraries. Plain work that runs in
// any thread; the dialog runs it off the GUI thread, since the archive test
// and the probe read the whole package.
class BatchPackageCheck
{
public:
    // The first refusal for the package at `path`, empty when it may be
    // uploaded; then `checked` is the stamp of the file as it was read (the
    // upload sends nothing of a file that no longer has it). A file that
    // changed while it was read is refused. The probe's digest of the whole
    // file is kept for the upload that follows (FileMd5Cache).
    static QString run(const QString& path, int mainChid, FileStamp* checked,
                       const CheckTimeouts& timeouts = CheckTimeouts());

    // The refusal for what the probe read ("apk_info") and the archive holds.
    static QString refusal(int mainChid, const QJsonObject& info, bool isSigned, bool hasCarrierLibs);
};
