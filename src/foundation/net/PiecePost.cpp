/*
 * Posts a multipart or form body over a plain TCP socket and waits for the reply in a local event
 * loop. post and postForm lay the body out as segments, held in memory or read from a file, and
 * hand them to exchange. That writes the request head, streams the segments as the socket drains
 * and feeds what arrives to ResponseReader. Socket signals and timers set flags and end the loop;
 * the result is then chosen from the flags and the reader's state in a fixed order. Callers ask
 * canPost first, as post does not check the address itself.
 */
#include "foundation/net/PiecePost.h"

#include "foundation/FileProblem.h"
#include "foundation/net/NetworkFailure.h"
#include "foundation/net/ReplyEnd.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

constexpr qint64 kWriteBlock = 64 * 1024;
// Keep this much queued on the socket; more only costs memory.
constexpr qint64 kHighWater = 256 * 1024;
constexpr int kStopPollMs = 50;
constexpr int kProgressIntervalMs = 100;

// A piece of the body: bytes in memory, or a file read as it goes out.
struct Segment {
    QByteArray bytes;
    std::unique_ptr<QFile> file;
    qint64 size() const { return file ? file->size() : bytes.size(); }
};

// The network access manager's error for an HTTP status, so that callers
// judge both kinds of post alike.
QNetworkReply::NetworkError errorForStatus(int status)
{
    switch (status) {
    case 401: return QNetworkReply::AuthenticationRequiredError;
    case 403: return QNetworkReply::ContentAccessDenied;
    case 404: return QNetworkReply::ContentNotFoundError;
    case 405: return QNetworkReply::ContentOperationNotPermittedError;
    case 407: return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409: return QNetworkReply::ContentConflictError;
    case 410: return QNetworkReply::ContentGoneError;
    case 418: return QNetworkReply::ProtocolInvalidOperationError;
    case 500: return QNetworkReply::InternalServerError;
    case 501: return QNetworkReply::OperationNotImplementedError;
    case 503: return QNetworkReply::ServiceUnavailableError;
    default: break;
    }
    if (status >= 500)
        return QNetworkReply::UnknownServerError;
    if (status >= 400)
        return QNetworkReply::UnknownContentError;
    return QNetworkReply::NoError;
}

// Reads one HTTP/1.1 response as it arrives.
class ResponseReader
{
public:
    // Feeds bytes; false when the response cannot be read (protocol failure).
    bool feed(const QByteArray& bytes)
    {
        // Data can be split at any point, so it is collected first and the loop then takes as many
        // steps as the buffer allows. A return of true means either finished or waiting for more,
        // which done() tells apart.
        m_buffer += bytes;
        for (;;) {
            if (m_state == State::Head) {
                const int end = m_buffer.indexOf("\r\n\r\n");
                if (end < 0)
                    return m_buffer.size() <= 64 * 1024;
                if (!readHead(m_buffer.left(end)))
                    return false;
                m_buffer.remove(0, end + 4);
                if (m_status >= 100 && m_status < 200) {
                    // An interim reply (100 Continue): the real one follows.
                    m_headers.clear();
                    // The state is still Head, so the next turn reads the final reply from the
                    // rest of the buffer and overwrites status and length.
                    continue;
                }
                if (m_chunked)
                    m_state = State::ChunkSize;
                else if (m_length >= 0)
                    m_state = State::Length;
                else
                    m_state = State::UntilClose;
            }
            switch (m_state) {
            case State::Length: {
                // Takes no more than the announced length: with 10 announced, 6 stored and 7
                // waiting, 4 are taken and the body is done. A length of 0 is done at once,
                // without waiting for more data.
                const qint64 take = qMin<qint64>(m_length - m_body.size(), m_buffer.size());
                m_body += m_buffer.left(int(take));
                m_buffer.remove(0, int(take));
                if (m_body.size() >= m_length)
                    m_state = State::Done;
                return true;
            }
            case State::UntilClose:
                m_body += m_buffer;
                m_buffer.clear();
                return true;
            case State::ChunkSize: {
                const int end = m_buffer.indexOf("\r\n");
                if (end < 0)
                    return m_buffer.size() <= 1024;
                bool ok = false;
                // The size is hexadecimal and may be followed by extensions after a semicolon:
                // "1a;x=y" means 26 bytes. A size of 0 marks the last chunk.
                const qint64 size = m_buffer.left(end).split(';').first().trimmed().toLongLong(&ok, 16);
                if (!ok || size < 0)
                    return false;
                m_buffer.remove(0, end + 2);
                m_chunkLeft = size;
                m_state = size == 0 ? State::Trailer : State::ChunkData;
                continue;
            }
            case State::ChunkData: {
                const qint64 take = qMin<qint64>(m_chunkLeft, m_buffer.size());
                m_body += m_buffer.left(int(take));
                m_buffer.remove(0, int(take));
                m_chunkLeft -= take;
                if (m_chunkLeft > 0)
                    return true;
                m_state = State::ChunkEnd;
                continue;
            }
            case State::ChunkEnd:
                // The line break behind the data is not counted in the chunk size. It may be split
                // between two reads, so nothing is judged until both bytes are there.
                if (m_buffer.size() < 2)
                    return true;
                if (!m_buffer.startsWith("\r\n"))
                    return false;
                m_buffer.remove(0, 2);
                m_state = State::ChunkSize;
                continue;
            case State::Trailer: {
                // Trailer fields end with an empty line.
                const int end = m_buffer.indexOf("\r\n");
                if (end < 0)
                    return true;
                m_buffer.remove(0, end + 2);
                if (end == 0)
                    m_state = State::Done;
                continue;
            }
            case State::Head:
            case State::Done:
                return true;
            }
        }
    }

    // The peer closed the connection: a reply read until then is complete
    // as far as HTTP can tell.
    void closed()
    {
        // Only a body without length or chunks may end this way. In the other unfinished states
        // the reader stays unfinished, which lets exchange report a cut-off reply.
        if (m_state == State::UntilClose) {
            m_state = State::Done;
            m_endedByClose = true;
        }
    }

    bool done() const { return m_state == State::Done; }
    bool started() const { return m_status > 0; }
    int status() const { return m_status; }
    QByteArray reason() const { return m_reason; }
    QByteArray body() const { return m_body; }
    qint64 announcedLength() const { return m_length; }
    // The body had neither a length nor chunks: only the close ended it.
    bool endedByClose() const { return m_endedByClose; }

private:
    // Head leads to Length, UntilClose or ChunkSize. Chunks go round ChunkSize, ChunkData and
    // ChunkEnd until a size of 0 leads to Trailer and then Done.
    enum class State { Head, Length, UntilClose, ChunkSize, ChunkData, ChunkEnd, Trailer, Done };

    bool readHead(const QByteArray& head)
    {
        const QList<QByteArray> lines = head.split('\n');
        const QByteArray statusLine = lines.value(0).trimmed();
        if (!statusLine.startsWith("HTTP/1."))
            return false;
        const QList<QByteArray> words = statusLine.split(' ');
        bool ok = false;
        m_status = words.value(1).toInt(&ok);
        if (!ok)
            return false;
        // The reason is what remains behind two words and two blanks: "HTTP/1.1 404 Not Found" is
        // cut at 8 + 3 + 2 = 13, which leaves "Not Found". It is empty when the server sent none.
        m_reason = statusLine.mid(words.value(0).size() + words.value(1).size() + 2);
        m_chunked = false;
        m_length = -1;
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const int colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            m_headers.append({name, value});
            // Chunked coding sets a flag that feed tests before the length, so it wins when both
            // headers are present. A negative or unreadable Content-Length counts as none.
            if (name == "transfer-encoding" && value.toLower().contains("chunked"))
                m_chunked = true;
            else if (name == "content-length")
                m_length = value.toLongLong(&ok) >= 0 && ok ? value.toLongLong() : -1;
        }
        return true;
    }

    State m_state = State::Head;
    QByteArray m_buffer;
    QByteArray m_body;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    QByteArray m_reason;
    int m_status = 0;
    bool m_chunked = false;
    qint64 m_length = -1;
    qint64 m_chunkLeft = 0;
    bool m_endedByClose = false;
};

QByteArray makeBoundary()
{
    // 24 bytes are six 32-bit values and give 32 Base64 characters, 47 with the prefix, which
    // stays under the 70 that MIME allows. The URL-safe alphabet brings in only characters that
    // are valid in a boundary.
    QByteArray random(24, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(random.data()), random.size() / 4);
    return QByteArrayLiteral("boundary_.oOo._") + random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Declared early because the PiecePost functions call it. The unnamed namespaces of one source
// file are the same namespace, so the definition further down is this function.
ReplyWaiter::Result exchange(const QUrl& url, const QByteArray& contentType, std::vector<Segment>& segments,
                             const QString& tag, int silenceMs, const std::atomic<bool>* stop,
                             const std::function<void(qint64, qint64)>& progress);

} // namespace

// Tells whether exchange can handle the address: it writes unencrypted HTTP and connects directly,
// so https, an address without a host and one behind a proxy are turned down.
bool PiecePost::canPost(const QUrl& url)
{
    if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0 || url.host().isEmpty())
        return false;
    // One real proxy in the list is enough to refuse, even when a direct connection is listed as
    // well.
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    for (const QNetworkProxy& proxy : proxies) {
        if (proxy.type() != QNetworkProxy::NoProxy && proxy.type() != QNetworkProxy::DefaultProxy)
            return false;
    }
    return QNetworkProxy::applicationProxy().type() == QNetworkProxy::NoProxy
        || QNetworkProxy::applicationProxy().type() == QNetworkProxy::DefaultProxy;
}

ReplyWaiter::Result PiecePost::post(const QUrl& url, const QList<Part>& parts, const QString& tag, int silenceMs,
                                    const std::atomic<bool>* stop,
                                    const std::function<void(qint64, qint64)>& progress)
{
    // The body as QHttpMultiPart writes it.
    const QByteArray boundary = makeBoundary();
    std::vector<Segment> segments;
    // Joins bytes to the last segment unless that is a file. A form field followed by a file part
    // gives three segments: memory with the field and the file part's headers, the file, and
    // memory with the closing boundary.
    auto addBytes = [&segments](const QByteArray& bytes) {
        if (!segments.empty() && !segments.back().file)
            segments.back().bytes += bytes;
        else
            segments.push_back(Segment {bytes, nullptr});
    };
    for (const Part& part : parts) {
        QByteArray head = "--" + boundary + "\r\n";
        for (const QByteArray& line : part.headers)
            head += line + "\r\n";
        addBytes(head + "\r\n");
        if (!part.filePath.isEmpty()) {
            // Opened before any connection is made, so a file that cannot be opened ends the post
            // with nothing sent.
            auto file = std::make_unique<QFile>(part.filePath);
            if (!file->open(QIODevice::ReadOnly)) {
                ReplyWaiter::Result result;
                result.errorCode = QNetworkReply::UnknownContentError;
                result.errorText = FileProblem::openFailedText(part.filePath);
                return result;
            }
            segments.push_back(Segment {QByteArray(), std::move(file)});
        } else {
            addBytes(part.body);
        }
        addBytes("\r\n");
    }
    addBytes("--" + boundary + "--\r\n");
    // The type carries a second header line along, which works because exchange puts this text
    // into the request head unchanged.
    return exchange(url, "multipart/form-data; boundary=\"" + boundary + "\"\r\nMIME-Version: 1.0", segments, tag,
                    silenceMs, stop, progress);
}

ReplyWaiter::Result PiecePost::postForm(const QUrl& url, const QByteArray& body, const QString& tag, int silenceMs,
                                        const std::atomic<bool>* stop)
{
    std::vector<Segment> segments;
    segments.push_back(Segment {body, nullptr});
    return exchange(url, "application/x-www-form-urlencoded", segments, tag, silenceMs, stop, {});
}

namespace {

ReplyWaiter::Result exchange(const QUrl& url, const QByteArray& contentType, std::vector<Segment>& segments,
                             const QString& tag, int silenceMs, const std::atomic<bool>* stop,
                             const std::function<void(qint64, qint64)>& progress)
{
    ReplyWaiter::Result result;
    qint64 bodySize = 0;
    for (const Segment& segment : segments)
        bodySize += segment.size();

    // The Host header needs brackets around an IPv6 address and names the port only when it is not
    // 80, the default of http.
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() > 0 && url.port() != 80)
        host += ':' + QByteArray::number(url.port());
    QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    if (path.isEmpty())
        path = "/";
    if (url.hasQuery())
        path += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray request = "POST " + path + " HTTP/1.1\r\nHost: " + host
        + "\r\nContent-Type: " + contentType + "\r\nContent-Length: " + QByteArray::number(bodySize)
        + "\r\nConnection: close\r\nUser-Agent: Mozilla/5.0\r\n\r\n";

    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    QEventLoop loop;
    ResponseReader reader;
    size_t nextSegment = 0;
    qint64 queued = 0;       // body bytes handed to the socket
    qint64 sent = 0;         // bytes the socket has written (request head included)
    // Taken now because feed clears `request` once it is written. The head counts in both numbers,
    // so `sent` can reach `total`.
    const qint64 total = request.size() + bodySize;
    bool protocolFailure = false;
    QAbstractSocket::SocketError socketError = QAbstractSocket::UnknownSocketError;
    bool failed = false;
    bool fileFailed = false;
    bool timedOut = false;
    bool stopped = false;
    QElapsedTimer sinceProgress;
    sinceProgress.start();

    auto finish = [&loop] { loop.quit(); };
    // Runs on connection and again after each write. Clearing `request` makes the head go out just
    // once, ahead of the body.
    auto feed = [&] {
        if (!request.isEmpty()) {
            socket.write(request);
            request.clear();
        }
        // Tops the socket up instead of queuing a whole file: blocks of 64 KiB are added while
        // less than 256 KiB waits, so little of a large file is in memory at a time. A segment in
        // memory is queued whole, whatever its size.
        while (socket.bytesToWrite() < kHighWater && nextSegment < segments.size()) {
            Segment& segment = segments[nextSegment];
            if (segment.file) {
                const QByteArray block = segment.file->read(kWriteBlock);
                if (block.isEmpty()) {
                    // An empty block is either the end of the file or a failed read; atEnd() tells
                    // them apart.
                    if (segment.file->atEnd()) {
                        ++nextSegment;
                        continue;
                    }
                    fileFailed = true; // the file could not be read to its end
                    socket.abort();
                    finish();
                    return;
                }
                socket.write(block);
                queued += block.size();
            } else {
                socket.write(segment.bytes);
                queued += segment.bytes.size();
                ++nextSegment;
            }
        }
    };

    QTimer silence;
    silence.setSingleShot(true);
    // Writes and reads restart the timer, so it limits a pause and not the whole post: with 60000
    // ms, a transfer that moves something every 50 seconds may run for hours. It is first started
    // before connectToHost and so covers name lookup and connecting too. qMax keeps the interval
    // positive.
    silence.setInterval(qMax(1, silenceMs));
    QObject::connect(&silence, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        socket.abort();
        finish();
    });
    QTimer poll;
    // The atomic cannot wake the event loop, so it is polled; a stop is noticed after about 50 ms
    // at the latest while the loop is running freely.
    if (stop) {
        poll.setInterval(kStopPollMs);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (stop->load()) {
                stopped = true;
                socket.abort();
                finish();
            }
        });
        poll.start();
    }
    QObject::connect(&socket, &QTcpSocket::connected, &loop, feed);
    QObject::connect(&socket, &QTcpSocket::bytesWritten, &loop, [&](qint64 written) {
        sent += written;
        silence.start();
        // At least 100 ms lie between two reports. The full count is held back here and reported
        // only once a complete reply has been read.
        if (progress && sinceProgress.elapsed() >= kProgressIntervalMs && sent < total) {
            sinceProgress.restart();
            progress(sent, total);
        }
        feed();
    });
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] {
        silence.start();
        // A complete reply ends the wait even while the body is still going out, as when a server
        // refuses an upload early.
        if (!reader.feed(socket.readAll())) {
            protocolFailure = true;
            socket.abort();
            finish();
        } else if (reader.done()) {
            finish();
        }
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, [&] {
        // What is left in the socket goes to the reader first: closed() marks a body without a
        // length as finished, and bytes fed after that no longer reach it.
        if (socket.bytesAvailable() > 0 && !reader.feed(socket.readAll()))
            protocolFailure = true;
        reader.closed();
        finish();
    });
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError error) {
        // The peer closing after a whole reply is the normal end.
        if (error == QAbstractSocket::RemoteHostClosedError) {
            reader.closed();
        } else {
            socketError = error;
            failed = true;
        }
        finish();
    });

    silence.start();
    socket.connectToHost(url.host(), quint16(url.port(80)));
    if (!(stop && stop->load()))
        loop.exec();
    else
        stopped = true;
    // Done while the locals captured by the handlers still exist, as abort() can emit disconnected
    // and run its handler.
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.abort();

    // The order of the tests matters: a stop wins over the rest, and a complete reply wins over a
    // socket error noted as well. A server that answers 413 and then breaks the connection is thus
    // reported by its status.
    result.stopped = stopped;
    result.body = reader.body();
    if (stopped) {
        result.errorCode = QNetworkReply::OperationCanceledError;
        result.errorText = ReplyWaiter::failureText(tag, QStringLiteral("上传已取消。"), result.errorCode);
    } else if (reader.done() && reader.endedByClose() && ReplyEnd::endsInsideJson(reader.body())) {
        // When only the close ended the body, a finished reply and a broken one look alike, so the
        // JSON check on the body decides. A body with a length or chunks does not need it.
        result.errorCode = ReplyEnd::kCutOffCode;
        result.errorText = ReplyWaiter::failureText(tag, ReplyEnd::message(), result.errorCode);
    } else if (reader.done()) {
        if (progress)
            progress(total, total);
        const QNetworkReply::NetworkError error = errorForStatus(reader.status());
        if (error != QNetworkReply::NoError) {
            result.errorCode = error;
            result.httpStatus = reader.status();
            result.description = NetworkFailure::describe(error, reader.status(), QString::fromLatin1(reader.reason()),
                                                          url, reader.body());
            result.errorText = ReplyWaiter::failureText(tag, result.description, error, reader.status());
        }
    } else if (timedOut) {
        result.errorCode = QNetworkReply::TimeoutError;
        result.errorText = ReplyWaiter::silenceText(tag, silenceMs);
    } else if (protocolFailure) {
        result.errorCode = QNetworkReply::ProtocolFailure;
        result.errorText = ReplyWaiter::failureText(tag, QStringLiteral("服务器的回复无法识别。"), result.errorCode);
    } else if (failed && socketError == QAbstractSocket::HostNotFoundError) {
        result.errorCode = QNetworkReply::HostNotFoundError;
        result.errorText = QStringLiteral("DNS解析异常，请检查本地网络DNS服务器工作是否正常。");
    } else if (fileFailed) {
        result.errorCode = QNetworkReply::UnknownContentError;
        result.errorText = ReplyWaiter::failureText(tag, QStringLiteral("文件读取失败。"), result.errorCode);
    } else if (failed) {
        // The code the network access manager gives the same failure.
        const QNetworkReply::NetworkError error = NetworkFailure::fromSocketError(socketError);
        result.errorCode = error;
        result.errorText = ReplyWaiter::failureText(tag, NetworkFailure::describe(error, 0, QString(), url), error);
    } else {
        // Closed before the whole reply arrived.
        result.errorCode = ReplyEnd::kCutOffCode;
        // Passes on how much arrived and how much was announced, for instance 300 of 1000 bytes;
        // -1 stands for no known length.
        result.errorText = ReplyWaiter::failureText(
            tag, ReplyEnd::message(reader.body().size(), reader.started() ? reader.announcedLength() : -1),
            result.errorCode);
    }
    return result;
}

} // namespace
