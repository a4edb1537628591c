/*
 * Walks the files of a request by index, with m_ready as the gate. A refused file lets the loop go
 * on, while a passed one leaves the gate shut until updateCheckStatusSlot steps to the next file
 * and resumes the loop. A release that arrives while the gate is open is ignored, so it cannot
 * skip a file.
 */
#include "foundation/check/ParseThread.h"

#include "foundation/check/FileCheckRules.h"

#include <QThread>

ParseThread::ParseThread(const CheckTimeouts& timeouts, QObject* parent)
    : QObject(parent)
    , m_timeouts(timeouts)
{
}

void ParseThread::parseFileSlot(const QStringList& fileName, const QString& chid)
{
    // Nothing of an earlier request carries over.
    m_files = fileName;
    m_chid = chid;
    m_position = 0;
    m_ready = true;
    inspectFromPosition();
}

void ParseThread::updateCheckStatusSlot()
{
    if (m_ready)
        return; // not waiting on anything
    ++m_position;
    m_ready = true;
    inspectFromPosition();
}

void ParseThread::inspectFromPosition()
{
    while (m_ready && m_position < m_files.size()) {
        // Stops between files without reset(); the files not yet inspected get no verdict.
        if (QThread::currentThread()->isInterruptionRequested())
            return;
        m_ready = false;
        if (inspect(m_position))
            return;
        ++m_position;
        m_ready = true;
    }
    if (m_ready)
        reset();
}

bool ParseThread::inspect(int index)
{
    const QString file = m_files.at(index);
    const HelperToolResult answer = FileCheckRules::probe(file, FileCheckRules::kCheckApkInfo, m_timeouts.probeMs);
    const QString refusal = answer.answered()
        ? FileCheckRules::inspectionRefusal(file, m_chid, FileCheckRules::accountSecid(), answer.object)
        : FileCheckRules::toolFailedText(file, answer);
    if (!refusal.isEmpty()) {
        // The text goes out before the verdict because the receiver ties it to the next index it
        // hears; the facts of a passed file precede their verdict likewise.
        emit parseQMessageBoxSig(refusal);
        emit flagStatusSig(index, false);
        emit displaySig();
        return false;
    }
    emit parseEndSig(file, answer.object);
    emit flagStatusSig(index, true);
    emit displaySig();
    return true;
}

void ParseThread::reset()
{
    m_position = 0;
    m_files.clear();
    m_ready = true;
}
