#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh temporary folder made the process's current directory for the
// lifetime of the object; the previous current directory comes back after.
class TempWorkDir
{
public:
    TempWorkDir();
    ~TempWorkDir();
    TempWorkDir(const TempWorkDir&) = delete;
    TempWorkDir& operator=(const TempWorkDir&) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_path; }
    // path() + "/" + relative
    QString filePath(const QString& relative) const;
    // Writes `bytes` to a file below the folder, making its parent folders.
    bool writeFile(const QString& relative, const QByteArray& bytes) const;

private:
    QTemporaryDir m_dir;
    QString m_path;
    QString m_previous;
};
