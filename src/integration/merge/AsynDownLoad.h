#pragma once

#include <QFuture>
#include <QMap>
#include <QObject>
#include <QString>

// The SDK package download that the main window starts after the login: a
// task on the global thread pool that fetches the package the service named
// into sdk.apk (SdkPackageStore), up to four attempts with a pause between
// them. A package already in place with the named digest is only recorded.
//
// Values: "file" (sdk.apk's full path, whose folder is the store), "md5"
// (the digest the service named), "url" (where to fetch it).
class AsynDownLoad : public QObject
{
    Q_OBJECT

public:
    static constexpr int kAttempts = 4;
    static constexpr int kPauseMs = 8000;

    explicit AsynDownLoad(const QMap<QString, QString>& values, QObject* parent = nullptr);

    // Starts the task and returns at once. The task holds its own copies, so
    // the object may go right after; nobody needs to keep the future.
    QFuture<void> start();

    // Tests shorten the pause between attempts; a negative value restores it.
    static void setPauseForTesting(int ms);

private:
    QMap<QString, QString> m_values;
};
