#include "jobs/smallpackage/Link_GetState.h"

#include "foundation/LoginValues.h"
#include "jobs/StateQueryWait.h"
#include "jobs/TrialScript.h"

Link_GetState::Link_GetState(QString url, int pollIntervalMs, QObject* parent)
    : QObject(parent)
    , url(std::move(url))
    , m_pollIntervalMs(pollIntervalMs)
{
}

void Link_GetState::slot_get_state(QMap<QString, Core::QUEUE> jobs)
{
    if (m_busy || m_stop)
        return;
    m_busy = true;
    for (auto it = jobs.cbegin(); it != jobs.cend() && !m_stop; ++it) {
        const JobRequest request = TrialScript::getState(loginValue(QStringLiteral("main_chid")), it.key());
        const PostResult result = request.post(url, StateQueryWait::limitMs(m_pollIntervalMs));
        if (m_stop)
            break;
        emit signal_get_state(result.body, result.errorText, result.errorCode, it.key(), it.value().option);
    }
    m_busy = false;
    emit passEnded();
}
