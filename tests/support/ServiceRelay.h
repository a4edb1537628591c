#pragma once

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

// Stands between the console and the stand-in's PHP server in tests, in a
// thread of its own: every connection is passed through as it comes, except
// the requests that a "wait_for" fault holds. The stand-in, started with
// --holds-by-relay, ends such a request at once with an empty reply naming
// the gate and a ticket; the relay keeps the client waiting and, once the
// gate's file exists (at the latest after 120 s), sends the request again
// with its ticket and passes that reply on. A PHP worker that held the request
// itself would also stall any other connection it had already accepted: on a
// busy machine a request sent beside a held one could wait out the hold.
class ServiceRelay : public QThread
{
public:
    ServiceRelay(quint16 upstreamPort, const QString& gatesFolder);
    ~ServiceRelay() override;

    // Starts the thread and returns the port it listens on (127.0.0.1), or 0.
    quint16 listen();

protected:
    void run() override;

private:
    const quint16 m_upstreamPort;
    const QString m_gatesFolder;
    QMutex m_mutex;
    QWaitCondition m_ready;
    bool m_started = false;
    quint16 m_port = 0;
};
