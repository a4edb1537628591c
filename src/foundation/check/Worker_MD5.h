#pragma once

#include <QString>
#include <QThread>

// Hashes one file on a thread of its own (see getFileMd5Threaded).
class Worker_MD5 : public QThread
{
    Q_OBJECT

public:
    explicit Worker_MD5(const QString& path, QObject* parent = nullptr);

    // The digest once the thread has finished; empty when the file could not be read.
    QString result() const { return m_result; }

protected:
    void run() override;

private:
    QString m_path;
    QString m_result;
};
