/*
 * Seals bytes as mark, nonce, ciphertext and tag, and opens them again. protect() and unprotect()
 * take their key from currentKey(), which caches it in one process-wide KeyState under a mutex and
 * goes to the key file when the path has changed or no key is held. Protecting may create that
 * file, opening may not. The text functions carry the same bytes as base64 behind a prefix.
 */
#include "foundation/secrets/ProtectedData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "MVPD", then the format version. Also the associated data of the cipher,
// so a changed mark does not open.
const QByteArray kMark = QByteArrayLiteral("MVPD\x01");
// Stored values begin with this: if it changes, readText() takes the texts already on disk for
// plain ones.
const QString kTextMark = QStringLiteral("mvpd1:");
constexpr int kKeySize = 32;
// The nonce and tag lengths are part of the stored layout. isProtected() and unprotect() cut the
// bytes by them, so values written with other lengths no longer open.
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

// The key of this process, with the path it came from, under one lock.
struct KeyState {
    // Held while the key file is read or created as well, so two threads of this process cannot
    // both create one.
    QMutex lock;
    QString overridePath;
    // The path `key` was read from; when it differs from the path in force, currentKey() loads
    // again.
    QString loadedFrom;
    QByteArray key;
};

KeyState& keyState()
{
    // Built on the first call, which C++ makes thread-safe, so it does not depend on the order of
    // static initialisation.
    static KeyState state;
    return state;
}

QString defaultKeyFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/movane-console/secret.key");
}

// Reads a key file: exactly kKeySize bytes. Narrows its mode to the owner.
bool readKeyFile(const QByteArray& path, QByteArray* key)
{
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, and
    // O_CLOEXEC keeps the descriptor out of programs this process starts.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat info {};
    // Asked of the open descriptor, not the path, so the answer is about the very file that is
    // read below.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == kKeySize;
    // 077 picks the bits of group and others: 0644 gives 044 and is narrowed, 0600 gives 0 and is
    // left alone.
    if (ok && (info.st_mode & 077) != 0)
        ::fchmod(fd, 0600);
    QByteArray bytes(kKeySize, '\0');
    if (ok) {
        qint64 got = 0;
        // read() may return fewer bytes than asked, say 20 and then 12, so the loop goes on until
        // all 32 are in. A signal only repeats the call; an error or an early end of file leaves
        // `got` short and the key is refused.
        while (got < kKeySize) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(kKeySize - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        ok = got == kKeySize;
    }
    ::close(fd);
    if (ok)
        *key = bytes;
    return ok;
}

// Makes a new key file, mode 0600 from the start. Two processes that race
// here end with the same key: the file appears whole under its name (a hard
// link of a finished temporary file), and the loser reads the winner's.
bool createKeyFile(const QString& path, QByteArray* key)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    ::chmod(QFile::encodeName(info.absolutePath()).constData(), 0700);

    QByteArray fresh(kKeySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(fresh.data()), kKeySize) != 1)
        return false;

    const QByteArray target = QFile::encodeName(path);
    // The process id keeps the temporary names of racing processes apart. A leftover of an earlier
    // process with the same id is removed first, since O_EXCL would fail on it.
    const QByteArray temp = target + ".tmp." + QByteArray::number(qint64(::getpid()));
    ::unlink(temp.constData());
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    bool written = true;
    qint64 put = 0;
    while (put < kKeySize) {
        const ssize_t n = ::write(fd, fresh.constData() + put, size_t(kKeySize - put));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            written = false;
            break;
        }
        put += n;
    }
    // Synced before the link below, so the final name is not given to bytes that have yet to reach
    // the disk.
    written = written && ::fsync(fd) == 0;
    ::close(fd);
    // link() fails when the target exists, where rename() would replace it. A key already in place
    // is therefore never overwritten, which would make everything protected with it unreadable.
    const bool linked = written && ::link(temp.constData(), target.constData()) == 0;
    ::unlink(temp.constData());
    if (linked) {
        *key = fresh;
        return true;
    }
    // Also reached when the write failed. The result is then whatever usable key stands under the
    // name, or false; a file there of the wrong size stays as it is.
    return readKeyFile(target, key);
}

// The key for protecting (`create`: made when missing) or for opening.
bool currentKey(bool create, QByteArray* key)
{
    KeyState& state = keyState();
    QMutexLocker locker(&state.lock);
    const QString path = state.overridePath.isEmpty() ? defaultKeyFilePath() : state.overridePath;
    // A failed load leaves the cached key empty, so the next call tries the file again.
    if (state.loadedFrom != path || state.key.isEmpty()) {
        state.key.clear();
        QByteArray loaded;
        if (!readKeyFile(QFile::encodeName(path), &loaded) && !(create && createKeyFile(path, &loaded)))
            return false;
        state.key = loaded;
        state.loadedFrom = path;
    }
    *key = state.key;
    return true;
}

// Frees the context on each early return. The allocation may fail, so users test `ctx` first;
// freeing a null context does nothing.
struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

const unsigned char* bytesOf(const QByteArray& bytes)
{
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

} // namespace

QByteArray ProtectedData::protect(const QByteArray& plain)
{
    QByteArray key;
    if (!currentKey(true, &key))
        return QByteArray();
    // A fresh nonce for each call: GCM loses its protection when a nonce repeats under one key.
    // The same plain text thus gives different bytes each time.
    QByteArray nonce(kNonceSize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceSize) != 1)
        return QByteArray();

    CipherContext c;
    QByteArray cipher(plain.size() + 16, '\0');
    int length = 0;
    int total = 0;
    // The order matters: first the cipher, then the nonce length, then key and nonce, which are
    // read by that length. The update with a null output feeds the mark in as associated data and
    // writes nothing.
    if (!c.ctx || EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1
        || EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, bytesOf(key), bytesOf(nonce)) != 1
        || EVP_EncryptUpdate(c.ctx, nullptr, &length, bytesOf(kMark), kMark.size()) != 1)
        return QByteArray();
    if (!plain.isEmpty()) {
        if (EVP_EncryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(cipher.data()), &length, bytesOf(plain),
                              plain.size())
            != 1)
            return QByteArray();
        total = length;
    }
    if (EVP_EncryptFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(cipher.data()) + total, &length) != 1)
        return QByteArray();
    total += length;
    cipher.truncate(total);
    QByteArray tag(kTagSize, '\0');
    // The tag exists only once the final step has run.
    if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, tag.data()) != 1)
        return QByteArray();
    // 10 plain bytes give 5 + 12 + 10 + 16 = 43. Even an empty input gives 33, so an empty result
    // can only mean failure.
    return kMark + nonce + cipher + tag;
}

bool ProtectedData::isProtected(const QByteArray& bytes)
{
    // Looks at length and mark alone; whether the bytes open is known only after unprotect().
    return bytes.size() >= kMark.size() + kNonceSize + kTagSize && bytes.startsWith(kMark);
}

bool ProtectedData::unprotect(const QByteArray& bytes, QByteArray* plain)
{
    if (!isProtected(bytes))
        return false;
    QByteArray key;
    // Does not create a key, as a new one could not open bytes sealed under another.
    if (!currentKey(false, &key))
        return false;
    const QByteArray nonce = bytes.mid(kMark.size(), kNonceSize);
    // For 43 bytes this is 43 - 5 - 12 - 16 = 10. It cannot be negative, because isProtected() has
    // asked for at least 33.
    const QByteArray cipher = bytes.mid(kMark.size() + kNonceSize, bytes.size() - kMark.size() - kNonceSize - kTagSize);
    QByteArray tag = bytes.right(kTagSize);

    CipherContext c;
    QByteArray out(cipher.size() + 16, '\0');
    int length = 0;
    int total = 0;
    if (!c.ctx || EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1
        || EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, bytesOf(key), bytesOf(nonce)) != 1
        || EVP_DecryptUpdate(c.ctx, nullptr, &length, bytesOf(kMark), kMark.size()) != 1)
        return false;
    if (!cipher.isEmpty()) {
        if (EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(out.data()), &length, bytesOf(cipher),
                              cipher.size())
            != 1)
            return false;
        total = length;
    }
    // The tag has to be set before the final step, which compares it. Until that succeeds the
    // decrypted bytes are unverified, so they stay in `out` and `*plain` is not touched.
    if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1
        || EVP_DecryptFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(out.data()) + total, &length) != 1)
        return false;
    total += length;
    out.truncate(total);
    *plain = out;
    return true;
}

QString ProtectedData::protectText(const QString& plain)
{
    const QByteArray bytes = protect(plain.toUtf8());
    if (bytes.isEmpty())
        return QString();
    return kTextMark + QString::fromLatin1(bytes.toBase64());
}

bool ProtectedData::isProtectedText(const QString& text)
{
    return text.startsWith(kTextMark);
}

QString ProtectedData::readText(const QString& text)
{
    if (!isProtectedText(text))
        return text;
    QByteArray plain;
    if (!unprotect(QByteArray::fromBase64(text.mid(kTextMark.size()).toLatin1()), &plain))
        return QString();
    return QString::fromUtf8(plain);
}

QString ProtectedData::keyFilePath()
{
    KeyState& state = keyState();
    QMutexLocker locker(&state.lock);
    return state.overridePath.isEmpty() ? defaultKeyFilePath() : state.overridePath;
}

void ProtectedData::setKeyFileForTesting(const QString& path)
{
    KeyState& state = keyState();
    QMutexLocker locker(&state.lock);
    state.overridePath = path;
    // Dropped even when the path stays the same, so the next use reads the file again.
    state.key.clear();
    state.loadedFrom.clear();
}
