#pragma once

#include <QObject>
#include <QPointer>

// Marks a statistics or crash page busy for the length of one action. The
// pages wait for their posts in a local event loop, so clicks and the main
// window's reloads go on arriving meanwhile; a second action during the wait
// would post again and change the table under the first one. The second
// action finds the page busy and is refused. The page may go away during
// the wait: the flag is then left alone.
//
//     PageBusy busy(this, m_busy);
//     if (!busy.acquired()) return false;
class PageBusy
{
public:
    PageBusy(QObject* page, bool& flag);
    ~PageBusy();
    PageBusy(const PageBusy&) = delete;
    PageBusy& operator=(const PageBusy&) = delete;

    bool acquired() const { return m_acquired; }
    // False once the page has been destroyed (during a wait).
    bool pageAlive() const { return !m_page.isNull(); }

private:
    QPointer<QObject> m_page;
    bool& m_flag;
    bool m_acquired = false;
};
