#pragma once

// What the tests of the job-state poller share: the stand-in service whose
// jobs end at their first state query unless a test plans otherwise, a
// package of the account to make jobs of, a poller of the small-package
// page in its own thread with short download limits, and its reports as a
// page takes them.

#include "foundation/widgets/JobState.h"
#include "foundation/widgets/item_data.h"
#include "jobs/RetryPause.h"
#include "jobs/TrialScript.h"
#include "jobs/get_state.h"
#include "jobs/smallpackage/andriod_pack_win.h"
#include "support/DevService.h"
#include "support/FileModes.h"
#include "support/JobFixtures.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/UploadedFiles.h"
#include "support/WorkerEnd.h"
#include "support/ZipFixtures.h"

#include <QJsonObject>
#include <QThread>
#include <QtTest>

#include <memory>

namespace getstate {

struct Report {
    int index;
    int state;
    QString msg;
};

// Collects the poller's reports in the test's thread, as a page does.
class Reports : public QObject
{
public:
    QList<Report> list;
    QList<int> states() const
    {
        QList<int> codes;
        for (const Report& report : list)
            codes << report.state;
        return codes;
    }
    QList<int> statesOf(int index) const
    {
        QList<int> codes;
        for (const Report& report : list) {
            if (report.index == index)
                codes << report.state;
        }
        return codes;
    }
    void take(int index, int state, QString msg) { list.append({index, state, msg}); }
};

} // namespace getstate

class GetStateFixture
{
protected:
    // initTestCase(), init(), cleanup() and cleanupTestCase() of a test of the poller.
    void setUpService();
    void setUpCase();
    void tearDownCase();
    void tearDownService();

    // A package of its own with a job on the stand-in, planned as given.
    item_data job(const QString& name, const QJsonObject& plan);
    void poll(const QVector<item_data>& rows);
    int stateQueries() const;
    // The states reported for the row at `index`, in order.
    QList<int> statesOf(int index) const;

    // Root too meets a folder's mode, in every thread the tests start.
    std::unique_ptr<FileModesObeyed> m_fileModes;
    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    QString m_apk;
    std::unique_ptr<QThread> m_thread;
    get_state* m_poller = nullptr;
    std::unique_ptr<getstate::Reports> m_reports;
};

inline void GetStateFixture::setUpService()
{
    m_fileModes = std::make_unique<FileModesObeyed>();
    QVERIFY(m_fileModes->isActive());
    m_work = std::make_unique<TempWorkDir>();
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    QVERIFY(signInForTest(*m_service, {{"plat", "a"}, {"main_chid", "80001"}}));
    m_apk = m_work->filePath("base.apk");
    QString error;
    QVERIFY2(jobfixtures::buildPackage(m_apk, "80001", "sec", {{"big.bin", 200000}, {"small.bin", 5000}}, &error),
             qPrintable(error));
    // Every job ends at its first state query unless a test plans otherwise.
    QVERIFY(jobfixtures::plan(*m_service, "*", "*", {{"queries", 0}}));
}

inline void GetStateFixture::setUpCase()
{
    m_thread = std::make_unique<QThread>();
    m_poller = new get_state(andriod_pack_win::stateMap(), m_service->url("sdktrial.php"), QStringLiteral("制作记录"),
                             andriod_pack_win::kPollIntervalMs);
    m_poller->moveToThread(m_thread.get());
    // As a page lets it go: in its own thread, once that thread has ended.
    QObject::connect(m_thread.get(), &QThread::finished, m_poller, &QObject::deleteLater);
    m_thread->start();
    m_reports = std::make_unique<getstate::Reports>();
    QObject::connect(m_poller, &get_state::signal_get_state, m_reports.get(), &getstate::Reports::take);
    get_state::setDownloadLimitsForTesting(10000, 100, 20);
    m_service->clearJournal();
}

inline void GetStateFixture::tearDownCase()
{
    // A pass that a failed check left under way ends with the thread; a
    // download or pause under way is abandoned.
    m_poller->stop();
    WorkerEnd end(m_poller);
    m_poller = nullptr;
    m_thread->quit();
    m_thread->wait();
    m_thread.reset();
    const bool safe = end.safe();
    const int pendingPauses = RetryPause::pendingForTesting();
    // Put back before the checks, so that a failed one does not leave the
    // next case the faults and limits of this one.
    m_reports.reset();
    get_state::setDownloadLimitsForTesting(0, -1, -1);
    const bool cleared = m_service->clearFaults();
    QVERIFY2(safe, qPrintable(end.description()));
    QCOMPARE(pendingPauses, 0);
    QVERIFY(cleared);
}

inline void GetStateFixture::tearDownService()
{
    m_service.reset();
    m_work.reset();
    m_fileModes.reset();
}

inline item_data GetStateFixture::job(const QString& name, const QJsonObject& plan)
{
    const QString path = m_work->filePath(name);
    QFile::remove(path);
    item_data row;
    if (!QFile::copy(m_apk, path) || !ZipFixtures::appendToZip(path, {{"assets/name.txt", name.toUtf8()}}))
        return row;
    const QString fileid = jobfixtures::registerUpload(*m_service, path, "1");
    row.filePath = path;
    row.chid = "80001";
    row.md5 = uploadedfiles::md5Of(path);
    row.size = QFileInfo(path).size();
    row.state = jobstate::Making;
    if (!plan.isEmpty())
        jobfixtures::plan(*m_service, "sdktrial.php", row.md5, plan);
    TrialScript::saveTrial("80001", fileid).post(m_service->url("sdktrial.php"));
    m_service->clearJournal();
    return row;
}

inline void GetStateFixture::poll(const QVector<item_data>& rows)
{
    QMetaObject::invokeMethod(m_poller, "slot_get_state", Qt::BlockingQueuedConnection,
                              Q_ARG(QVector<item_data>, rows));
    QCoreApplication::processEvents();
}

inline int GetStateFixture::stateQueries() const
{
    int count = 0;
    for (const QJsonObject& line : m_service->journal("sdktrial.php"))
        count += line.value("action").toString() == "getState";
    return count;
}

inline QList<int> GetStateFixture::statesOf(int index) const
{
    return m_reports->statesOf(index);
}
