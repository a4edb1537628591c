#include "ios/jobs/check_state.h"

#include "foundation/Helpers.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"

#include <QElapsedTimer>
#include <QJsonValue>

namespace {
const QString kTag = QStringLiteral("GetState");
}

check_state::check_state(const QString& url, int polledState, int pollIntervalMs, QObject* parent)
    : QObject(parent)
    , m_url(url)
    , m_polledState(polledState)
    , m_turns(pollIntervalMs)
{
}

void check_state::get_state(QVector<item_data> m_data)
{
    // The request waits in a local event loop of this thread, where a second
    // snapshot can arrive: it is dropped, the next one after this pass is taken.
    if (m_busy || m_stop)
        return;
    m_busy = true;
    m_rows = m_data;
    QStringList keys;
    for (const item_data& row : qAsConst(m_rows))
        keys << (row.state == m_polledState ? row.md5 : QString());
    m_turns.pass(
        keys,
        [this](int index, int limitMs) {
            return m_stop ? StateQueryTurns::Stop : askAbout(index, m_rows.at(index), limitMs);
        },
        [this](int index, int limitMs) { askAside(m_rows.at(index), limitMs); });
    m_busy = false;
    m_aside.handOver();
}

QMap<QString, QString> check_state::request(const item_data& row) const
{
    return {
        {QStringLiteral("action"), QStringLiteral("getState")},
        {QStringLiteral("chid"), row.chid},
        {QStringLiteral("md5"), row.md5},
    };
}

int check_state::polledRow(const QString& md5) const
{
    for (int index = 0; index < m_rows.size(); ++index) {
        if (m_rows.at(index).md5 == md5 && m_rows.at(index).state == m_polledState)
            return index;
    }
    return -1;
}

StateQueryTurns::Asked check_state::askAbout(int index, const item_data& row, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    const PostResult posted = Http::Post(m_url, request(row), kTag, false, limitMs);
    // A post that the end of this thread cut short is no failure of the row.
    if (m_stop)
        return StateQueryTurns::Stop;
    const StateQueryTurns::Asked end = m_turns.ended(posted, clock.elapsed());
    takeAnswer(index, posted);
    return end;
}

void check_state::askAside(const item_data& row, int limitMs)
{
    const QString url = m_url;
    const QMap<QString, QString> map = request(row);
    const QString md5 = row.md5;
    m_aside.send([url, map, limitMs](const std::atomic<bool>* stop) { return Http::Post(url, map, kTag, false, limitMs, stop); },
                 [this, md5](const PostResult& posted, qint64 elapsedMs) {
                     const StateQueryTurns::Asked ended = m_turns.ended(posted, elapsedMs);
                     // The row as the last snapshot holds it: it may have moved, or left the poll.
                     const int index = polledRow(md5);
                     if (index < 0) {
                         m_turns.asked(md5, ended);
                         return;
                     }
                     const item_data row = m_rows.at(index);
                     takeAnswer(index, posted);
                     m_turns.asked(md5, ended);
                     // Failed for want of an answer: asked again at once, aside.
                     if (m_turns.asksAgainAtOnce(ended, elapsedMs)) {
                         m_turns.sentAside(md5);
                         askAside(row, m_turns.limitMs());
                     }
                 });
}

void check_state::takeAnswer(int index, const PostResult& posted)
{
    const ServiceReply reply(posted, kTag);
    if (reply.isTransportFailure()) {
        // One report stands for ten failures, in whichever rows and passes they came.
        if (++m_failures >= kFailureLimit) {
            m_failures = 0;
            emit signal_get_state(index, kQueriesFailedState, reply.message());
        }
        return;
    }
    if (!reply.isSuccess()) {
        // A refusal, or a reply without a readable code: never a job state.
        emit signal_get_state(index, kRefusedState, reply.message());
        return;
    }
    const QJsonValue stateValue = reply.dataObject().value(QLatin1String("state"));
    QString state;
    qint64 number = 0;
    if (stateValue.isString())
        state = stateValue.toString();
    else if (jsonWholeNumber(stateValue, &number))
        state = QString::number(number);
    else
        state = QStringLiteral("0");
    if (state == QLatin1String("1"))
        return;
    const QString msg = reply.object().value(QLatin1String("msg")).toString();
    emit signal_get_state(index, state.toInt(nullptr, 10), msg);
}
