/*
 * Sets up and takes down what a test of FastenWin needs, in a fixed order: setUp() once, signIn()
 * before each test, reset() after it and tearDown() at the end. In between, package() copies the
 * base package built by setUp(), choose() hands the paths to the page, and waitForState() runs the
 * event loop until a row arrives where it should. StateTrail and ToolRuns record alongside, one
 * from the model's signals and the other from a global hook, so a test can check the way taken as
 * well as the result.
 */
#pragma once

// What the hardening page's tests share: a working folder with the helper
// tools (checks, simplifier, re-sign tool), the stand-in service whose
// hardening jobs end at their first state query, packages of the account,
// the page with short timers, and the mode and file choice.

#include "foundation/WorkingPaths.h"
#include "foundation/check/HelperTool.h"
#include "foundation/widgets/Choosers.h"
#include "jobs/JobDownload.h"
#include "jobs/hardening/FastenModel.h"
#include "jobs/hardening/FastenWin.h"
#include "jobs/hardening/SimplifyWorker.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/HelperToolFixture.h"
#include "support/JobFixtures.h"
#include "support/ModalAnswerer.h"
#include "support/Patience.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/ZipFixtures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace fastenpage {

inline const QString kSecid = QStringLiteral("sec-fasten");

// Every state each row went through, in order.
class StateTrail : public QObject
{
public:
    // Create it before the rows are added: a row already in the model has no entry until its state
    // changes. The first state is noted on insertion, the later ones from dataChanged.
    explicit StateTrail(FastenModel* model)
        : m_model(model)
    {
        connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex&) {
            if (from.column() == FastenModel::StateColumn)
                note(from.row());
        });
        connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
            for (int row = first; row <= last; ++row)
                note(row);
        });
    }
    QMap<int, QList<int>> trails;

private:
    // Drops repeats that follow each other, so states 1, 1, 2, 2, 1 are kept as 1, 2, 1.
    void note(int row)
    {
        const int state = m_model->item(row).state;
        QList<int>& trail = trails[row];
        if (trail.isEmpty() || trail.last() != state)
            trail.append(state);
    }
    FastenModel* m_model;
};

// The helper tools started while it lives, in order: "<tool name> <arguments>".
class ToolRuns
{
public:
    ToolRuns()
    {
        // The lambda holds this, so the destructor must take the hook out again. It does so
        // without checking whose hook it is; keep only one ToolRuns alive at a time.
        setHelperToolRunHookForTesting([this](const QString& program, const QStringList& arguments) {
            QMutexLocker locker(&m_lock);
            m_runs << QFileInfo(program).fileName() + ' ' + arguments.join(' ');
        });
    }
    ~ToolRuns() { setHelperToolRunHookForTesting({}); }
    QStringList of(const QString& tool) const
    {
        QMutexLocker locker(&m_lock);
        // Escaping the name and ending it with a space makes the match exact: asking for "sign"
        // leaves out runs of "signer".
        return m_runs.filter(QRegularExpression('^' + QRegularExpression::escape(tool) + ' '));
    }

private:
    mutable QMutex m_lock;
    QStringList m_runs;
};

class Fixture
{
public:
    // initTestCase: false with *error set when something is missing.
    bool setUp(QString* error)
    {
        applyConsoleLook();
        m_work = std::make_unique<TempWorkDir>();
        if (!HelperToolFixture::installStandIns(m_work->path())
            || !HelperToolFixture::installBuilt(m_work->path(), g_simplifierPath)
            || !HelperToolFixture::installBuilt(m_work->path(), g_signToolPath)) {
            *error = QStringLiteral("the helper tools are not built");
            return false;
        }
        m_service = std::make_unique<DevService>();
        if (!m_service->isRunning()) {
            *error = m_service->errorString();
            return false;
        }
        m_base = m_work->filePath("base.apk");
        if (!jobfixtures::buildPackage(m_base, "80001", kSecid, {{"big.bin", 200000}, {"unused/old.bin", 3000}}, error))
            return false;
        if (!jobfixtures::plan(*m_service, "sdkfasten.php", "*", {{"queries", 0}})) {
            *error = QStringLiteral("cannot plan the jobs");
            return false;
        }
        JobDownload::setLimitsForTesting(10000, 3, 20);
        return true;
    }

    // init: signed in to the demo account, nothing in the journal.
    bool signIn()
    {
        m_service->clearJournal();
        return signInForTest(*m_service, {{"plat", "a"}, {"main_chid", "80001"}, {"secid", kSecid}, {"fasten", "1"}});
    }

    // cleanup
    void reset()
    {
        choosers::setFileChooserHookForTesting({});
        m_service->clearFaults();
        // Environment variables belong to the whole test process and would otherwise carry over
        // into the next test.
        qunsetenv("MV_SIMPLIFIER_FAIL");
        qunsetenv("MV_SIMPLIFIER_NO_OUTPUT");
    }

    // cleanupTestCase
    void tearDown()
    {
        JobDownload::setLimitsForTesting(0, -1, -1);
        m_service.reset();
        m_work.reset();
    }

    DevService& service() { return *m_service; }
    TempWorkDir& work() { return *m_work; }
    QString base() const { return m_base; }

    // A package of the account named `name` (its own MD5), with the secid given.
    QString package(const QString& name, const QString& secid = kSecid)
    {
        const QString path = m_work->filePath(name);
        // QFile::copy() does not overwrite, so an older file of this name has to go first. The
        // fastened and simplified files go too, so a test can't mistake an earlier result for its
        // own.
        for (const QString& old : {path, FastenWin::fastenedPath(path), SimplifyWorker::simplifiedPath(path)})
            QFile::remove(old);
        QString source = m_base;
        if (secid != kSecid) {
            source = m_work->filePath("other-secid.apk");
            if (!jobfixtures::buildPackage(source, "80001", secid, {{"big.bin", 1000}}))
                return QString();
        }
        // The added entry holds the name, so copies of one base differ in content and thus in MD5.
        // An empty string tells the caller that a step failed.
        if (!QFile::copy(source, path) || !ZipFixtures::appendToZip(path, {{"assets/name.txt", name.toUtf8()}}))
            return QString();
        return path;
    }

    // The page with its timers started at test speed.
    static std::unique_ptr<FastenWin> makePage()
    {
        auto page = std::make_unique<FastenWin>();
        page->initWinData(80001);
        page->uploadTimer()->setInterval(100);
        page->stateTimer()->setInterval(150);
        page->signTimer()->setInterval(100);
        page->startTimers();
        return page;
    }

    // Chooses `mode` ("普通模式"/"极速模式") and `paths`; waits for every check answer.
    static void choose(FastenWin& page, const QString& mode, const QStringList& paths)
    {
        // Takes paths by value because the hook stays in place after choose() returns, until
        // reset(). A chooser with another caption or filter gets an empty list.
        choosers::setFileChooserHookForTesting([paths](const QString& caption, const QString& filter) {
            return caption == QStringLiteral("选择文件") && filter == QStringLiteral("apk文件(*.apk)") ? paths
                                                                                                      : QStringList();
        });
        ModalAnswerer modes;
        modes.pressText(mode);
        page.modeButton()->click();
        // A failed check returns from choose() only; the calling test runs on unless it asks
        // QTest::currentTestFailed().
        QVERIFY2(modes.done(), qPrintable(modes.error()));
        QTRY_VERIFY_WITH_TIMEOUT(page.modeButton()->isEnabled(), 60000);
        QCOMPARE(page.modeButton()->text(), QStringLiteral("选择文件"));
    }

    // Waits until row `row` is in `state`.
    static bool waitForState(FastenWin& page, int row, int state, int timeoutMs = 60000)
    {
        // qWait() keeps the events running, so the page's timers can fire. The state is sampled
        // about every 20 ms, so one that passes quickly can be missed here; StateTrail catches
        // those.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            if (page.fastenModel()->hasItem(row) && page.fastenModel()->item(row).state == state)
                return true;
            QTest::qWait(20);
        }
        qWarning() << "row" << row << "is in state" << page.fastenModel()->item(row).state << "not" << state;
        return false;
    }

    int journalCount(const QString& script, const QString& action) const
    {
        int count = 0;
        for (const QJsonObject& line : m_service->journal(script))
            count += line.value("action").toString() == action ? 1 : 0;
        return count;
    }

private:
    // Destroyed in reverse order, so the service goes before the folder even without tearDown().
    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    QString m_base;
};

} // namespace fastenpage
