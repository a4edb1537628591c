#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class DevService;

// Holds the stand-in's answers to one kind of request until the test lets
// them go (a fault {"wait_for"} on "<script>:<action>"), so that a test sees
// the console waiting for an answer without guessing how long a request
// takes on a busy machine:
//
//     HeldRequest held(*service, "mvota.php", "configure");
//     held.whenArrived([&] { clickSave(editor); });   // while the first save waits
//     clickSave(editor);
//
// Every request of the kind is held until release() (`times` > 0: only that
// many); what `fault` says besides (a "reply", ...) happens once a request
// goes on. The destructor releases them, also when a check failed on the way.
// `action` "*" stands for any action of the script ("files" and "*": any
// download).
class HeldRequest : public QObject
{
public:
    HeldRequest(const DevService& service, const QString& script, const QString& action, int times = 0,
                const QJsonObject& fault = {});
    ~HeldRequest() override;

    // The fault was written.
    bool isSet() const { return m_set; }
    // Requests of the kind that reached the stand-in since the hold began
    // (make the object after clearing the journal, not before).
    int arrived() const;
    // Waits without running an event loop (from any thread) until `count`
    // requests have arrived; false when none came within `ms`.
    bool waitForArrival(int count = 1, int ms = 30000) const;
    // Runs `act` once, from this thread's event loop (a nested one as well),
    // as soon as a further request has arrived, and then releases the hold
    // unless `thenRelease` is false. `act` may thus run inside a page's own
    // wait (a query in a local loop): waiting there for the page to go on
    // can hang, so wait for that at the test's top level instead.
    void whenArrived(std::function<void()> act, bool thenRelease = true);
    // Lets the held requests, and those to come, go on (from any thread).
    void release();

private:
    int matchingLines() const;

    const DevService& m_service;
    QString m_script;
    QString m_action;
    QString m_gate;
    bool m_set = false;
    bool m_released = false;
    int m_baseline = 0;
    QTimer m_watch;
};
