/*
 * Moves the process into a temporary folder and back, and builds absolute paths below that folder
 * for the files a test writes.
 */
#include "support/TempWorkDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TempWorkDir::TempWorkDir()
    : m_previous(QDir::currentPath())
{
    // Canonical, so that paths built from QDir::currentPath() compare equal.
    m_path = QFileInfo(m_dir.path()).canonicalFilePath();
    QDir::setCurrent(m_path);
}

TempWorkDir::~TempWorkDir()
{
    // Leaves the folder first: m_dir is destroyed after this body and removes it.
    QDir::setCurrent(m_previous);
}

QString TempWorkDir::filePath(const QString& relative) const
{
    return m_path + QLatin1Char('/') + relative;
}

bool TempWorkDir::writeFile(const QString& relative, const QByteArray& bytes) const
{
    const QString path = filePath(relative);
    // A failure here shows up when the file is opened below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}
