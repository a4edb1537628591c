#include "support/ServiceRelay.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <list>
#include <memory>

namespace {

constexpr int kHoldLimitMs = 120000;
constexpr int kGateWatchMs = 5;
// A reply head longer than this is no hold: it is passed on as it is.
constexpr int kMaxHeadBytes = 65536;
// What a held request may weigh: the relay keeps a copy to send it again.
constexpr int kMaxHeldRequestBytes = 64 * 1024 * 1024;

// One client connection and the stand-in's side of it.
struct Link {
    QTcpSocket* client = nullptr;
    QTcpSocket* upstream = nullptr;
    QByteArray request; // what the client sent, while it may still be held
    bool requestKept = true;
    QByteArray head; // the reply, until its header block is whole
    bool passing = false;
    bool held = false;
    QString gate;
    QByteArray ticket;
    QDeadlineTimer holdEnds;
    bool clientGone = false;
    bool finished = false;
};

QByteArray headerValue(const QByteArray& head, const QByteArray& name)
{
    const QByteArray wanted = name.toLower() + ':';
    for (const QByteArray& line : head.split('\n')) {
        if (line.toLower().startsWith(wanted))
            return line.mid(wanted.size()).trimmed();
    }
    return QByteArray();
}

// The request as it came, with the ticket that lets the stand-in resume it.
QByteArray resumedRequest(const QByteArray& request, const QByteArray& ticket)
{
    const int lineEnd = request.indexOf("\r\n");
    if (lineEnd < 0)
        return request;
    return request.left(lineEnd + 2) + "X-Devservice-Resume: " + ticket + "\r\n" + request.mid(lineEnd + 2);
}

class Relay
{
public:
    Relay(quint16 upstreamPort, QString gatesFolder)
        : m_upstreamPort(upstreamPort)
        , m_gatesFolder(std::move(gatesFolder))
    {
        m_gateWatch.setInterval(kGateWatchMs);
        QObject::connect(&m_gateWatch, &QTimer::timeout, [this] { resumeOpened(); });
    }

    ~Relay()
    {
        // Deleting a socket emits its last signals: none may reach a link any more.
        for (const std::unique_ptr<Link>& link : m_links) {
            link->client->disconnect();
            if (link->upstream)
                link->upstream->disconnect();
        }
        for (const std::unique_ptr<Link>& link : m_links) {
            delete link->client;
            delete link->upstream;
        }
    }

    void accept(QTcpSocket* client)
    {
        m_links.push_back(std::make_unique<Link>());
        Link* link = m_links.back().get();
        link->client = client;
        client->setParent(nullptr);
        QObject::connect(client, &QTcpSocket::readyRead, [this, link] { fromClient(link); });
        QObject::connect(client, &QTcpSocket::disconnected, [this, link] {
            link->clientGone = true;
            finishIfDone(link);
        });
        connectUpstream(link, QByteArray());
        fromClient(link);
    }

private:
    void connectUpstream(Link* link, const QByteArray& firstBytes)
    {
        link->upstream = new QTcpSocket;
        link->head.clear();
        link->passing = false;
        QObject::connect(link->upstream, &QTcpSocket::readyRead, [this, link] { fromUpstream(link); });
        QObject::connect(link->upstream, &QTcpSocket::disconnected, [this, link] { upstreamEnded(link); });
        QObject::connect(link->upstream, &QAbstractSocket::errorOccurred, [this, link](QAbstractSocket::SocketError e) {
            // A close after the reply is the ordinary end (disconnected).
            if (e != QAbstractSocket::RemoteHostClosedError)
                upstreamEnded(link);
        });
        link->upstream->connectToHost(QHostAddress::LocalHost, m_upstreamPort);
        if (!firstBytes.isEmpty())
            link->upstream->write(firstBytes);
    }

    void fromClient(Link* link)
    {
        const QByteArray bytes = link->client->readAll();
        if (bytes.isEmpty())
            return;
        if (link->requestKept) {
            if (link->request.size() + bytes.size() <= kMaxHeldRequestBytes) {
                link->request += bytes;
            } else {
                link->request.clear();
                link->requestKept = false;
            }
        }
        if (link->upstream && !link->held)
            link->upstream->write(bytes);
    }

    void fromUpstream(Link* link)
    {
        const QByteArray bytes = link->upstream->readAll();
        if (link->passing) {
            toClient(link, bytes);
            return;
        }
        link->head += bytes;
        const int end = link->head.indexOf("\r\n\r\n");
        if (end < 0 && link->head.size() < kMaxHeadBytes)
            return;
        const QByteArray gate = end < 0 ? QByteArray() : headerValue(link->head.left(end), "X-Devservice-Hold");
        if (gate.isEmpty()) {
            link->passing = true;
            link->request.clear();
            link->requestKept = false;
            toClient(link, link->head);
            link->head.clear();
            return;
        }
        hold(link, QString::fromLatin1(gate), headerValue(link->head.left(end), "X-Devservice-Ticket"));
    }

    void hold(Link* link, const QString& gate, const QByteArray& ticket)
    {
        dropUpstream(link);
        if (!link->requestKept) {
            toClient(link, "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            closeClient(link);
            return;
        }
        link->held = true;
        link->gate = gate;
        link->ticket = ticket;
        link->holdEnds = QDeadlineTimer(kHoldLimitMs);
        if (!m_gateWatch.isActive())
            m_gateWatch.start();
    }

    // Sends the held requests whose gate opened (or whose hold ran out) again.
    void resumeOpened()
    {
        bool anyHeld = false;
        for (const std::unique_ptr<Link>& owned : m_links) {
            Link* link = owned.get();
            if (!link->held)
                continue;
            if (!QFileInfo::exists(m_gatesFolder + QLatin1Char('/') + link->gate) && !link->holdEnds.hasExpired()) {
                anyHeld = true;
                continue;
            }
            // Also when the client has gone: the request still takes effect,
            // as it would have after a hold in the stand-in itself.
            link->held = false;
            const QByteArray request = resumedRequest(link->request, link->ticket);
            link->request.clear();
            link->requestKept = false;
            connectUpstream(link, request);
        }
        if (!anyHeld)
            m_gateWatch.stop();
    }

    void upstreamEnded(Link* link)
    {
        if (link->upstream && link->upstream->bytesAvailable() > 0)
            fromUpstream(link);
        if (!link->upstream || link->held)
            return;
        if (!link->passing)
            toClient(link, link->head);
        dropUpstream(link);
        closeClient(link);
        finishIfDone(link);
    }

    void toClient(Link* link, const QByteArray& bytes)
    {
        if (!link->clientGone && !bytes.isEmpty())
            link->client->write(bytes);
    }

    void closeClient(Link* link)
    {
        // Sends what is still buffered, then closes, as the stand-in does
        // after every reply.
        if (!link->clientGone)
            link->client->disconnectFromHost();
    }

    void dropUpstream(Link* link)
    {
        if (!link->upstream)
            return;
        link->upstream->disconnect();
        link->upstream->abort();
        link->upstream->deleteLater();
        link->upstream = nullptr;
    }

    // The link goes from the event loop, not here: a close with nothing
    // buffered ends the client at once, so this runs inside calls that still
    // use the link when it returns.
    void finishIfDone(Link* link)
    {
        if (!link->clientGone || link->upstream || link->held || link->finished)
            return;
        link->finished = true;
        link->client->disconnect();
        QTimer::singleShot(0, &m_gateWatch, [this, link] { forget(link); });
    }

    void forget(Link* link)
    {
        for (auto it = m_links.begin(); it != m_links.end(); ++it) {
            if (it->get() != link)
                continue;
            link->client->deleteLater();
            m_links.erase(it);
            return;
        }
    }

    const quint16 m_upstreamPort;
    const QString m_gatesFolder;
    std::list<std::unique_ptr<Link>> m_links;
    QTimer m_gateWatch;
};

} // namespace

ServiceRelay::ServiceRelay(quint16 upstreamPort, const QString& gatesFolder)
    : m_upstreamPort(upstreamPort)
    , m_gatesFolder(gatesFolder)
{
}

ServiceRelay::~ServiceRelay()
{
    quit();
    wait();
}

quint16 ServiceRelay::listen()
{
    start();
    QMutexLocker lock(&m_mutex);
    while (!m_started)
        m_ready.wait(&m_mutex);
    return m_port;
}

void ServiceRelay::run()
{
    QTcpServer server;
    const bool listening = server.listen(QHostAddress::LocalHost, 0);
    {
        QMutexLocker lock(&m_mutex);
        m_port = listening ? server.serverPort() : 0;
        m_started = true;
        m_ready.wakeAll();
    }
    if (!listening)
        return;
    Relay relay(m_upstreamPort, m_gatesFolder);
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* client = server.nextPendingConnection())
            relay.accept(client);
    });
    exec();
}
