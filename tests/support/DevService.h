#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class ServiceRelay;

// The local stand-in of the service (devservice/), started for one test on a
// free port with a fresh state folder, and stopped when the object goes.
//
//     DevService service;
//     QVERIFY2(service.isRunning(), qPrintable(service.errorString()));
//     g_pubkeyPath = service.demoAccount().publicKeyPath;
//     Http::Post(service.url("mvota.php"), map, "Tag", false);
//     const QList<QJsonObject> lines = service.journal();
class DevService
{
public:
    struct Account {
        int id = 0;
        QString name;
        QString password;
        QString publicKeyPath;  // PEM, SubjectPublicKeyInfo: what the login hands out
        QString privateKeyPath; // what the stand-in opens envelopes with
    };

    // `workers` > 0: that many PHP workers instead of the stand-in's default.
    explicit DevService(int workers = 0);
    ~DevService();
    DevService(const DevService&) = delete;
    DevService& operator=(const DevService&) = delete;

    bool isRunning() const;
    QString errorString() const { return m_error; }

    // "http://127.0.0.1:PORT", and the same with "/net" for the alternate set.
    QString baseUrl() const { return m_baseUrl; }
    QString alternateBaseUrl() const { return m_baseUrl + QStringLiteral("/net"); }
    // baseUrl() + "/" + script, e.g. url("mvota.php").
    QString url(const QString& script) const { return m_baseUrl + QLatin1Char('/') + script; }
    QString statePath() const { return m_state.path(); }

    // Every line of journal.jsonl, oldest first; only those of `script` when given.
    QList<QJsonObject> journal(const QString& script = QString()) const;
    // Empties the journal.
    void clearJournal() const;

    // Fault injection: `key` is "<script>:<action>", "<script>:*" or "*"; the
    // fault {"delay_ms", "wait_for", "status", "drop", "malformed", "reply",
    // "times"} as in devservice/README.md. Written to faults.json under the
    // lock the service takes, without a process of the admin.
    bool setFault(const QString& key, const QJsonObject& fault) const;
    bool clearFaults() const;
    // Some fault is set (faults.json holds one): lets a test clear them only
    // when needed, without starting devservice/admin every time.
    bool hasFaults() const;
    // Lets the requests held by a fault {"wait_for": name} go on.
    bool openGate(const QString& name) const;

    // The demo accounts (devservice/demo.ini: Android, iOS) and further
    // accounts; each has its own key pair.
    Account demoAccount() const;
    Account iosDemoAccount() const;
    Account addAccount(const QString& name, const QString& password, const QJsonObject& fields = {}) const;

    // Runs one SQL statement on the stand-in's database: the rows of a SELECT
    // as objects, or [{"changes": n}]. The running server does it
    // (/__devservice/admin), not a process of the admin.
    QJsonArray sql(const QString& statement, const QStringList& params = {}) const;
    // Several statements in one transaction: all or none take effect. For
    // each statement what sql() answers; empty on failure.
    struct Statement {
        QString sql;
        QStringList params;
    };
    QJsonArray sqlBatch(const QList<Statement>& statements) const;

    // Writes data/console.ini below `workDir` so that a console started there
    // talks to this service; `postTimeoutMs` > 0 also sets [network]/post_timeout_ms.
    bool writeConsoleIni(const QString& workDir, int postTimeoutMs = 0) const;

    // devservice/admin with --state; its JSON answer (an empty document on failure).
    QByteArray admin(const QStringList& arguments) const;

private:
    bool start(quint16 port, int workers);
    void stop();
    Account accountFrom(const QByteArray& json) const;
    // What the server's /__devservice/admin answers to `request`; empty on failure.
    QByteArray serverAdmin(const QJsonObject& request) const;

    QTemporaryDir m_state;
    QProcess m_process;
    // The console's way in: it keeps held requests without a PHP worker.
    std::unique_ptr<ServiceRelay> m_relay;
    QString m_baseUrl;
    // The PHP server behind the relay, and the key of its /__devservice/admin.
    quint16 m_serverPort = 0;
    QByteArray m_adminKey;
    QString m_error;
};
