/*
 * Tests the files of a request one after another in the thread that runs the slot, and reports
 * each verdict by its index through signals.
 */
#include "foundation/check/DecompressionThread.h"

#include "foundation/check/FileCheckRules.h"

#include <QDebug>
#include <QThread>

DecompressionThread::DecompressionThread(const CheckTimeouts& timeouts, QObject* parent)
    : QObject(parent)
    , m_timeouts(timeouts)
{
}

void DecompressionThread::decompressionFileSlot(const QStringList& fileName, const QString& /*chid*/)
{
    qDebug() << "***************DecompressionThread::decompressionFileSlot";
    for (int i = 0; i < fileName.size(); ++i) {
        // Asked before each file: after an interruption the remaining files get neither flagStatus
        // nor displaySig.
        if (QThread::currentThread()->isInterruptionRequested())
            return;
        const QString refusal = FileCheckRules::archiveRefusal(fileName.at(i), m_timeouts.zipTestMs);
        if (!refusal.isEmpty())
            emit decompressionQMessageBoxSig(refusal);
        emit flagStatus(i, refusal.isEmpty());
        emit displaySig();
    }
}
