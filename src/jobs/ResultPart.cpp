#include "jobs/ResultPart.h"

#include "foundation/FileProblem.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>

#include <cerrno>
#include <cstdio>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// The names held by the fetches of this console, in every thread: a name
// is held from its choice on, before anything has been written there.
QMutex g_heldPartsLock;
QSet<QString> g_heldParts;

bool isTaken(const QString& path)
{
    const QFileInfo file(path);
    return file.exists() || file.isSymLink();
}

// Renames `from` to `to`, replacing a file there in one step; empty, or why
// not in Chinese.
QString renameOver(const QString& from, const QString& to)
{
#ifdef Q_OS_WIN
    // Windows replaces a file only when it is not open elsewhere; its texts
    // come in the system's language.
    QFile old(to);
    if (old.exists() && !old.remove())
        return old.errorString();
    QFile part(from);
    return part.rename(to) ? QString() : part.errorString();
#else
    // rename() replaces the old file in one step: there is never a moment
    // without a result, and a failure leaves both files as they were.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return QString();
    return FileProblem::reason(errno, FileProblem::Writing);
#endif
}

QString newMark()
{
    return QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, QLatin1Char('0'));
}

// The result's name with `mark` before its extension: download_app.apk gives
// download_app.<mark>.apk, a name without one gets the mark at its end.
QString markedName(const QString& resultPath, const QString& mark)
{
    const QString name = QFileInfo(resultPath).fileName();
    const QString folder = resultPath.left(resultPath.size() - name.size());
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return folder + name + QLatin1Char('.') + mark;
    return folder + name.left(dot) + QLatin1Char('.') + mark + name.mid(dot);
}

// Moves `from` to `to` unless something stands at `to`: 0, EEXIST when
// something does, or why not.
int moveUnlessTaken(const QString& from, const QString& to)
{
#ifdef Q_OS_WIN
    // MoveFileEx, under QFile::rename, never replaces a file.
    if (isTaken(to))
        return EEXIST;
    return QFile::rename(from, to) ? 0 : EIO;
#else
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif
    // A file system that cannot refuse to replace in a rename: a second
    // link never replaces a file either.
    if (::link(source.constData(), target.constData()) != 0)
        return errno;
    if (::unlink(source.constData()) == 0)
        return 0;
    const int error = errno;
    ::unlink(target.constData());
    return error;
#endif
}

} // namespace

ResultPart::ResultPart(QString resultPath)
    : m_resultPath(std::move(resultPath))
{
    QMutexLocker locker(&g_heldPartsLock);
    do {
        m_mark = newMark();
        m_path = m_resultPath + QLatin1Char('.') + m_mark + QStringLiteral(".part");
    } while (g_heldParts.contains(m_path) || isTaken(m_path));
    g_heldParts.insert(m_path);
}

ResultPart::~ResultPart()
{
    if (!m_handedOver)
        QFile::remove(m_path);
    QMutexLocker locker(&g_heldPartsLock);
    g_heldParts.remove(m_path);
}

QString ResultPart::putInPlace()
{
    const QString problem = renameOver(m_path, m_resultPath);
    m_handedOver = true;
    if (problem.isEmpty())
        return QString();
    m_keptPath = keep();
    return keptNotice(m_resultPath, problem, m_keptPath);
}

QString ResultPart::keep()
{
    // The fetch's own mark first, so that the kept file is seen to be the
    // one this fetch downloaded; another where that name is taken.
    QString mark = m_mark;
    for (int tries = 0; tries < 8; ++tries) {
        const QString kept = markedName(m_resultPath, mark);
        const int error = moveUnlessTaken(m_path, kept);
        if (error == 0)
            return kept;
        if (error != EEXIST) {
            qWarning().noquote() << "ResultPart: cannot keep" << m_path << "as" << kept << ":"
                                 << FileProblem::reason(error, FileProblem::Writing);
            break;
        }
        mark = newMark();
    }
    return m_path;
}

void ResultPart::discard()
{
    QFile::remove(m_path);
}

QString ResultPart::keptNotice(const QString& resultPath, const QString& reason, const QString& keptPath)
{
    return QStringLiteral("文件 %1 已下载并通过校验，但无法以此名称保存：%2\n\n已下载的文件保留为 %3")
        .arg(QDir::toNativeSeparators(resultPath), reason, QDir::toNativeSeparators(keptPath));
}
