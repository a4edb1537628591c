#pragma once

#include <QObject>

class QSocketNotifier;

// Ctrl-C (SIGINT), TERM and the loss of the terminal (SIGHUP) end the console
// as closing its window does, instead of at once: the signal ends every event
// loop of the GUI thread, so that what waits for a helper tool stops it, the
// start-up returns and the windows' destructors stop the tools, the merger and
// the signer that their pages still run. Left to the signals' default, the
// console would die with its tools running on without a parent. The same
// signal again ends the console at once, whatever it is waiting for. A signal
// that was ignored when the console started (nohup) stays ignored.
//
// The handler only writes to a pipe; the GUI thread reads it.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    // Installs the handlers. Needs the application; GUI thread, once.
    static void install();

    // The signal that asked the console to end; 0 while none has.
    static int received();

    // Ends the process by the signal that asked it to end, once the console
    // has stopped what it ran, as the program that started it expects (a
    // shell reads "ended by SIGINT"). Returns when no signal asked.
    static void endByReceivedSignal();

private:
    explicit TerminationSignals(int readEnd);
    void readSignals();

    QSocketNotifier* m_notifier;
    int m_readEnd;
};
