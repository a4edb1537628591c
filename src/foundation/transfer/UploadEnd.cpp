/*
 * Turns the end of an upload into one value: its kind, a message for the user and, on success, the
 * file id. read() first handles an answer that is empty or carries a network error, then a refusal
 * by the service, then a success without an id; what passes these is Uploaded. fileNotRead()
 * decides whether a file failure lies with this machine or with the file.
 */
#include "foundation/transfer/UploadEnd.h"

#include "foundation/FileProblem.h"
#include "foundation/Helpers.h"
#include "foundation/net/NetworkFailure.h"
#include "foundation/net/ServiceReply.h"

#include <QDir>
#include <QJsonValue>
#include <QNetworkReply>
#include <QVariant>

namespace {
const QString kUploadTag = QStringLiteral("UpLoad");
} // namespace

QString UploadEnd::fileIdText(const QJsonValue& value)
{
    // Text is trimmed; a number must be whole and not negative, so 42 gives "42" while -1 gives
    // the empty string that read() takes as no id.
    if (value.isString())
        return value.toString().trimmed();
    qint64 number = 0;
    if (jsonWholeNumber(value, &number) && number >= 0)
        return QString::number(number);
    return QString();
}

QString UploadEnd::repeatedDropsText(const QString& path) const
{
    return QStringLiteral("文件 %1 的上传多次中断，控制台会继续重试，无需重新选择文件。"
                          "请不要关闭控制台：待上传的队列只在控制台运行时保留。\n\n%2")
        .arg(QDir::toNativeSeparators(path), message);
}

QString UploadEnd::localFailureText(const QString& path) const
{
    return QStringLiteral("文件 %1 未能上传：%2\n\n处理后重新选择该文件即可。")
        .arg(QDir::toNativeSeparators(path), message);
}

UploadEnd UploadEnd::fileNotRead(const QString& path, const QString& otherwise)
{
    UploadEnd end;
    QString reason;
    if (FileProblem::unreadableNow(path, &reason)) {
        end.kind = LocalFailure;
        end.message = unreadableText(reason);
    } else {
        end.kind = FileRefused;
        end.message = otherwise;
    }
    return end;
}

QString UploadEnd::unreadableText(const QString& reason)
{
    return QStringLiteral("文件无法读取（%1），上传已停止。").arg(reason);
}

UploadEnd UploadEnd::read(QNetworkReply* reply, const QString& failureMessage)
{
    UploadEnd end;
    if (!reply) {
        end.message = failureMessage.isEmpty() ? QStringLiteral("请检查网络是否断开") : failureMessage;
        return end;
    }
    end.body = reply->readAll();
    const ServiceReply answer = ServiceReply::fromBody(end.body, kUploadTag);
    if (end.body.isEmpty() || reply->error() != QNetworkReply::NoError) {
        // A network failure, or an upload that failed or never started for
        // a reason of its own (another one runs, the file cannot be read).
        const QVariant kind = reply->attribute(kKindAttribute);
        // A kind set on the reply outranks the one its error code would give.
        if (kind.isValid()) {
            end.kind = Kind(kind.toInt());
            end.gaveUp = end.kind == TransferFailed && reply->attribute(kGaveUpAttribute).toBool();
        }
        else if (reply->error() == QNetworkReply::OperationCanceledError)
            end.kind = Cancelled;
        // The reason comes from the first source that has one: the caller's message, the HTTP
        // error status, the "msg" of the body.
        QString reason = failureMessage;
        // The server answered with an HTTP error status: that status, and its
        // "msg" where it sent one, is the reason; the network worked.
        if (reason.isEmpty() && NetworkFailure::httpErrorStatus(reply) > 0)
            reason = NetworkFailure::describe(reply, end.body);
        if (reason.isEmpty())
            reason = answer.object().value(QLatin1String("msg")).toString();
        // No reason at all counts as a network failure, but the general network text is used for
        // TransferFailed only; a cancelled upload keeps its own, possibly empty, reason.
        const bool network = reason.isEmpty() || reason.startsWith(QStringLiteral("因网络问题"));
        end.message = network && end.kind == TransferFailed ? QStringLiteral("请检查网络是否断开") : reason;
        return end;
    }
    // Stands for both refusals below, a failed answer and a missing id, until an id has been read.
    end.kind = ServiceRefused;
    if (!answer.isSuccess()) {
        end.message = answer.message();
        return end;
    }
    end.fileid = fileIdText(answer.dataObject().value(QLatin1String("fileid")));
    if (end.fileid.isEmpty()) {
        end.message = QStringLiteral("上传完成，但服务器没有返回文件编号，请重新上传");
        return end;
    }
    end.kind = Uploaded;
    end.ok = true;
    return end;
}
