#include "jobs/smallpackage/Link_GetState.h"

#include "foundation/LoginValues.h"
#include "jobs/TrialScript.h"

Link_GetState::Link_GetState(QString url, int pollIntervalMs, QObject* parent)
    : QObject(parent)
    , url(std::move(url))
    , m_turns(pollIntervalMs)
{
}

void Link_GetState::slot_get_state(QMap<QString, Core::QUEUE> jobs)
{
    if (m_busy || m_stop)
        return;
    m_busy = true;
    const QStringList keys = jobs.keys();
    m_turns.pass(keys, [this, &keys, &jobs](int index, int limitMs) {
        if (m_stop)
            return StateQueryTurns::Stop;
        const QString& md5 = keys.at(index);
        const JobRequest request = TrialScript::getState(loginValue(QStringLiteral("main_chid")), md5);
        const PostResult result = request.post(url, limitMs);
        if (m_stop)
            return StateQueryTurns::Stop;
        emit signal_get_state(result.body, result.errorText, result.errorCode, md5, jobs.value(md5).option);
        return StateQueryTurns::ended(result);
    });
    m_busy = false;
    emit passEnded();
}
