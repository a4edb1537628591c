#pragma once

// What the tests of the small-package page share: a working folder with the
// helper tools' stand-ins and a package of the account, the stand-in service
// whose jobs are asked about at once, the pages of the shared upload queue
// with short timers, the file choice, and what the desktop was asked to show.

#include "foundation/widgets/Choosers.h"
#include "foundation/widgets/LocalFiles.h"
#include "foundation/widgets/my_model.h"
#include "jobs/compression/compress.h"
#include "jobs/smallpackage/andriod_pack_win.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/HelperToolFixture.h"
#include "support/JobFixtures.h"
#include "support/ModalAnswerer.h"
#include "support/Patience.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/ZipFixtures.h"

#include <QJsonObject>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

#include <memory>

namespace packpage {

inline const QString kSecid = QStringLiteral("sec-test");

inline const QVector<item_data>& rowsOf(const my_model& model)
{
    return model.rows();
}

// Every state each row of the model went through, in order.
class StateTrail : public QObject
{
public:
    explicit StateTrail(my_model* model)
        : m_model(model)
    {
        connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
            for (int row = from.row(); row <= to.row(); ++row) {
                if (from.column() > my_model::StateColumn || to.column() < my_model::StateColumn)
                    continue;
                const int state = rowsOf(*m_model).at(row).state;
                QList<int>& trail = trails[row];
                if (trail.isEmpty() || trail.last() != state)
                    trail.append(state);
            }
        });
        connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
            for (int row = first; row <= last; ++row)
                trails[row].append(rowsOf(*m_model).value(row).state);
        });
    }
    QMap<int, QList<int>> trails;

private:
    my_model* m_model;
};

// Also when a check fails: a box left open would count the next case's
// failures instead of showing them.
inline auto closeModalBoxesAtTheEnd()
{
    return qScopeGuard([] {
        while (QApplication::activeModalWidget())
            QApplication::activeModalWidget()->close();
    });
}

} // namespace packpage

class PackPageFixture
{
protected:
    // initTestCase(), init(), cleanup() and cleanupTestCase() of a test of the page.
    void setUpService();
    void setUpCase();
    void tearDownCase();
    void tearDownService();

    QString package(const QString& name);
    std::unique_ptr<andriod_pack_win> makePage(my_model& model);
    // A page of the shared upload queue: "small package", "Unity" or "Cocos".
    std::unique_ptr<JobUploadPage> makeQueuePage(const QString& kind, my_model& model);
    // The job script of a page of the shared upload queue.
    QString queueScript(const QString& kind) const;
    // How often `script` was asked for `action`.
    int actionsOf(const QString& script, const QString& action) const;
    // Picks `paths` in the page's file dialog and waits for the check answers.
    void pick(JobUploadPage& page, const QStringList& paths, ModalAnswerer* boxes = nullptr);

    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    QString m_base;
    QStringList m_revealed;
    bool m_desktopOpens = true; // what the desktop answers
};

inline void PackPageFixture::setUpService()
{
    applyConsoleLook();
    m_work = std::make_unique<TempWorkDir>();
    QVERIFY(HelperToolFixture::installStandIns(m_work->path()));
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    m_base = m_work->filePath("base.apk");
    QString error;
    QVERIFY2(jobfixtures::buildPackage(m_base, "80001", packpage::kSecid, {{"big.bin", 300000}, {"small.bin", 2000}}, &error),
             qPrintable(error));
    QVERIFY(jobfixtures::plan(*m_service, "sdktrial.php", "*", {{"queries", 0}}));
}

inline void PackPageFixture::setUpCase()
{
    // The checks take only packages of the account (its channel and secid).
    QVERIFY(signInForTest(*m_service, {{"plat", "a"}, {"main_chid", "80001"}, {"secid", packpage::kSecid}}));
    m_service->clearJournal();
    m_revealed.clear();
    m_desktopOpens = true;
    setLocalFilesHookForTesting([this](const QString& what, const QString& path) {
        m_revealed << what + ' ' + path;
        return m_desktopOpens;
    });
}

inline void PackPageFixture::tearDownCase()
{
    QVERIFY(HelperToolFixture::installStandIns(m_work->path()));
    choosers::setFileChooserHookForTesting({});
    setLocalFilesHookForTesting({});
    m_service->clearFaults();
}

inline void PackPageFixture::tearDownService()
{
    m_service.reset();
    m_work.reset();
}

inline QString PackPageFixture::package(const QString& name)
{
    const QString path = m_work->filePath(name);
    QFile::remove(path);
    if (!QFile::copy(m_base, path) || !ZipFixtures::appendToZip(path, {{"assets/name.txt", name.toUtf8()}}))
        return QString();
    return path;
}

inline std::unique_ptr<andriod_pack_win> PackPageFixture::makePage(my_model& model)
{
    auto page = std::make_unique<andriod_pack_win>(80001, &model, model.rows());
    page->init();
    page->uploadTimer()->setInterval(100);
    page->pollTimer()->setInterval(150);
    return page;
}

inline std::unique_ptr<JobUploadPage> PackPageFixture::makeQueuePage(const QString& kind, my_model& model)
{
    if (kind == QLatin1String("small package"))
        return makePage(model);
    const bool unity = kind == QLatin1String("Unity");
    const QMap<QString, QString> config {
        {"Url", m_service->url(unity ? "sdkcomanunity.php" : "sdkcomancosos.php")},
        {"Action", "saveCompress"},
        {"Title", QStringLiteral("您的位置：%1压缩 » <font color='#16A5FD'>%1压缩</font>").arg(kind)}};
    auto page = std::make_unique<compress>(config, 80001, &model, model.rows());
    page->init(unity ? compress::kUnityPart : compress::kCocosPart);
    page->uploadTimer()->setInterval(100);
    page->pollTimer()->setInterval(150);
    return page;
}

inline QString PackPageFixture::queueScript(const QString& kind) const
{
    if (kind == QLatin1String("small package"))
        return QStringLiteral("sdktrial.php");
    return kind == QLatin1String("Unity") ? QStringLiteral("sdkcomanunity.php") : QStringLiteral("sdkcomancosos.php");
}

inline int PackPageFixture::actionsOf(const QString& script, const QString& action) const
{
    int count = 0;
    for (const QJsonObject& line : m_service->journal(script))
        count += line.value("action").toString() == action ? 1 : 0;
    return count;
}

inline void PackPageFixture::pick(JobUploadPage& page, const QStringList& paths, ModalAnswerer* boxes)
{
    choosers::setFileChooserHookForTesting([paths](const QString& caption, const QString&) {
        return caption == QStringLiteral("选择小包") ? paths : QStringList();
    });
    page.fileButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(page.fileButton()->isEnabled(), 60000);
    QCOMPARE(page.fileButton()->text(), QStringLiteral("选择文件"));
    // The check's answers are shown in turn, once the selection is taken.
    if (boxes)
        QVERIFY2(boxes->waitDone(kPatienceMs), qPrintable(boxes->error()));
}
