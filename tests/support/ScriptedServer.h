#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <functional>

class QTcpSocket;

// A local HTTP server for tests that need the wire itself (what a client
// sends, replies the stand-in cannot give, answers held for several clients).
// Accepts connections in the thread that made it, reads one request from each
// (head and Content-Length body) and hands it to `respond`, which writes
// whatever the test wants, now or later.
class ScriptedServer : public QObject
{
public:
    using Respond = std::function<void(QTcpSocket*, const QByteArray& head, const QByteArray& body)>;

    explicit ScriptedServer(Respond respond);

    QUrl url(const QString& path = QStringLiteral("/upload.php?x=1")) const;

    // Every request read so far, in the order they were complete.
    QList<QByteArray> requests;
    QList<QByteArray> bodies;

private:
    QTcpServer m_server;
    Respond m_respond;
};
