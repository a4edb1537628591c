#pragma once

#include "foundation/check/CheckTimeouts.h"

#include <QObject>
#include <QString>
#include <QStringList>

// Archive worker of the file-check coordinator: runs the archive tester over
// every file of a request in turn, on the thread its coordinator made for it.
class DecompressionThread : public QObject
{
    Q_OBJECT

public:
    explicit DecompressionThread(const CheckTimeouts& timeouts = CheckTimeouts(), QObject* parent = nullptr);

signals:
    void decompressionQMessageBoxSig(const QString& msg);
    // The archive verdict of the file at `index` of the current request.
    void flagStatus(int index, bool zipFlag);
    void displaySig();

public slots:
    void decompressionFileSlot(const QStringList& fileName, const QString& chid);

private:
    CheckTimeouts m_timeouts;
};
