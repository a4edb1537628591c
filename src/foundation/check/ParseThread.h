#pragma once

#include "foundation/check/CheckTimeouts.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

// Inspection worker of the file-check coordinator: runs the probe tool
// ("check_apk_info") over the files of a request, one at a time, on the thread
// its coordinator made for it. After a file passes it waits for the
// coordinator's updateCheckStatusSlot before it starts the next; a failing file
// moves it on at once.
class ParseThread : public QObject
{
    Q_OBJECT

public:
    explicit ParseThread(const CheckTimeouts& timeouts = CheckTimeouts(), QObject* parent = nullptr);

signals:
    void parseQMessageBoxSig(const QString& msg);
    void parseEndSig(const QString& fileName, const QJsonObject& object);
    // The inspection verdict of the file at `index` of the current request.
    void flagStatusSig(int index, bool parseFlag);
    void displaySig();

public slots:
    // A new request: starts again from its first file.
    void parseFileSlot(const QStringList& fileName, const QString& chid);
    // The coordinator has settled the file this worker waits on.
    void updateCheckStatusSlot();

private:
    void inspectFromPosition();
    bool inspect(int index);
    void reset();

    CheckTimeouts m_timeouts;
    QStringList m_files;
    QString m_chid;
    bool m_ready = true; // false while a passed file waits for the coordinator
    int m_position = 0;
};
