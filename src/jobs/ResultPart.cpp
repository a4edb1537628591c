#include "jobs/ResultPart.h"

#include "foundation/FileProblem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>

#include <cerrno>
#include <cstdio>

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

} // namespace

ResultPart::ResultPart(QString resultPath)
    : m_resultPath(std::move(resultPath))
{
    QMutexLocker locker(&g_heldPartsLock);
    do {
        const quint32 mark = QRandomGenerator::global()->generate();
        m_path = m_resultPath + QLatin1Char('.') + QString::number(mark, 16).rightJustified(8, QLatin1Char('0'))
            + QStringLiteral(".part");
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
    return keptNotice(m_resultPath, problem, m_path);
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
