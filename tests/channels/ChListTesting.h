#pragma once

// What the channel list tests share: the table's shape as a short text, rows
// found by what they show, and boxes answered while their texts are noted.
//
// The stand-in's demo account (devservice/seed/channels.php) has 62 channels,
// subchid 120001 to 120062 in that order: 120001 has 30 main versions and its
// newest (gamever 30) 28 sub versions; 120002 five main versions (the newest,
// 5, four sub versions); 120003 two (2 offline, 1 online and without sub
// versions); 120005 a single one; 120013 none; 120006 a revert set.

#include "channels/ChListModel.h"
#include "channels/ChListWin.h"
#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "support/Boxes.h"
#include "support/DevService.h"
#include "support/ModalAnswerer.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"

#include <QJsonObject>
#include <QList>
#include <QMessageBox>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QtTest>

#include <memory>

namespace chlisttest {

// The row kinds top to bottom, runs written "kind*count": "4 1*25 7".
inline QString kindRuns(const ChListModel& model)
{
    QStringList runs;
    int previous = -1;
    int count = 0;
    auto flush = [&] {
        if (count == 1)
            runs.append(QString::number(previous));
        else if (count > 1)
            runs.append(QStringLiteral("%1*%2").arg(previous).arg(count));
    };
    for (int row = 0; row < model.rowCount(); ++row) {
        const int kind = model.rowKind(row);
        if (kind == previous) {
            ++count;
            continue;
        }
        flush();
        previous = kind;
        count = 1;
    }
    flush();
    return runs.join(QLatin1Char(' '));
}

// The channel row of `subchid`; with `gamever`, that main version's row;
// -1 when the table has none.
inline int rowOf(const ChListModel& model, const QString& subchid, const QString& gamever = QString())
{
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.cellText(row, chlist::SubchidColumn) != subchid)
            continue;
        if (gamever.isEmpty() && model.rowKind(row) == chlist::Channel)
            return row;
        if (!gamever.isEmpty() && model.rowKind(row) == chlist::MainVersion && model.cellText(row, 2) == gamever)
            return row;
    }
    return -1;
}

// The pager row of a level: the channel pager (empty subchid), the
// main-version pager of channel `subchid`, or the sub-version pager of its
// main version `gamever`.
inline int pagerOf(const ChListModel& model, const QString& subchid = QString(), const QString& gamever = QString())
{
    for (int row = 0; row < model.rowCount(); ++row) {
        const int kind = model.rowKind(row);
        if (subchid.isEmpty() && kind == chlist::ChannelPager)
            return row;
        if (!subchid.isEmpty() && model.cellText(row, chlist::SubchidColumn) == subchid) {
            if (gamever.isEmpty() && kind == chlist::MainPager)
                return row;
            if (!gamever.isEmpty() && kind == chlist::SubPager && model.cellText(row, 2) == gamever)
                return row;
        }
    }
    return -1;
}

// The pager's label ("2/3页").
inline QString pagerLabel(const ChListModel& model, int pagerRow)
{
    return model.cellText(pagerRow, chlist::pagerColumns(model.rowKind(pagerRow)).label);
}

// Every expanded row's child count is the size of its own block: for a
// channel its header, versions and pager (open sub blocks not counted), for
// a main version its whole sub block. Empty when that holds, else the first
// row that breaks it.
inline QString brokenChildCount(const ChListModel& model)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        const int kind = model.rowKind(row);
        if (kind != chlist::Channel && kind != chlist::MainVersion)
            continue;
        const bool channel = kind == chlist::Channel;
        const QList<int> own = channel ? QList<int> {chlist::MainHeader, chlist::MainVersion, chlist::MainPager}
                                       : QList<int> {chlist::SubHeader, chlist::SubVersion, chlist::SubPager};
        const int pager = channel ? chlist::MainPager : chlist::SubPager;
        int size = 0;
        if (model.rowKind(row + 1) == own.first()) {
            for (int r = row + 1; r < model.rowCount(); ++r) {
                const int k = model.rowKind(r);
                if (own.contains(k))
                    ++size;
                if (k == pager)
                    break;
            }
        }
        if (model.cellText(row, chlist::ChildCountColumn).toInt() != size)
            return QStringLiteral("row %1 (kind %2) counts %3, its block has %4")
                .arg(row)
                .arg(kind)
                .arg(model.cellText(row, chlist::ChildCountColumn))
                .arg(size);
    }
    return QString();
}

// The stand-in, a signed-in demo account and one channel list page as the
// main window builds it, shared by the cases of a test.
class PageFixture
{
public:
    static QString account() { return QStringLiteral("80001"); }

    // Call in initTestCase(): the stand-in started, the demo account signed
    // in, versions downloaded into downloads(). False when it did not start.
    bool start()
    {
        m_work = std::make_unique<TempWorkDir>();
        m_service = std::make_unique<DevService>();
        if (!m_service->isRunning() || !signInForTest(*m_service, {}))
            return false;
        QSettings(consoleSettingsPath(), QSettings::IniFormat)
            .setValue(QStringLiteral("paths/download_folder"), downloads());
        return true;
    }
    void stop()
    {
        m_page.reset();
        m_service.reset();
        m_work.reset();
    }

    // Call in init(): the login values `values`, role 1 with every right, no
    // faults, an empty journal, no search and no sort order.
    bool reset(const QMap<QString, QString>& values)
    {
        clearLoginValues();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            setLoginValue(it.key(), it.value());
        g_userRole = 1;
        g_userRights = 0x3ff;
        // Each call of the stand-in's admin costs a process: only when needed.
        if (m_faulted && !m_service->clearFaults())
            return false;
        m_faulted = false;
        m_service->clearJournal();
        g_headerSortUp = true;
        if (g_chListModel) {
            g_chListModel->nameFilter.clear();
            g_chListModel->chidFilter.clear();
            g_chListModel->orderField.clear();
            g_chListModel->orderType.clear();
        }
        return true;
    }

    // DevService::setFault, undone by the next reset().
    bool setFault(const QString& key, const QJsonObject& fault)
    {
        m_faulted = true;
        return m_service->setFault(key, fault);
    }

    DevService& service() { return *m_service; }
    TempWorkDir& work() { return *m_work; }
    QString downloads() const { return m_work->filePath(QStringLiteral("versions")); }

    // The page showing channel page 1 with nothing expanded (reloaded when
    // it shows anything else, or when `reload`); the journal emptied.
    ChListWin& page(bool reload = false)
    {
        if (!m_page) {
            m_page = std::make_unique<ChListWin>();
            m_page->init(account(), 3, QStringLiteral("demo"), QString());
            m_page->resize(1720, 900);
            m_page->show();
        }
        if (reload || kindRuns(*g_chListModel) != QLatin1String("4 1*25 7") || g_chListModel->page != 1)
            m_page->refresh();
        m_service->clearJournal();
        return *m_page;
    }
    // Drops the page (the next page() builds a new one).
    void dropPage() { m_page.reset(); }

    // A left click in the middle of a cell of the page's table.
    void click(int row, int column)
    {
        QTableView* view = m_page->tableView();
        const QModelIndex index = g_chListModel->index(row, column);
        view->scrollTo(index);
        const QRect rect = view->visualRect(index);
        QVERIFY2(rect.isValid(), qPrintable(QStringLiteral("cell %1,%2 is not shown").arg(row).arg(column)));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // The actions that reached mvota.php, in order.
    QStringList actions() const
    {
        QStringList list;
        for (const QJsonObject& line : m_service->journal(QStringLiteral("mvota.php")))
            list.append(line.value(QLatin1String("action")).toString());
        return list;
    }
    // The map of the last request of `action`.
    QJsonObject lastMap(const QString& action) const
    {
        const QList<QJsonObject> lines = m_service->journal(QStringLiteral("mvota.php"));
        for (int i = lines.size() - 1; i >= 0; --i) {
            if (lines.at(i).value(QLatin1String("action")).toString() == action)
                return lines.at(i).value(QLatin1String("map")).toObject();
        }
        return QJsonObject();
    }

private:
    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    std::unique_ptr<ChListWin> m_page;
    bool m_faulted = false;
};

} // namespace chlisttest
