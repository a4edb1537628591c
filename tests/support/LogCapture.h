#pragma once

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

// Collects the debug messages written while the object lives (from any
// thread), as the message handler receives them: the debug log later drops
// their first and last character.
//
//     LogCapture log;
//     Http::Post(...);
//     QVERIFY(!log.contains("secret"));
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList messages() const;
    // True when any message holds `text`.
    bool contains(const QString& text) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message);

    mutable QMutex m_lock;
    QStringList m_messages;
    QtMessageHandler m_previous = nullptr;
};
