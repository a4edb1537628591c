#include "support/DevService.h"

#include "support/ServiceRelay.h"
#include "support/TestPaths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

#include <sys/file.h>

namespace {

constexpr int kStartAttempts = 8;
// Applies twice in start(): to the launch of the script and then to the wait for its address.
constexpr int kStartTimeoutMs = 60000;
constexpr int kAdminTimeoutMs = 60000;

QString runScript()
{
    return testpaths::sourceDir() + QStringLiteral("/devservice/run");
}

QString adminScript()
{
    return testpaths::sourceDir() + QStringLiteral("/devservice/admin");
}

// A port that was free a moment ago. Another process may take it before the
// service binds it; start() then fails and the caller tries another.
quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

} // namespace

DevService::DevService(int workers)
{
    if (!m_state.isValid()) {
        m_error = QStringLiteral("cannot create a state folder");
        return;
    }
    // Each attempt takes a new port but keeps the state folder. When none succeeds the object
    // still exists, with isRunning() false and m_error telling of the last failed start().
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        const quint16 port = freePort();
        if (port != 0 && start(port, workers))
            return;
    }
}

DevService::~DevService()
{
    stop();
}

bool DevService::isRunning() const
{
    // The address is set only once the relay listens, so a process that is still starting up does
    // not count as running.
    return !m_baseUrl.isEmpty() && m_process.state() == QProcess::Running;
}

bool DevService::start(quint16 port, int workers)
{
    QStringList arguments {QStringLiteral("--port"), QString::number(port), QStringLiteral("--state"), m_state.path(),
                           QStringLiteral("--holds-by-relay")};
    if (workers > 0)
        arguments << QStringLiteral("--workers") << QString::number(workers);
    m_process.setProgram(runScript());
    m_process.setArguments(arguments);
    // Keeps error output apart from the lines searched for the address, so that it can be quoted
    // in m_error if the start fails.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start();
    if (!m_process.waitForStarted(kStartTimeoutMs)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(runScript(), m_process.errorString());
        return false;
    }
    const QString expected = QStringLiteral("http://127.0.0.1:%1").arg(port);
    QByteArray output;
    QDeadlineTimer deadline(kStartTimeoutMs);
    while (!deadline.hasExpired()) {
        if (m_process.canReadLine() || m_process.waitForReadyRead(200)) {
            output += m_process.readAll();
            if (output.contains(expected.toLatin1())) {
                m_relay = std::make_unique<ServiceRelay>(port, m_state.filePath(QStringLiteral("gates")));
                const quint16 relayPort = m_relay->listen();
                if (relayPort == 0) {
                    m_error = QStringLiteral("the relay in front of the stand-in could not listen");
                    stop();
                    return false;
                }
                // Two ports from here on: clients get the relay's, while m_serverPort keeps the
                // service's own for serverAdmin().
                m_baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(relayPort);
                m_serverPort = port;
                // Read only now that the service has announced itself. If the file cannot be read
                // the start still succeeds, but serverAdmin() refuses its calls for want of a key.
                QFile key(m_state.filePath(QStringLiteral("admin.key")));
                m_adminKey = key.open(QIODevice::ReadOnly) ? key.readAll().trimmed() : QByteArray();
                m_error.clear();
                return true;
            }
        }
        // A script that has ended, for instance because the port was taken meanwhile, will print
        // nothing more; leaving here saves the rest of the minute.
        if (m_process.state() != QProcess::Running)
            break;
    }
    m_error = QStringLiteral("the stand-in service did not answer on port %1: %2")
                  .arg(port)
                  .arg(QString::fromLocal8Bit(m_process.readAllStandardError()).trimmed());
    stop();
    return false;
}

void DevService::stop()
{
    m_relay.reset();
    if (m_process.state() != QProcess::NotRunning) {
        // Asks first and allows 20 seconds for an orderly end; kill() follows only if that passes.
        m_process.terminate();
        if (!m_process.waitForFinished(20000)) {
            // The run script's watcher stops the server once the script is gone.
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // Cleared even if the process had already ended, so isRunning() and serverAdmin() do not go by
    // an old address. A second stop() finds nothing left to do.
    m_baseUrl.clear();
    m_serverPort = 0;
}

QList<QJsonObject> DevService::journal(const QString& script) const
{
    QList<QJsonObject> lines;
    QFile file(m_state.filePath(QStringLiteral("journal.jsonl")));
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty())
            continue;
        // A line that is not a JSON object becomes an empty object: it is listed when no script is
        // asked for and left out when one is.
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (script.isEmpty() || entry.value(QLatin1String("script")).toString() == script)
            lines.append(entry);
    }
    return lines;
}

void DevService::clearJournal() const
{
    QFile file(m_state.filePath(QStringLiteral("journal.jsonl")));
    // Emptied rather than deleted, so a process that holds the file open goes on writing to the
    // same one that journal() reads.
    if (file.exists())
        file.resize(0);
}

QByteArray DevService::admin(const QStringList& arguments) const
{
    QProcess process;
    process.start(adminScript(), QStringList {QStringLiteral("--state"), m_state.path()} + arguments);
    // A failed or overlong run gives a warning and an empty result, which callers cannot tell from
    // a command that printed nothing.
    if (!process.waitForFinished(kAdminTimeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning("devservice/admin %s failed: %s", qPrintable(arguments.join(QLatin1Char(' '))),
                 process.readAllStandardError().constData());
        return QByteArray();
    }
    return process.readAllStandardOutput();
}

namespace {

// Changes faults.json under the lock the stand-in takes when it reads it
// (flock), without a php process: tests set and clear faults in most cases.
bool changeFaults(const QString& path, const std::function<void(QJsonObject&)>& change)
{
    QFile file(path);
    // Opening for reading and writing creates a missing file. Its empty text parses to an empty
    // object, so the first fault needs no preparation.
    if (!file.open(QIODevice::ReadWrite))
        return false;
    // Waits until the lock is free. Reading comes after it, since a change made by another process
    // between reading and writing would otherwise be lost.
    if (::flock(file.handle(), LOCK_EX) != 0)
        return false;
    QJsonObject faults = QJsonDocument::fromJson(file.readAll()).object();
    change(faults);
    const QByteArray text = QJsonDocument(faults).toJson(QJsonDocument::Compact);
    // The flush has to come before the unlock: without it the new text could still sit in QFile's
    // buffer, and a reader that takes the lock next would find an empty file.
    const bool written = file.resize(0) && file.seek(0) && file.write(text) == text.size() && file.flush();
    ::flock(file.handle(), LOCK_UN);
    return written;
}

} // namespace

bool DevService::setFault(const QString& key, const QJsonObject& fault) const
{
    // A fault already under this key is replaced; the others stay.
    return changeFaults(m_state.filePath(QStringLiteral("faults.json")),
                        [&](QJsonObject& faults) { faults.insert(key, fault); });
}

bool DevService::clearFaults() const
{
    return changeFaults(m_state.filePath(QStringLiteral("faults.json")), [](QJsonObject& faults) { faults = {}; });
}

bool DevService::hasFaults() const
{
    QFile file(m_state.filePath(QStringLiteral("faults.json")));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument faults = QJsonDocument::fromJson(file.readAll());
    // In doubt the answer is yes: a missing file or one holding {} means no faults, but an empty
    // or unreadable text counts as some. No lock is taken here, so a look in the middle of a
    // change can also give yes.
    return !faults.isObject() || !faults.object().isEmpty();
}

bool DevService::openGate(const QString& name) const
{
    const QString folder = m_state.filePath(QStringLiteral("gates"));
    QFile gate(folder + QLatin1Char('/') + name);
    // Opening for writing creates the file, and its presence under this name is the whole message.
    // The folder is the one handed to the relay in start(), and is made first in case it does not
    // exist yet.
    return QDir().mkpath(folder) && gate.open(QIODevice::WriteOnly);
}

DevService::Account DevService::accountFrom(const QByteArray& json) const
{
    // Empty input, as from a failed admin(), yields an account with id 0 and empty strings.
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    Account account;
    account.id = object.value(QLatin1String("id")).toInt();
    account.name = object.value(QLatin1String("name")).toString();
    account.password = object.value(QLatin1String("password")).toString();
    account.publicKeyPath = object.value(QLatin1String("public")).toString();
    account.privateKeyPath = object.value(QLatin1String("private")).toString();
    return account;
}

DevService::Account DevService::demoAccount() const
{
    return accountFrom(admin({QStringLiteral("demo")}));
}

DevService::Account DevService::iosDemoAccount() const
{
    return accountFrom(admin({QStringLiteral("demo-ios")}));
}

DevService::Account DevService::addAccount(const QString& name, const QString& password,
                                           const QJsonObject& fields) const
{
    Account account = accountFrom(admin({QStringLiteral("add-account"), name, password,
                                         QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact))}));
    // Name and password are set from the arguments whatever the reply held, so after a failure
    // only the id of 0 and the empty key paths show it.
    account.name = name;
    account.password = password;
    return account;
}

QByteArray DevService::serverAdmin(const QJsonObject& request) const
{
    const QByteArray body = QJsonDocument(request).toJson(QJsonDocument::Compact);
    const auto failed = [&request](const QByteArray& why) {
        qWarning("devservice /__devservice/admin %s failed: %s",
                 qPrintable(request.value(QLatin1String("command")).toString()), why.constData());
        return QByteArray();
    };
    if (m_serverPort == 0 || m_adminKey.isEmpty())
        return failed("the stand-in is not running");
    // Blocking calls without an event loop: the test's own events stay where
    // they are, as they did while the admin's process ran.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_serverPort);
    if (!socket.waitForConnected(kAdminTimeoutMs))
        return failed(socket.errorString().toUtf8());
    // With HTTP/1.0 and Connection: close the end of the answer is the end of the connection, so
    // the loop below reads until then and needs no length or chunk handling.
    socket.write("POST /__devservice/admin HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                 "X-Devservice-Admin: " + m_adminKey + "\r\nContent-Length: " + QByteArray::number(body.size())
                 + "\r\nConnection: close\r\n\r\n" + body);
    // One deadline for sending and receiving together: each wait gets only what remains of it, and
    // at least 1 ms.
    QDeadlineTimer deadline(kAdminTimeoutMs);
    while (socket.bytesToWrite() > 0 && !deadline.hasExpired())
        socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime())));
    QByteArray reply;
    while (!deadline.hasExpired()) {
        reply += socket.readAll();
        if (socket.state() != QAbstractSocket::ConnectedState)
            break;
        socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    // Takes the bytes that came in between the last read and the end of the loop.
    reply += socket.readAll();
    const int headEnd = reply.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return failed(deadline.hasExpired() ? QByteArray("no answer in time") : QByteArray("no whole answer"));
    const QByteArray status = reply.left(reply.indexOf("\r\n"));
    const QByteArray answer = reply.mid(headEnd + 4);
    // A status line of "HTTP/1.1 200 OK" splits into three parts, of which number 1 is "200".
    // value() gives an empty part for a shorter line, which then counts as a failure.
    if (status.split(' ').value(1) != "200")
        return failed(status + ": " + answer.trimmed());
    return answer;
}

QJsonArray DevService::sql(const QString& statement, const QStringList& params) const
{
    const QJsonDocument answer = QJsonDocument::fromJson(serverAdmin(
        {{QStringLiteral("command"), QStringLiteral("sql")},
         {QStringLiteral("sql"), statement},
         {QStringLiteral("params"), QJsonArray::fromStringList(params)}}));
    if (answer.isArray())
        return answer.array();
    // An answer that is not an array is wrapped, so callers can always look at the first element.
    // A failed request therefore gives one empty object, not an empty array.
    return QJsonArray {answer.object()};
}

QJsonArray DevService::sqlBatch(const QList<Statement>& statements) const
{
    QJsonArray batch;
    for (const Statement& statement : statements)
        batch.append(QJsonObject {{QStringLiteral("sql"), statement.sql},
                                  {QStringLiteral("params"), QJsonArray::fromStringList(statement.params)}});
    // All statements travel in one request, which saves a connection for each. Unlike sql(), an
    // answer that is not an array, or a failure, gives an empty array.
    const QJsonDocument answer = QJsonDocument::fromJson(
        serverAdmin({{QStringLiteral("command"), QStringLiteral("sql-batch")}, {QStringLiteral("batch"), batch}}));
    return answer.array();
}

bool DevService::writeConsoleIni(const QString& workDir, int postTimeoutMs) const
{
    const QString dataDir = workDir + QStringLiteral("/data");
    if (!QDir().mkpath(dataDir))
        return false;
    QSettings settings(dataDir + QStringLiteral("/console.ini"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("servers/api_default"), baseUrl());
    settings.setValue(QStringLiteral("servers/api_alternate"), alternateBaseUrl());
    settings.setValue(QStringLiteral("servers/site_default"), baseUrl());
    settings.setValue(QStringLiteral("servers/site_alternate"), alternateBaseUrl());
    // Zero or less writes no timeout key at all.
    if (postTimeoutMs > 0)
        settings.setValue(QStringLiteral("network/post_timeout_ms"), postTimeoutMs);
    // Writes the file now, so that status() can report a failure to do so and the console finds
    // the settings on return.
    settings.sync();
    return settings.status() == QSettings::NoError;
}
