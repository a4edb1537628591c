/*
 * Collects each connection's bytes in a buffer of its own until head and body are complete, then
 * records the request and calls the responder. Sockets are never closed here, so ending the reply
 * is left to the responder.
 */
#include "support/ScriptedServer.h"

#include <QTcpSocket>
#include <QVariant>

ScriptedServer::ScriptedServer(Respond respond)
    : m_respond(std::move(respond))
{
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            auto* buffer = new QByteArray;
            connect(socket, &QObject::destroyed, this, [buffer] { delete buffer; });
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                *buffer += socket->readAll();
                const int end = buffer->indexOf("\r\n\r\n");
                if (end < 0 || socket->property("answered").toBool())
                    return;
                const QByteArray head = buffer->left(end);
                const int at = head.toLower().indexOf("content-length:");
                // "content-length:" has 15 characters, so the value starts at `at` + 15 and runs
                // to the line's end. Without the header the body counts as empty.
                const qint64 length =
                    at < 0 ? 0 : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
                if (buffer->size() - end - 4 < length)
                    return;
                // Set before the responder runs, so bytes arriving later on this connection cannot
                // trigger a second answer.
                socket->setProperty("answered", true);
                requests << head;
                bodies << buffer->mid(end + 4, int(length));
                m_respond(socket, head, bodies.last());
            });
        }
    });
}

QUrl ScriptedServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}
