#pragma once

// A state query that the service takes and never answers, for the tests of
// every job-state poller. While the object lives, the stand-in holds the next
// "getState" of a script (HeldRequest), the blocking post's own limit is far
// beyond the test, and every poller's wait for a state query is kWaitMs. A
// poller that waits for the held query instead of giving it up comes back
// only once the rescue lets the query go (after kRescueMs, a few seconds, so
// that a failing case ends long before CTest's limit): waited() then says so.

#include "foundation/net/NetworkSettings.h"
#include "jobs/StateQueryWait.h"
#include "support/DevService.h"
#include "support/HeldRequest.h"
#include "support/Patience.h"
#include "support/Rescue.h"

#include <QJsonObject>
#include <QStringList>

class HeldStateQuery
{
public:
    static constexpr int kWaitMs = 500;
    // Far beyond a poller that gives the held query up after kWaitMs, also on
    // a machine with every core busy.
    static constexpr int kRescueMs = 10 * kWaitMs;

    // `package` (an MD5): every query of that package's job is held, no
    // other; else the next query of the script.
    HeldStateQuery(const DevService& service, const QString& script, const QString& package = QString())
        : m_postTimeoutMs(postTimeoutMs())
        , m_held(service, script, QStringLiteral("getState"), package.isEmpty() ? 1 : 0,
                 package.isEmpty() ? QJsonObject() : QJsonObject {{QStringLiteral("md5"), package}})
        , m_rescue(kRescueMs, [this] { m_held.release(); })
    {
        setPostTimeoutMs(10 * kPatienceMs);
        StateQueryWait::setLimitForTesting(kWaitMs);
    }
    ~HeldStateQuery()
    {
        StateQueryWait::setLimitForTesting(0);
        setPostTimeoutMs(m_postTimeoutMs);
    }
    HeldStateQuery(const HeldStateQuery&) = delete;
    HeldStateQuery& operator=(const HeldStateQuery&) = delete;

    bool isSet() const { return m_held.isSet(); }
    // The poller waited for the held query until the rescue let it go.
    bool waited() const { return m_rescue.fired(); }

    // The packages (MD5) whose state `script` was asked for, in the order
    // the queries arrived.
    static QStringList askedPackages(const DevService& service, const QString& script)
    {
        QStringList packages;
        for (const QJsonObject& line : service.journal(script)) {
            if (line.value(QLatin1String("action")).toString() == QLatin1String("getState"))
                packages << line.value(QLatin1String("map")).toObject().value(QLatin1String("md5")).toString();
        }
        return packages;
    }

private:
    int m_postTimeoutMs;
    HeldRequest m_held;
    Rescue m_rescue;
};
