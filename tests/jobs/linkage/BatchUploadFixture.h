/*
 * Drives the page as a user would and records what comes of it. setUpService() builds the folder,
 * the service and a base package once; setUpCase() signs in and empties the records before each
 * test. A test then makes a page over its own model, adds files with pick() and sets rows going
 * with click(). Results are read from the model's signals, the dialogs shown, the service's
 * journal and the log. Hooks and limits are process-wide, so the two teardown methods must set
 * them back.
 */
#pragma once

// What the tests of the linkage page share: a working folder with the helper
// tools' stand-ins and a package of the account, the stand-in service whose
// jobs are asked about at once, the page with short timers, the file choice,
// and the service's journal and upload.log read as steps and lines.

#include "foundation/net/NetworkSettings.h"
#include "foundation/widgets/Choosers.h"
#include "foundation/widgets/MsgDialog.h"
#include "jobs/linkage/batchupload.h"
#include "jobs/linkage/download_thread.h"
#include "jobs/linkage/lingk_item_data.h"
#include "jobs/linkage/link_mymodel.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/HelperToolFixture.h"
#include "support/JobFixtures.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/ZipFixtures.h"

#include <QApplication>
#include <QDialog>
#include <QJsonObject>
#include <QPushButton>
#include <QSet>
#include <QtTest>

#include <functional>
#include <memory>

namespace batchpage {

// Used for both the base package and the sign-in, so that the two agree.
inline const QString kSecid = QStringLiteral("sec-test");

inline const QVector<lingk_item_data>& rowsOf(const link_mymodel& model)
{
    return model.rows();
}

// Every state each row went through, by row id.
class StateTrail : public QObject
{
public:
    // Make it before the page adds rows: rows already in the model are not noted, and their trail
    // would lack its first state.
    explicit StateTrail(link_mymodel* model)
        : m_model(model)
    {
        connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
            // The signal names a block of columns; it matters only if the state column lies within
            // it.
            if (from.column() > link_mymodel::StateColumn || to.column() < link_mymodel::StateColumn)
                return;
            for (int row = from.row(); row <= to.row(); ++row)
                note(row);
        });
        // Notes the state a row is inserted with, which is why the expected trails begin with 0.
        connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
            for (int row = first; row <= last; ++row)
                note(row);
        });
    }
    // Takes the row's present position, which must exist, and looks its trail up by row id.
    QList<int> of(int row) const { return trails.value(rowsOf(*m_model).at(row).rowId); }

    // Keyed by row id, since positions shift when rows are removed.
    QMap<int, QList<int>> trails;

private:
    void note(int row)
    {
        if (row >= rowsOf(*m_model).size())
            return;
        const lingk_item_data& record = rowsOf(*m_model).at(row);
        QList<int>& trail = trails[record.rowId];
        // Repeats in a row are noted once: 0, 0, 2, 2, 4 becomes 0, 2, 4. A state that comes back
        // later is noted again.
        if (trail.isEmpty() || trail.last() != record.state)
            trail.append(record.state);
    }
    link_mymodel* m_model;
};

// Tells `shown` how many dialogs are open whenever one more shows.
class VisibleBoxes : public QObject
{
public:
    explicit VisibleBoxes(std::function<void(int)> shown)
        : m_shown(std::move(shown))
    {
        // A filter on the application sees the events of all its widgets, so dialogs need not be
        // known beforehand.
        qApp->installEventFilter(this);
    }
    ~VisibleBoxes() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<QDialog*>(watched);
        // Dialogs embedded in another widget are not windows and do not count.
        if (event->type() != QEvent::Show || !dialog || !dialog->isWindow())
            return false;
        // As a set, it counts the dialog being shown once, whether or not it already passes as
        // visible below.
        QSet<QWidget*> open {dialog};
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog*>(window) && window->isVisible())
                open.insert(window);
        }
        m_shown(open.size());
        // The event is only watched; returning true would keep it from the dialog.
        return false;
    }

private:
    std::function<void(int)> m_shown;
};

// True if part's values occur in whole in the same order, with gaps allowed. {0, 2, 3} is found in
// {0, 2, 16, 3}, but not in {0, 3, 2}, where the match stops after two values. An empty part
// always matches.
inline bool isSubsequence(const QList<int>& part, const QList<int>& whole)
{
    int at = 0;
    for (int value : whole) {
        if (at < part.size() && part.at(at) == value)
            ++at;
    }
    return at == part.size();
}

} // namespace batchpage

class BatchUploadFixture
{
protected:
    // initTestCase(), init(), cleanup() and cleanupTestCase() of a test of the page.
    void setUpService();
    void setUpCase();
    void tearDownCase();
    void tearDownService();

    QString package(const QString& name);
    std::unique_ptr<batchupload> makePage(link_mymodel& model);
    void pick(batchupload& page, const QStringList& paths);
    void click(batchupload& page, int row, int column);
    QStringList journalSteps() const;
    QStringList logLines() const;
    // The page's gathering boxes that are open.
    static QList<MsgDialog*> openNotices(batchupload& page);

    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    QString m_base;
};

inline void BatchUploadFixture::setUpService()
{
    applyConsoleLook();
    m_work = std::make_unique<TempWorkDir>();
    QVERIFY(HelperToolFixture::installStandIns(m_work->path()));
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    m_base = m_work->filePath("base.apk");
    QString error;
    // The channel 80001 is the same in the package, the sign-in and makePage().
    QVERIFY2(jobfixtures::buildPackage(m_base, "80001", batchpage::kSecid, {{"big.bin", 300000}, {"small.bin", 2000}}, &error),
             qPrintable(error));
    QVERIFY(jobfixtures::plan(*m_service, "*", "*", {{"queries", 0}}));
    download_thread::setLimitsForTesting(10000, 2, 20);
}

inline void BatchUploadFixture::setUpCase()
{
    QVERIFY(signInForTest(*m_service, {{"plat", "a"},
                                       {"main_chid", "80001"},
                                       {"secid", batchpage::kSecid},
                                       {"subpack", "1"},
                                       {"fasten", "1"},
                                       {"mhot", "1"}}));
    // After the sign-in, so that nothing it left in the journal shows up among a test's steps.
    m_service->clearJournal();
    QFile::remove(m_work->filePath("upload.log"));
}

// Runs after failed tests as well, so a chooser hook, changed retry settings or a fault not yet
// used up cannot reach the next test.
inline void BatchUploadFixture::tearDownCase()
{
    choosers::setFileChooserHookForTesting({});
    setPieceRetries(-1);
    setPieceRetryDelayMs(0);
    m_service->clearFaults();
}

inline void BatchUploadFixture::tearDownService()
{
    download_thread::setLimitsForTesting(0, 0, -1);
    // The service goes before the working folder, the reverse of how they were made.
    m_service.reset();
    m_work.reset();
}

// Copies the base package and adds an entry holding the name, so packages of different names
// differ in MD5; the page refuses a file whose MD5 is already queued. Returns an empty string on
// failure.
inline QString BatchUploadFixture::package(const QString& name)
{
    const QString path = m_work->filePath(name);
    // QFile::copy() fails if the target exists.
    QFile::remove(path);
    if (!QFile::copy(m_base, path) || !ZipFixtures::appendToZip(path, {{"assets/name.txt", name.toUtf8()}}))
        return QString();
    return path;
}

// The page works on the caller's model, so the model must be declared first and outlive it.
inline std::unique_ptr<batchupload> BatchUploadFixture::makePage(link_mymodel& model)
{
    auto page = std::make_unique<batchupload>(80001, &model, model.rows());
    page->init();
    // Set after init(), so that these short intervals are the ones that hold.
    page->pollTimer()->setInterval(100);
    page->singleUploadTimer()->setInterval(100);
    page->resize(1500, 420);
    return page;
}

inline void BatchUploadFixture::pick(batchupload& page, const QStringList& paths)
{
    // Answers only the expected caption and filter; another dialog gets an empty choice. The list
    // is captured by value because the hook stays set after pick() returns.
    choosers::setFileChooserHookForTesting([paths](const QString& caption, const QString& filter) {
        return caption == QStringLiteral("选择文件") && filter == QStringLiteral("APK (*.apk)") ? paths : QStringList();
    });
    page.fileButton()->click();
    // The button is enabled again when the checks are through. A timeout here leaves pick() only;
    // the calling test runs on, already marked as failed.
    QTRY_VERIFY_WITH_TIMEOUT(page.fileButton()->isEnabled(), 60000);
    QCOMPARE(page.fileButton()->text(), QStringLiteral("选择文件"));
}

// Calls the page's slot directly, so the page need not be shown.
inline void BatchUploadFixture::click(batchupload& page, int row, int column)
{
    page.slot_view_index(page.model()->index(row, column));
}

// The uploads' merges (with their part) and the chain requests, in order.
inline QStringList BatchUploadFixture::journalSteps() const
{
    // Part "2" of a merge gives "merge 2". A chain request without an option keeps its trailing
    // space, as in "sdkfasten.php saveFasten ", and tests compare it so. Other actions, such as
    // the pieces, are passed over.
    QStringList steps;
    for (const QJsonObject& line : m_service->journal()) {
        const QString action = line.value("action").toString();
        const QJsonObject map = line.value("map").toObject();
        const QString script = line.value("script").toString();
        if (action == "chunksMerge")
            steps << "merge " + map.value("part").toString();
        else if (action == "checkMd5")
            steps << "check " + map.value("part").toString();
        else if (action == "saveTrial" || action == "saveFasten" || action == "batchUpload" || action == "linkage")
            steps << script + ' ' + action + ' ' + map.value("option").toString();
    }
    return steps;
}

inline QList<MsgDialog*> BatchUploadFixture::openNotices(batchupload& page)
{
    QList<MsgDialog*> open;
    for (MsgDialog* box : page.findChildren<MsgDialog*>()) {
        // Closed boxes can still be children of the page, so being found is not enough.
        if (box->isVisible())
            open << box;
    }
    return open;
}

inline QStringList BatchUploadFixture::logLines() const
{
    QFile file(m_work->filePath("upload.log"));
    // No log yet reads as no lines, not as a failure.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // The text after the last line break is an empty piece: "a\nb\n" splits into three and
        // gives two lines.
        if (!line.isEmpty())
            lines << QString::fromLatin1(line);
    }
    return lines;
}
