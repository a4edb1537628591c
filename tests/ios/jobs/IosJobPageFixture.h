#pragma once

// What the tests of the iOS subpackaging and compression pages share: a
// working folder with the helper tools' stand-ins, the stand-in service with
// the iOS account signed in, pieces that fail at once, the page of a kind
// shown with its uploads held until a test lets them go, the IPAs of the
// account, the file choice with the boxes it brings, and the job saves.

#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "foundation/net/NetworkSettings.h"
#include "foundation/widgets/JobState.h"
#include "foundation/widgets/my_model.h"
#include "ios/IosTestSupport.h"
#include "ios/jobs/IosJobUploadPage.h"
#include "ios/jobs/ios_make_package.h"
#include "ios/jobs/ioscompress.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/HelperToolFixture.h"
#include "support/IpaFixtureBuilder.h"
#include "support/ModalAnswerer.h"
#include "support/Patience.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace iosjobpage {

inline const QString kIosChid = QStringLiteral("80002");

struct Kind {
    QString scriptUrl() const { return script == QLatin1String("sdktrialios.php") ? g_urlSdkTrialIos : g_urlSdkComIos; }
    QString script;      // the job script
    QString part;
    QString saveAction;
    QString noteTitle;
    int finished = 0;
    int failed = 0;
};

inline Kind kindOf(const QString& name)
{
    if (name == QLatin1String("package"))
        return {"sdktrialios.php", "11", "saveTrial", "错误", jobstate::Made, jobstate::MakingFailed};
    return {"sdkcomios.php", "12", "saveComIos", "提示", jobstate::Compressed, jobstate::CompressionFailed};
}

} // namespace iosjobpage

class IosJobPageFixture
{
protected:
    // initTestCase(), init(), cleanup() and cleanupTestCase() of a test of the pages.
    void setUpService();
    void setUpCase();
    void tearDownCase();
    void tearDownService();

    // The page of `kind` ("package" or "compress"), shown, over a new model.
    IosJobUploadPage* makePage(const QString& kind);
    QString ipa(const QString& name, int vercode, const QString& secid = QString());
    // Answers the file dialog with `paths` and the boxes that follow with Ok;
    // returns the texts of those boxes once the selection is answered, sorted:
    // a box that opens while another one is shown is answered first.
    QStringList choose(const QStringList& paths, int boxes);
    // Until the row is in `state` and the page idle. A row that ended in
    // another state (neither waiting nor going up) ends the wait at once:
    // m_waited then says what the row became, or what it still was when the
    // time ran out.
    bool waitForState(int row, int state, int ms = 60000);
    // Lets the queued rows go up, from a shortened timer.
    void go() { m_page->setUploadInterval(50); }
    QJsonObject lastSave(const iosjobpage::Kind& kind) const;

    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    QString m_secid;
    std::unique_ptr<my_model> m_model;
    std::unique_ptr<IosJobUploadPage> m_page;
    int m_nextVercode = 100;
    QString m_waited;
};

inline void IosJobPageFixture::setUpService()
{
    applyConsoleLook();
    m_work = std::make_unique<TempWorkDir>();
    QVERIFY(HelperToolFixture::installStandIns(m_work->path()));
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    QVERIFY(signInIosForTest(*m_service, {{"plat", "i"},
                                          {"main_chid", iosjobpage::kIosChid},
                                          {"subpack", "1"},
                                          {"compress", "1"}}));
    m_secid = iostest::accountSecid(iosjobpage::kIosChid);
    QVERIFY(!m_secid.isEmpty());
    setLoginValue(QStringLiteral("secid"), m_secid);
    // A piece that fails ends its upload at once.
    setPieceRetries(0);
    setPieceRetryDelayMs(1);
}

inline void IosJobPageFixture::setUpCase()
{
    m_service->clearJournal();
    QVERIFY(m_service->clearFaults());
}

inline void IosJobPageFixture::tearDownCase()
{
    m_page.reset();
    m_model.reset();
}

inline void IosJobPageFixture::tearDownService()
{
    setPieceRetries(-1);
    setPieceRetryDelayMs(0);
    m_service.reset();
    m_work.reset();
}

inline IosJobUploadPage* IosJobPageFixture::makePage(const QString& kind)
{
    const int chid = iosjobpage::kIosChid.toInt();
    m_model = std::make_unique<my_model>();
    if (kind == QLatin1String("package"))
        m_page = std::make_unique<ios_make_package>(1, chid, m_model.get(), m_model->rows());
    else
        m_page = std::make_unique<ioscompress>(1, chid, m_model.get(), m_model->rows());
    m_page->init();
    // Uploads start when a test lets them (go()), not while it answers the selection.
    m_page->setUploadInterval(600000);
    m_page->resize(1400, 500);
    m_page->show();
    return m_page.get();
}

inline QString IosJobPageFixture::ipa(const QString& name, int vercode, const QString& secid)
{
    const QString path = m_work->filePath(name);
    IpaFixtureBuilder::movaneIpa(iosjobpage::kIosChid.toLongLong(), secid.isEmpty() ? m_secid : secid)
        .setValue("MOVANE_VERCODE", vercode)
        .build(path);
    return path;
}

inline QStringList IosJobPageFixture::choose(const QStringList& paths, int boxes)
{
    QStringList texts;
    ModalAnswerer answers;
    answers.leave(chooseFiles(paths, QStringLiteral("选择文件"), {"*.ipa"}));
    for (int i = 0; i < boxes; ++i)
        answers.press(QMessageBox::Ok, [&texts](QWidget* box) {
            QStringList labels;
            for (QLabel* label : box->findChildren<QLabel*>()) {
                if (label->objectName() != QLatin1String("whiteLabel") && label->isVisible() && !label->text().isEmpty())
                    labels.append(label->text());
            }
            texts.append(labels.join('\n'));
        });
    m_page->selectButton()->click();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kPatienceMs && (!answers.done() || !m_page->selectButton()->isEnabled())) {
        if (!answers.error().isEmpty())
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (!answers.done())
        texts.append(QStringLiteral("unanswered: ") + answers.error());
    // Named here, not later as a row missing from the queue.
    if (!m_page->selectButton()->isEnabled())
        texts.append(QStringLiteral("still checking the files after %1 ms").arg(clock.elapsed()));
    texts.sort();
    return texts;
}

inline bool IosJobPageFixture::waitForState(int row, int state, int ms)
{
    const auto named = [](int code) { return QStringLiteral("%1 (%2)").arg(jobstate::text(code)).arg(code); };
    m_waited.clear();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (row < m_page->rowRecords().size() && !m_page->isBusy()) {
            const int now = m_page->rowRecords().at(row).state;
            if (now == state)
                return true;
            if (now != jobstate::Waiting && now != jobstate::Uploading) {
                m_waited = QStringLiteral("row %1 ended as %2, not %3; its note: \"%4\"")
                               .arg(row)
                               .arg(named(now), named(state), m_page->note(row));
                return false;
            }
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (row >= m_page->rowRecords().size())
        m_waited = QStringLiteral("no row %1 after %2 ms, the wait was for %3").arg(row).arg(ms).arg(named(state));
    else
        m_waited = QStringLiteral("row %1 still %2%3 after %4 ms, the wait was for %5")
                       .arg(row)
                       .arg(named(m_page->rowRecords().at(row).state),
                            m_page->isBusy() ? QStringLiteral(" and the page busy") : QString())
                       .arg(ms)
                       .arg(named(state));
    return false;
}

inline QJsonObject IosJobPageFixture::lastSave(const iosjobpage::Kind& kind) const
{
    QJsonObject found;
    for (const QJsonObject& line : m_service->journal(kind.script)) {
        if (line.value("action").toString() == kind.saveAction)
            found = line.value("map").toObject();
    }
    return found;
}
