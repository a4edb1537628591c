/*
 * Turns job state codes into the words a cell shows and tells which codes are ends without a
 * result.
 */
#include "foundation/widgets/JobState.h"

namespace jobstate {

QString text(int code)
{
    switch (code) {
    case Waiting: return QStringLiteral("等待上传");
    case Uploading: return QStringLiteral("上传中");
    case UploadFailed: return QStringLiteral("上传失败");
    case Making: return QStringLiteral("制作小包中");
    case Made: return QStringLiteral("制作完成");
    case MakingFailed: return QStringLiteral("制作失败");
    case Compressing: return QStringLiteral("压缩中");
    case Compressed: return QStringLiteral("压缩完成");
    case CompressionFailed: return QStringLiteral("压缩失败");
    case Uploaded: return QStringLiteral("上传完成");
    case Downloading: return QStringLiteral("下载中");
    case Downloaded: return QStringLiteral("下载完成");
    case DownloadFailed: return QStringLiteral("下载失败");
    // The parameter is a plain int, so numbers outside the enum land here too.
    default: return QString();
    }
}

bool endedWithoutResult(int code)
{
    // False does not mean still running: Made, Compressed, Uploaded and Downloaded give it as
    // well.
    return code == UploadFailed || code == MakingFailed || code == CompressionFailed || code == DownloadFailed
        || code == QueryTimedOut;
}

} // namespace jobstate
