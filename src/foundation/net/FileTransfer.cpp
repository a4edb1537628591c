#include "foundation/net/FileTransfer.h"

#include "foundation/FileProblem.h"
#include "foundation/net/NetworkFailure.h"
#include "foundation/net/ReplyEnd.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QUrl>

#include <cerrno>

namespace {

QString unwritableText(const QString& path, int errorNumber)
{
    return QStringLiteral("无法写入文件 %1：%2").arg(path, FileProblem::whyUnwritable(path, errorNumber));
}

} // namespace

bool FileTransfer::isWebAddress(const QString& url)
{
    const QUrl address(url, QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    return address.isValid() && !address.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

FileTransfer::FileTransfer(QNetworkAccessManager* manager, QObject* parent)
    : QObject(parent)
    , m_manager(manager)
{
}

FileTransfer::~FileTransfer()
{
    release();
}

bool FileTransfer::start(const QString& url, const QString& targetPath)
{
    // A transfer that is still running is given up first, quietly.
    release();
    m_targetPath = targetPath;
    m_url = url;
    m_bytesWritten = 0;
    m_succeeded = false;
    m_errorCode = 0;
    m_errorString.clear();

    if (!isWebAddress(url)) {
        // Addresses come from the service; file:, data: or ftp: ones would
        // read local files or other hosts' data.
        m_errorCode = QNetworkReply::ProtocolUnknownError;
        m_errorString = QStringLiteral("下载地址不是 http 或 https 地址：%1").arg(url);
        return false;
    }

    m_file = std::make_unique<QSaveFile>(targetPath);
    // Unbuffered: a write that fails (a full disk) fails at once, with the
    // system's error number still telling why.
    errno = 0;
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        const int error = errno;
        m_errorCode = FileError;
        m_errorString = unwritableText(targetPath, error);
        m_file.reset();
        return false;
    }

    QNetworkRequest request(QUrl(url, QUrl::StrictMode));
    // Redirects are followed, but never from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = m_manager->get(request);
    m_running = true;
    connect(m_reply, &QNetworkReply::readyRead, this, &FileTransfer::onReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &FileTransfer::progress);
    connect(m_reply, &QNetworkReply::finished, this, &FileTransfer::onFinished);
    return true;
}

void FileTransfer::abort(int code, const QString& text)
{
    if (!m_running)
        return;
    finish(false, code, text);
}

void FileTransfer::onReadyRead()
{
    if (!m_running || sender() != m_reply)
        return;
    if (!writeAvailable())
        return;
    emit dataWritten(m_bytesWritten);
}

bool FileTransfer::writeAvailable()
{
    const QByteArray bytes = m_reply->readAll();
    if (bytes.isEmpty())
        return true;
    errno = 0;
    if (m_file->write(bytes) != bytes.size()) {
        const int error = errno;
        finish(false, FileError, unwritableText(m_targetPath, error));
        return false;
    }
    m_bytesWritten += bytes.size();
    return true;
}

void FileTransfer::onFinished()
{
    if (!m_running || sender() != m_reply)
        return;
    if (!writeAvailable())
        return;

    const QNetworkReply::NetworkError error = m_reply->error();
    if (error != QNetworkReply::NoError) {
        finish(false, error, NetworkFailure::describe(m_reply));
        return;
    }
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300) {
        // A redirect that was not followed, or another status that the
        // network layer let through: its body is not the file.
        finish(false, QNetworkReply::UnknownContentError, QStringLiteral("服务器返回 HTTP %1，没有给出文件。").arg(status));
        return;
    }
    // A connection closed before the announced length is not always an
    // error to the network layer.
    if (ReplyEnd::isShortOfLength(m_reply, m_bytesWritten)) {
        finish(false, ReplyEnd::kCutOffCode,
               QStringLiteral("连接在下载完成之前被关闭（收到 %1 / %2 字节）。")
                   .arg(m_bytesWritten)
                   .arg(ReplyEnd::announcedLength(m_reply)));
        return;
    }
    finish(true, 0, QString());
}

void FileTransfer::finish(bool ok, int code, const QString& text)
{
    m_running = false;
    errno = 0;
    if (ok && !m_file->commit()) {
        const int error = errno;
        ok = false;
        code = FileError;
        // The temporary file could not take the target's name (or its last
        // bytes could not be written); the old target, if any, stays.
        m_errorString = unwritableText(m_targetPath, error);
    } else if (!ok) {
        m_errorString = text;
    }
    m_file.reset(); // discards the temporary file unless it was committed

    if (ok) {
        // A new file has the mode of any file the user makes (0666 less the
        // umask); one that replaced an older file keeps that file's mode, less
        // any execute bit: what the console downloads is never run as it is.
        const QFile::Permissions execute = QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;
        const QFile::Permissions mode = QFile::permissions(m_targetPath);
        if (mode & execute)
            QFile::setPermissions(m_targetPath, mode & ~execute);
    }
    m_succeeded = ok;
    m_errorCode = ok ? 0 : code;

    if (QNetworkReply* reply = m_reply.data()) {
        m_reply.clear();
        disconnect(reply, nullptr, this, nullptr);
        if (reply->isRunning())
            reply->abort();
        reply->deleteLater();
    }

    if (!ok)
        emit failed(m_errorCode, m_errorString);
    emit finished(ok);
}

void FileTransfer::release()
{
    m_running = false;
    if (QNetworkReply* reply = m_reply.data()) {
        m_reply.clear();
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    m_file.reset();
}
