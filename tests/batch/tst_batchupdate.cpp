// The batch update dialog's way to a save, against the local stand-in: the
// channel grid and its picker, the package's piece upload (after another
// page's upload, when one holds the pipeline, and closed while it goes up),
// and the "batch" request with its answers and its result table.

#include "BatchUpdateFixture.h"

#include "foundation/ServerUrls.h"
#include "foundation/WorkingPaths.h"
#include "foundation/transfer/FileMd5Cache.h"
#include "support/HeldRequest.h"
#include "support/HelperToolRuns.h"
#include "support/Patience.h"
#include "support/Rescue.h"
#include "support/UploadPageStub.h"
#include "support/UploadedFiles.h"
#include "support/WidgetGrab.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>

#include <algorithm>

using namespace batchupdate;

namespace {

QPushButton* buttonWithText(QWidget* parent, const QString& text)
{
    for (QPushButton* button : parent->findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// What the channel grid shows: "name" for a channel not ticked, "name*" for a ticked one.
QStringList gridText(const QStandardItemModel* grid)
{
    QStringList cells;
    for (int row = 0; row < grid->rowCount(); ++row) {
        for (int column : {1, 3}) {
            const QStandardItem* name = grid->item(row, column);
            if (!name || name->text().isEmpty())
                continue;
            const QStandardItem* tick = grid->item(row, column - 1);
            cells << name->text() + (tick && tick->data(Qt::DisplayRole).toInt() == 1 ? "*" : "");
        }
    }
    return cells;
}

QJsonObject channelsReply(const QList<QPair<QString, QString>>& channels)
{
    QJsonArray data;
    for (const auto& channel : channels)
        data.append(QJsonObject {{"subchid", channel.first}, {"chname", channel.second}});
    return QJsonObject {{"reply", QJsonObject {{"code", "0"}, {"msg", "success"}, {"data", data}}}, {"times", 1}};
}

} // namespace

class tst_batchupdate : public QObject, protected BatchUpdateFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpService(); }
    void init() { setUpCase(); }
    void cleanup() { tearDownCase(); }
    void cleanupTestCase() { tearDownService(); }

    void channelGrid();
    void uploadAndSave();
    void saveReplies_data();
    void saveReplies();
    void closingDuringAnUpload();
    void packageWaitsForOtherPagesUpload_data();
    void packageWaitsForOtherPagesUpload();

private:
    struct Channel {
        QString subchid;
        QString name;
        QString cpmeta;
    };
    Channel channelWhere(const QString& condition) const;

    // Presses "选择渠道"; `act` runs on the picker (its grid view and buttons).
    void runPicker(BatchUpdate& form, const std::function<void(QWidget*, QTableView*)>& act);
    QList<QJsonObject> requests(const QString& script, const QString& action) const;
};

tst_batchupdate::Channel tst_batchupdate::channelWhere(const QString& condition) const
{
    const QJsonObject row =
        m_service
            ->sql(QStringLiteral("SELECT chid, name, cpmeta FROM channels c WHERE account_id = 80001 AND %1 "
                                 "ORDER BY chid LIMIT 1")
                      .arg(condition))
            .at(0)
            .toObject();
    return {row.value("chid").toVariant().toString(), row.value("name").toString(), row.value("cpmeta").toString()};
}

void tst_batchupdate::runPicker(BatchUpdate& form, const std::function<void(QWidget*, QTableView*)>& act)
{
    ModalAnswerer answer;
    answer.leave([act](QWidget* picker) {
        auto* view = picker->findChild<QTableView*>(QStringLiteral("channelGrid"));
        QVERIFY(view);
        act(picker, view);
    });
    form.kit()->pushButton1->click();
    QVERIFY2(answer.waitDone(), qPrintable(answer.error()));
}

QList<QJsonObject> tst_batchupdate::requests(const QString& script, const QString& action) const
{
    QList<QJsonObject> lines;
    for (const QJsonObject& line : m_service->journal(script)) {
        if (line.value("action").toString() == action)
            lines << line;
    }
    return lines;
}

// ---- Channels ----

void tst_batchupdate::channelGrid()
{
    auto form = openForm();
    QStandardItemModel* grid = form->gridModel();
    QLineEdit* field = form->kit()->lineEdit1;

    // Five channels: three rows, the last one half empty. "全选" and "确定".
    setFault("mvota.php:buildchannel",
                                channelsReply({{"1", "甲"}, {"2", "乙"}, {"3", "丙"}, {"4", "丁"}, {"5", "戊"}}));
    runPicker(*form, [grid](QWidget* picker, QTableView* view) {
        QCOMPARE(grid->rowCount(), 3);
        QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("甲"));
        QCOMPARE(grid->item(0, 3)->text(), QStringLiteral("乙"));
        QCOMPARE(grid->item(2, 1)->text(), QStringLiteral("戊"));
        QCOMPARE(view->columnWidth(1), 230);
        buttonWithText(picker, QStringLiteral("全选"))->click();
        QCOMPARE(gridText(grid), (QStringList {"甲*", "乙*", "丙*", "丁*", "戊*"}));
        grabs::grabToPng(picker, QStringLiteral("batchupdate-picker"));
        QMetaObject::invokeMethod(buttonWithText(picker, QStringLiteral("确定")), "click", Qt::QueuedConnection);
    });
    QCOMPARE(field->text(), QStringLiteral("甲+乙+丙+丁+戊"));
    QCOMPARE(form->selectedSubchids(), QStringLiteral("1+2+3+4+5"));

    // Opened again on a reply that has changed: the channels still there keep
    // their ticks, the new one has none, the gone ones are gone. "取消" keeps
    // the choice made before.
    setFault("mvota.php:buildchannel", channelsReply({{"2", "乙"}, {"9", "新渠道"}, {"4", "丁"}}));
    runPicker(*form, [grid](QWidget* picker, QTableView*) {
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(gridText(grid), (QStringList {"乙*", "新渠道", "丁*"}));
        QMetaObject::invokeMethod(buttonWithText(picker, QStringLiteral("取消")), "click", Qt::QueuedConnection);
    });
    QCOMPARE(field->text(), QStringLiteral("甲+乙+丙+丁+戊"));
    QCOMPARE(form->selectedSubchids(), QStringLiteral("1+2+3+4+5"));

    // A click on a tick turns it; a click on a name does nothing.
    setFault("mvota.php:buildchannel", channelsReply({{"2", "乙"}, {"9", "新渠道"}, {"4", "丁"}}));
    runPicker(*form, [grid](QWidget* picker, QTableView* view) {
        const auto click = [view](int row, int column) {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(row, column)).center());
        };
        click(0, 0);
        click(0, 3);
        click(0, 2);
        QCOMPARE(gridText(grid), (QStringList {"乙", "新渠道*", "丁*"}));
        QMetaObject::invokeMethod(buttonWithText(picker, QStringLiteral("确定")), "click", Qt::QueuedConnection);
    });
    QCOMPARE(field->text(), QStringLiteral("新渠道+丁"));
    QCOMPARE(form->selectedSubchids(), QStringLiteral("9+4"));

    // "确定" without a tick: the notice; the picker stays open with nothing chosen.
    setFault("mvota.php:buildchannel", channelsReply({{"2", "乙"}, {"9", "新渠道"}, {"4", "丁"}}));
    QPointer<QWidget> open;
    ModalAnswerer answer;
    answer
        .leave([&open, grid](QWidget* picker) {
            open = picker;
            buttonWithText(picker, QStringLiteral("全选"))->click();
            if (gridText(grid).join(QString()).contains(QLatin1Char('*')))
                buttonWithText(picker, QStringLiteral("全选"))->click();
            QCOMPARE(gridText(grid), (QStringList {"乙", "新渠道", "丁"}));
            QMetaObject::invokeMethod(buttonWithText(picker, QStringLiteral("确定")), "click", Qt::QueuedConnection);
        })
        .press(QMessageBox::Ok, [&open](QWidget*) {
            QVERIFY(open && open->isVisible());
            QTimer::singleShot(50, open, [&open] {
                if (open)
                    buttonWithText(open, QStringLiteral("取消"))->click();
            });
        });
    form->kit()->pushButton1->click();
    QVERIFY2(answer.waitDone(), qPrintable(answer.error()));
    QCOMPARE(answer.text(), QStringLiteral("请至少选择一个"));
    QCOMPARE(field->text(), QString());
    QCOMPARE(form->selectedSubchids(), QString());

    // A failed channel list opens no picker.
    setFault("mvota.php:buildchannel",
                                QJsonObject {{"reply", QJsonObject {{"code", "2"}, {"msg", "渠道不存在"}}}, {"times", 1}});
    ModalAnswerer refused(QMessageBox::Ok);
    form->kit()->pushButton1->click();
    QVERIFY2(refused.waitDone(), qPrintable(refused.error()));
    QCOMPARE(refused.text(), QStringLiteral("渠道不存在"));
    QCOMPARE(refused.answeredCount(), 1);
}

// ---- The package and the save ----

void tst_batchupdate::uploadAndSave()
{
    const Channel plain =
        channelWhere(QStringLiteral("revertflag = 0 AND (SELECT MAX(vercode) FROM main_versions v WHERE v.subchid = c.chid) < 150"));
    const Channel newer =
        channelWhere(QStringLiteral("(SELECT MAX(vercode) FROM main_versions v WHERE v.subchid = c.chid) >= 150"));
    const Channel reverted = channelWhere(QStringLiteral("revertflag = 1"));
    QVERIFY(!plain.subchid.isEmpty() && !newer.subchid.isEmpty() && !reverted.subchid.isEmpty());
    const QStringList chosen {plain.name, newer.name, reverted.name};

    auto form = openForm();
    grabs::grabToPng(form->kit()->dialog, QStringLiteral("batchupdate-open"));
    runPicker(*form, [chosen](QWidget* picker, QTableView* view) {
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            for (int column : {1, 3}) {
                if (chosen.contains(view->model()->index(row, column).data().toString()))
                    emit view->clicked(view->model()->index(row, column - 1));
            }
        }
        QMetaObject::invokeMethod(buttonWithText(picker, QStringLiteral("确定")), "click", Qt::QueuedConnection);
    });
    QStringList ids = form->selectedSubchids().split(QLatin1Char('+'));
    std::sort(ids.begin(), ids.end());
    QStringList expectedIds {plain.subchid, newer.subchid, reverted.subchid};
    std::sort(expectedIds.begin(), expectedIds.end());
    QCOMPARE(ids, expectedIds);

    // Two pieces: the bar goes to 50 and 100, and hides when the upload ends.
    QList<int> progress;
    auto* bar = form->kit()->dialog->findChild<QProgressBar*>(QStringLiteral("progressBar"));
    QVERIFY(bar);
    connect(bar, &QProgressBar::valueChanged, this, [&progress](int value) { progress << value; });
    const QString path = apk(QStringLiteral("批量更新.apk"), 150, 5200000);
    QVERIFY(uploadOk(*form, path));
    QVERIFY(progress.contains(50));
    QCOMPARE(progress.last(), 100);
    QVERIFY(bar->isHidden());
    QVERIFY(form->kit()->label5->isHidden());
    QVERIFY(form->kit()->pushButton3->isEnabled());
    QCOMPARE(form->kit()->lineEdit2->text(), QDir::toNativeSeparators(path));

    form->kit()->lineEdit3->setText(QStringLiteral("周年庆批量更新"));
    grabs::grabToPng(form->kit()->dialog, QStringLiteral("batchupdate-uploaded"));
    QStringList rows;
    ModalAnswerer answer(QMessageBox::Ok, [&rows](QWidget* table) {
        auto* cells = table->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
        for (int row = 0; row < cells->rowCount(); ++row)
            rows << cells->item(row, 0)->text() + QLatin1Char('|') + cells->item(row, 1)->text();
        grabs::grabToPng(table, QStringLiteral("batchupdate-results"));
    });
    form->kit()->pushButton3->click();
    QVERIFY2(answer.waitDone(), qPrintable(answer.error()));
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.first(), QStringLiteral("ClientChid|结果"));
    QVERIFY2(rows.contains(plain.cpmeta + QStringLiteral("|更新成功")), qPrintable(rows.join('\n')));
    QVERIFY2(rows.contains(reverted.cpmeta + QStringLiteral("|该渠道已设置版本回退，无法更新")), qPrintable(rows.join('\n')));
    const QString refusedNewer = newer.cpmeta + QStringLiteral("|versionCode 150 须大于当前版本的");
    QVERIFY2(std::any_of(rows.cbegin(), rows.cend(), [&](const QString& r) { return r.startsWith(refusedNewer); }),
             qPrintable(rows.join('\n')));
    QVERIFY(!form->kit()->dialog->isVisible());

    const QJsonObject sent = requests(QStringLiteral("mvota.php"), QStringLiteral("batch")).value(0).value("map").toObject();
    QCOMPARE(sent.value("chid").toString(), kMainChid);
    QCOMPARE(sent.value("apkfileid").toString(), form->fileId());
    QCOMPARE(sent.value("mechid").toString(), form->selectedSubchids());
    QCOMPARE(sent.value("verdesc").toString(), QStringLiteral("周年庆批量更新"));

    // The channel list shows the new version of the channel that took it.
    const QJsonObject newest = m_service
                                   ->sql("SELECT vercode, verdesc, publishflag FROM main_versions WHERE subchid = ? "
                                         "ORDER BY gamever DESC LIMIT 1",
                                         {plain.subchid})
                                   .at(0)
                                   .toObject();
    QCOMPARE(newest.value("vercode").toInt(), 150);
    QCOMPARE(newest.value("verdesc").toString(), QStringLiteral("周年庆批量更新"));
    QCOMPARE(newest.value("publishflag").toString(), QStringLiteral("1"));
}

void tst_batchupdate::saveReplies_data()
{
    QTest::addColumn<QJsonObject>("fault"); // none: the stand-in's own answer
    QTest::addColumn<int>("tableRows");     // -1: no table
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("closes");

    QTest::newRow("no package, no channel: refused by the service") << QJsonObject() << -1
                                                                    << "APK文件不存在，请重新上传" << false;
    QTest::newRow("code 0 without lines: the heading alone")
        << QJsonObject {{"reply", QJsonObject {{"code", "0"}, {"msg", ""}, {"data", QJsonArray()}}}} << 1 << "" << true;
    QTest::newRow("code as the number 0")
        << QJsonObject {{"reply", QJsonObject {{"code", 0},
                                               {"data", QJsonArray {QJsonObject {{"meta", "a"}, {"info", "更新成功"}},
                                                                    QJsonObject {{"meta", "b"}, {"info", ""}}}}}}}
        << 3 << "" << true;
    QTest::newRow("connection dropped") << QJsonObject {{"drop", true}} << -1 << "*" << false;
}

void tst_batchupdate::saveReplies()
{
    QFETCH(QJsonObject, fault);
    QFETCH(int, tableRows);
    QFETCH(QString, notice);
    QFETCH(bool, closes);

    if (!fault.isEmpty())
        setFault(QStringLiteral("mvota.php:batch"), fault);
    auto form = openForm();
    int rows = -1;
    ModalAnswerer answer(QMessageBox::Ok, [&rows](QWidget* dialog) {
        if (auto* cells = dialog->findChild<QTableWidget*>(QStringLiteral("tableWidget")))
            rows = cells->rowCount();
    });
    form->kit()->pushButton3->click();
    QVERIFY2(answer.waitDone(), qPrintable(answer.error()));
    QCOMPARE(rows, tableRows);
    if (!notice.isEmpty() && notice != QLatin1String("*"))
        QCOMPARE(answer.text(), notice);
    QCOMPARE(form->kit()->dialog->isVisible(), !closes);
    if (!closes)
        QVERIFY(form->kit()->pushButton3->isEnabled());

    // Sent as they stand: no package and no channel yet.
    const QJsonObject sent = requests(QStringLiteral("mvota.php"), QStringLiteral("batch")).value(0).value("map").toObject();
    QCOMPARE(sent.value("apkfileid").toString(QStringLiteral("missing")), QString());
    QCOMPARE(sent.value("mechid").toString(QStringLiteral("missing")), QString());
}

void tst_batchupdate::closingDuringAnUpload()
{
    // The service holds every upload request: the form is closed mid-upload.
    // No piece gives up on its own before the rescue lets the requests go.
    setPieceTimeoutMs(10 * kPatienceMs);
    auto limit = qScopeGuard([] { setPieceTimeoutMs(0); });
    {
        auto form = openForm();
        HeldRequest stalled(*m_service, QStringLiteral("uploadfile.php"), QStringLiteral("*"));
        QVERIFY(stalled.isSet());
        m_faulted = true;
        choosePackage(*form, apk(QStringLiteral("stalled.apk"), 150));
        QTRY_VERIFY_WITH_TIMEOUT(!form->kit()->label5->isHidden(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(stalled.arrived() > 0, 30000);
        // Closing does not wait for the held requests: it has returned while
        // they are still held, and the upload has stopped.
        Rescue rescue(kPatienceMs, [&stalled] { stalled.release(); });
        form.reset();
        QVERIFY2(!rescue.fired(), "closing waited for the held upload requests");
        QVERIFY(!upload::isRunning());
    }

    // The upload was stopped, not left holding the process-wide runner.
    QVERIFY(m_service->clearFaults());
    auto form = openForm();
    QVERIFY(uploadOk(*form, apk(QStringLiteral("after.apk"), 152)));
}

void tst_batchupdate::packageWaitsForOtherPagesUpload_data()
{
    QTest::addColumn<bool>("closes");   // the form is closed while its package waits
    // What becomes of the checked package while it waits: "" nothing, "other
    // channel" another channel's package (which the checks refuse) takes its
    // place, "rewritten" other bytes of the same size.
    QTest::addColumn<QString>("replaced");
    QTest::newRow("goes up after the other") << false << "";
    QTest::newRow("closed while it waits") << true << "";
    QTest::newRow("replaced by another channel's package") << false << "other channel";
    QTest::newRow("rewritten, same size") << false << "rewritten";
}

// Another page's upload holds the pipeline when the package has passed its
// checks: no error box, the package and its digest stay, the form says beside
// the bar that it waits, and the package goes up once the other upload has
// ended, checked only once. Closing the form gives the wait up. A package that
// changed while it waited is not the one the checks passed: nothing of it goes
// up, the form says that the file changed, and 保存 stays closed.
void tst_batchupdate::packageWaitsForOtherPagesUpload()
{
    QFETCH(bool, closes);
    QFETCH(QString, replaced);
    auto form = openForm();
    const int version = closes ? 154 : replaced.isEmpty() ? 153 : replaced == QLatin1String("rewritten") ? 155 : 156;
    const QString path = apk(QStringLiteral("waits-%1.apk").arg(version), version);
    HelperToolRuns tools;

    // Another page has started an upload that its runner has not taken yet.
    UploadPageStub elsewhere(kMainChid);
    const QString otherFile = m_work->filePath(QStringLiteral("other%1.bin").arg(version));
    QVERIFY(elsewhere.startHeld(otherFile, g_urlUploadFile, kMainChid));

    // The file dialog, then nothing: a box would take the second answer. A
    // changed package is told in a box.
    auto answers = std::make_unique<ModalAnswerer>();
    answers->leave(chooseFiles({path}, QStringLiteral("选择文件"), {"APK文件(*.apk)"}));
    if (replaced.isEmpty())
        answers->close();
    else
        answers->press(QMessageBox::Ok,
                       [](QWidget* box) { grabs::grabToPng(box, QStringLiteral("batchupdate-changed-box")); });
    form->kit()->pushButton2->click();
    auto* state = form->kit()->dialog->findChild<QLabel*>(QStringLiteral("uploadState"));
    QVERIFY(state);
    QTRY_COMPARE(state->text(), QStringLiteral("另一个文件正在上传，等它上传结束后此文件会自动开始上传..."));
    QVERIFY(state->isVisible());
    QVERIFY(!form->kit()->label5->isHidden());
    grabs::grabToPng(form->kit()->dialog, QStringLiteral("batchupdate-waits"));
    QCOMPARE(form->kit()->lineEdit2->text(), QDir::toNativeSeparators(path));
    QCOMPARE(FileMd5Cache::instance().cached(path), uploadedfiles::md5Of(path));
    QVERIFY(!form->isIdle());
    QVERIFY(!form->kit()->pushButton2->isEnabled());
    QVERIFY(!form->kit()->pushButton3->isEnabled());
    QVERIFY(m_service->journal(QStringLiteral("uploadfile.php")).isEmpty());

    if (closes) {
        form.reset();
        QVERIFY(elsewhere.finishHeld(*m_service));
        QVERIFY2(answers->answeredCount() == 1, qPrintable(answers->title() + QLatin1Char('|') + answers->text()));
        answers.reset();
        // Nothing of the given-up package went up, and the pipeline is free
        // for the next form.
        auto next = openForm();
        QVERIFY(uploadOk(*next, path));
        QCOMPARE(requests(QStringLiteral("uploadfile.php"), QStringLiteral("chunksMerge")).size(), 2);
        return;
    }

    const QString checkedMd5 = uploadedfiles::md5Of(path);
    if (replaced == QLatin1String("other channel")) {
        const QString other = apk(QStringLiteral("otherchannel.apk"), version, 0, [](ApkFixtureBuilder& builder) {
            builder.setMetaData(QStringLiteral("MainChId"), QStringLiteral("80002"));
        });
        QVERIFY(uploadedfiles::replaceWith(path, other));
    } else if (replaced == QLatin1String("rewritten")) {
        QVERIFY(uploadedfiles::rewriteInPlace(path));
    }

    // Once the other page's file is up, the package goes up by itself.
    QVERIFY(elsewhere.finishHeld(*m_service));
    QTRY_VERIFY(form->isIdle());
    if (!replaced.isEmpty()) {
        QVERIFY2(answers->waitDone(kPatienceMs), qPrintable(answers->error()));
        QCOMPARE(answers->title(), QStringLiteral("错误"));
        QCOMPARE(answers->text(), uploadedfiles::changedSinceCheckText(path));
        QVERIFY(form->fileId().isEmpty());
        QVERIFY(form->kit()->lineEdit2->text().isEmpty());
        QVERIFY(!form->kit()->pushButton3->isEnabled());
        form->kit()->pushButton3->click();
        QVERIFY(requests(QStringLiteral("mvota.php"), QStringLiteral("batch")).isEmpty());
        // Only the other page's file reached the service.
        const QStringList digests = uploadedfiles::journalledDigests(*m_service);
        QVERIFY(digests.contains(uploadedfiles::md5Of(otherFile)));
        QVERIFY(!digests.contains(checkedMd5));
        QVERIFY(!digests.contains(uploadedfiles::md5Of(path)));
        QCOMPARE(requests(QStringLiteral("uploadfile.php"), QStringLiteral("chunksMerge")).size(), 1);
        QCOMPARE(tools.count(QStringLiteral("py_script")), 1);
        return;
    }
    QCOMPARE(uploadedfiles::storedMd5(*m_service, form->fileId()), uploadedfiles::md5Of(path));
    QCOMPARE(requests(QStringLiteral("uploadfile.php"), QStringLiteral("chunksMerge")).size(), 2);
    QVERIFY(state->isHidden());
    QVERIFY(form->kit()->label5->isHidden());
    QVERIFY(form->kit()->pushButton3->isEnabled());
    QCOMPARE(form->kit()->lineEdit2->text(), QDir::toNativeSeparators(path));
    QVERIFY2(answers->answeredCount() == 1, qPrintable(answers->title() + QLatin1Char('|') + answers->text()));
    QCOMPARE(tools.count(QStringLiteral("py_script")), 1);
}

QTEST_MAIN(tst_batchupdate)
#include "tst_batchupdate.moc"
