// The batch update page against the local stand-in: packages chosen and
// checked by the real tool stand-ins, queued, announced ("batchmeta"),
// uploaded whole or in pieces and registered ("batchUpload"); the form and
// its rights, OBB files, the error notice, details and delete.

#include "BatchWinFixture.h"

// Drives the page through its own slots and timer, then compares what the rows of its model say
// with what the service journalled, registered and stored. The usual path is apk() to make a
// package, choose() to put it in the table, timer ticks to take rows, and waitSettled() before
// results are read. A ModalAnswerer is set up before the step that may open a box, because it has
// to be there when the box appears. The user's role, the rights and the tick interval are shared
// state outside the page, so tests that change them set them again.
class tst_batchwin : public QObject, protected BatchWinFixture
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() once, then init() and cleanup() around each data row, so the
    // four rows of formAndRights() that follow the first do not inherit its page or its journal.
    void initTestCase() { setUpService(); }
    void init() { setUpCase(); }
    void cleanup() { tearDownCase(); }

    void formAndRights_data();
    void formAndRights();
    void queueOfThreePackagesOnEachRoad();
    void obbPairing_data();
    void obbPairing();
    void errorNoticeOnlyForFailures();
    void detailsAndDelete();
    void otherPagesStartKeepsThePieceRowWaiting();
};

// The row names give the bits: 0x8 lacks the add channel right and 0x1 lacks the upload right, so
// 0x9 (0x8 | 0x1) holds both. Role 0 is refused even with 0x3ff and role 1 passes with 0, so the
// bits decide only for role 2 here.
void tst_batchwin::formAndRights_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("rights");
    QTest::addColumn<QString>("refusal"); // empty: the file dialog opens
    QTest::newRow("role 0") << 0 << 0x3ff << "您的账号无权限执行此操作!";
    QTest::newRow("role 2 without add channel") << 2 << 0x8 << "您的账号没有权限进行此项操作!";
    QTest::newRow("role 2 without upload") << 2 << 0x1 << "您的账号没有权限进行此项操作!";
    QTest::newRow("role 2 with both") << 2 << 0x9 << "";
    QTest::newRow("role 1") << 1 << 0 << "";
}

void tst_batchwin::formAndRights()
{
    QFETCH(int, role);
    QFETCH(int, rights);
    QFETCH(QString, refusal);
    g_userRole = role;
    g_userRights = rights;
    auto page = openPage();
    auto* choose = page->findChild<QPushButton*>(QStringLiteral("batchuploadbtn"));
    auto* start = page->findChild<QPushButton*>(QStringLiteral("batchtimerstartbtn"));
    QCOMPARE(choose->text(), QStringLiteral("选择文件"));
    QCOMPARE(choose->size(), QSize(120, 40));
    QVERIFY(start->isHidden());
    QTableView* table = page->table();
    // This list and the next cover columns 0 to 15 once each, so a column that is added, moved or
    // hidden by mistake has to be entered in one of them.
    for (int column : {1, 4, 5, 6, 7, 8, 13, 15})
        QVERIFY(!table->isColumnHidden(column));
    for (int column : {0, 2, 3, 9, 10, 11, 12, 14})
        QVERIFY(table->isColumnHidden(column));
    QCOMPARE(table->columnWidth(1), 300);
    QCOMPARE(table->columnWidth(8), 150);

    // Cancelling the dialog leaves the button as it was and sends nothing.
    ModalAnswerer answer;
    // An allowed user gets the file dialog, a refused one a message box. The rejection is queued
    // so that it runs from the event loop after the callback has returned, not while the dialog is
    // still being handled.
    if (refusal.isEmpty())
        answer.leave([](QWidget* dialog) { QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection); });
    else
        answer.press(QMessageBox::Ok);
    choose->click();
    QVERIFY2(answer.waitDone(), qPrintable(answer.error()));
    if (!refusal.isEmpty())
        QCOMPARE(answer.text(), refusal);
    QCOMPARE(choose->text(), QStringLiteral("选择文件"));
    QVERIFY(choose->isEnabled());
    QVERIFY(!page->isCheckBusy());
    QVERIFY(m_service->journal().isEmpty());
    // Both are globals that outlive the page, so the values of this data row are replaced before
    // another test can see them.
    g_userRole = 1;
    g_userRights = 0x3ff;
}

// One run covers the order of the queue, both upload roads and a package that is refused. The
// files are chosen as a, b, c but go as b, c, a, so rows are checked by their place in the table
// and requests by their place in the journal.
void tst_batchwin::queueOfThreePackagesOnEachRoad()
{
    // Whole (SDK version 30), in pieces (20), and one without a channel (no
    // SDK version, version code 25): the queue takes 20, then 25, then 30.
    const Channel whole = channel(true);
    const Channel pieces = channel(false);
    const QString a = apk(QStringLiteral("整包.apk"), whole, 30, 301, {"android.permission.CAMERA"});
    const QString b = apk(QStringLiteral("pieces.apk"), pieces, 20, 201);
    // The 0 stands for no SDK version, and the queue then orders by the version code. With 25 the
    // package falls between 20 and 30; ordered by its 0, or by the version codes 301, 201 and 25,
    // it would go first.
    const QString c = apk(QStringLiteral("nochannel.apk"), {QString(), QStringLiteral("no_such_meta"), QStringLiteral("com.x")},
                          0, 25);
    auto page = openPage();
    page->show();
    choose(*page, {a, b, c});
    BatchModel* model = page->model();
    QCOMPARE(model->rowCount(), 3);
    QVERIFY(page->batchTimer()->isActive());
    QVERIFY(model->record(0).permissions.contains(QStringLiteral("android.permission.CAMERA")));
    // The name is edited while the row waits, and must turn up below as the title of its request.
    // The package with SDK version 30 goes last, which leaves time for the edit.
    model->setData(model->index(0, BatchModel::ChannelName), QStringLiteral("官方整包"), Qt::EditRole);
    grabs::grabToPng(page.get(), QStringLiteral("batchwin_queued"));

    QVERIFY(waitSettled(*page, 3));
    grabs::grabToPng(page.get(), QStringLiteral("batchwin_settled"));
    const batch_item_data ra = model->record(0);
    const batch_item_data rb = model->record(1);
    const batch_item_data rc = model->record(2);
    QCOMPARE(rb.state, BatchState::Done);
    QCOMPARE(ra.state, BatchState::Done);
    QCOMPARE(rc.state, BatchState::Failed);
    QVERIFY2(rc.message.contains(QStringLiteral("没有对应的渠道")), qPrintable(rc.message));
    QCOMPARE(rb.progress, QStringLiteral("100%"));
    QCOMPARE(ra.progress, QStringLiteral("100%"));
    // The service pointed out the camera permission of the whole package.
    QVERIFY(model->item(0, BatchModel::State)->toolTip().contains(QStringLiteral("android.permission.CAMERA")));

    // The order, and what each request carried.
    const QList<QJsonObject> metas = actions(QStringLiteral("mvtool.php"), QStringLiteral("batchmeta"));
    // The package without a channel is announced too, but goes no further: three announcements
    // lead to one merge, one whole file and two registrations.
    QCOMPARE(metas.size(), 3);
    QCOMPARE(metas.at(0).value("json").toObject().value("md5").toString(), rb.md5);
    QCOMPARE(metas.at(1).value("json").toObject().value("md5").toString(), rc.md5);
    QCOMPARE(metas.at(2).value("json").toObject().value("md5").toString(), ra.md5);
    // Despite its name this is the last request, the one for the whole package a, which was chosen
    // first.
    const QJsonObject first = metas.at(2).value("json").toObject();
    QCOMPARE(first.value("chid"), QJsonValue(80001));
    QCOMPARE(first.value("ver"), QJsonValue(215));
    QCOMPARE(first.value("plat"), QJsonValue(1));
    QCOMPARE(first.value("clientchid").toString(), whole.cpmeta);
    QCOMPARE(first.value("pkgname").toString(), whole.pkgname);
    QCOMPARE(first.value("title").toString(), QStringLiteral("官方整包"));
    QVERIFY(first.value("perm").toString().contains(QStringLiteral("uses-permission")));

    // Pieces for one, one multipart post for the other, then both registered.
    const QList<QJsonObject> merges = actions(QStringLiteral("uploadfile.php"), QStringLiteral("chunksMerge"));
    QCOMPARE(merges.size(), 1);
    QCOMPARE(merges.first().value("map").toObject().value("part").toString(), QStringLiteral("3"));
    const QList<QJsonObject> files = actions(QStringLiteral("uploadfile.php"), QStringLiteral("file"));
    QCOMPARE(files.size(), 1);
    // Comparing the whole object also proves that no other field was sent. The extra parentheses
    // keep the macro from splitting the braced list at its comma.
    QCOMPARE(files.first().value("map").toObject(), (QJsonObject {{"part", "3"}}));
    QCOMPARE(files.first().value("file").toObject().value("content_type").toString(),
             QStringLiteral("application/vnd.android.package-archive"));
    const QList<QJsonObject> registered = actions(QStringLiteral("mvtool.php"), QStringLiteral("batchUpload"));
    QCOMPARE(registered.size(), 2);
    for (const QJsonObject& line : registered) {
        const QJsonObject map = line.value("map").toObject();
        // Here ver is 1 and plat is 215, while the batchmeta request above carries ver 215 and
        // plat 1. Both forms are pinned, so the two requests cannot share one set of values. Form
        // fields arrive as text, hence strings instead of numbers.
        QCOMPARE(map.value("ver").toString(), QStringLiteral("1"));
        QCOMPARE(map.value("plat").toString(), QStringLiteral("215"));
        QCOMPARE(map.value("filetype").toString(), QStringLiteral("0"));
        QCOMPARE(map.value("chid").toString(), QStringLiteral("80001"));
    }
    QCOMPARE(registered.at(0).value("map").toObject().value("md5sum").toString(), rb.md5);
    QCOMPARE(registered.at(1).value("map").toObject().value("md5sum").toString(), ra.md5);

    // Each package became the newest version of its channel, its file the one sent.
    for (const auto& [ch, path] : {std::make_pair(whole, a), std::make_pair(pieces, b)}) {
        const QJsonObject version =
            m_service->sql(QStringLiteral("SELECT dmd5, apkfileid FROM main_versions WHERE subchid = ? "
                                          "ORDER BY gamever DESC LIMIT 1"),
                           {ch.chid})
                .at(0)
                .toObject();
        QCOMPARE(version.value("dmd5").toString(), uploadedfiles::md5Of(path));
        // The id goes through toVariant() because QJsonValue::toString() gives an empty string
        // when the value is a number.
        QCOMPARE(uploadedfiles::storedMd5(*m_service, version.value("apkfileid").toVariant().toString()),
                 uploadedfiles::md5Of(path));
    }
}

// The OBB file lies on disk beside its package in both rows; they differ only in whether it is
// also chosen into the table.
void tst_batchwin::obbPairing_data()
{
    QTest::addColumn<bool>("chooseObb");
    QTest::newRow("OBB chosen with its package") << true;
    QTest::newRow("OBB not in the table") << false;
}

// The package needing the OBB has SDK version 10 and the other one 11, so it is taken first. That
// the second still ends as Done therefore shows that a missing OBB does not stop the queue.
void tst_batchwin::obbPairing()
{
    QFETCH(bool, chooseObb);
    const Channel whole = channel(true);
    const Channel other = channel(true, 1);
    const QString big = apk(QStringLiteral("big.apk"), whole, 10, 401);
    // The probe names the expansion file main.<versionCode>.<package>.obb beside
    // the package, by its tail digest; a real one is megabytes of game data.
    const QString obb = m_work->filePath(QStringLiteral("in/main.401.%1.obb").arg(whole.pkgname));
    // The size is 5242883 bytes, far above the 65558 that the digest below covers, so the tail
    // digest and the digest of the whole file differ. Changing the size or the pattern makes the
    // constant below wrong.
    QVERIFY(uploadedfiles::writePatternFile(obb, 5 * 1024 * 1024 + 3, 3));
    // Its tail digest, made apart from the console and the probe (the same
    // pattern written by a script, `tail -c 65558 file | md5sum`).
    const QString obbMd5 = QStringLiteral("8b3f2a606c63dc5669ab63a93bdb6a99");
    QVERIFY(obbMd5 != uploadedfiles::md5Of(obb));
    const QString next = apk(QStringLiteral("next.apk"), other, 11, 402);

    auto page = openPage();
    QStringList files {big, next};
    // The OBB becomes row 1 and pushes the second package to row 2, which is why that package is
    // later found through rowCount() - 1.
    if (chooseObb)
        files.insert(1, obb);
    choose(*page, files);
    BatchModel* model = page->model();
    QCOMPARE(model->rowCount(), files.size());
    // Two in both cases: the OBB row stays Waiting and would never settle, so waiting for
    // files.size() would time out when it is chosen.
    QVERIFY(waitSettled(*page, 2));

    const batch_item_data package = model->record(0);
    // Holds with or without the OBB in the table: the digest comes from the file beside the
    // package, and only the search for a matching row can fail.
    QCOMPARE(package.obbMd5, obbMd5);
    if (chooseObb) {
        const batch_item_data obbRow = model->record(1);
        QCOMPARE(obbRow.md5, obbMd5);
        QCOMPARE(obbRow.packageName, QStringLiteral("-"));
        QCOMPARE(obbRow.clientChId, QStringLiteral("-"));
        QCOMPARE(obbRow.progress, QStringLiteral("-"));
        QCOMPARE(obbRow.state, BatchState::Waiting); // never taken by the queue
        QCOMPARE(package.state, BatchState::Done);
        grabs::grabToPng(page.get(), QStringLiteral("batchwin_obb"));
    } else {
        QCOMPARE(package.state, BatchState::Failed);
        QCOMPARE(package.message, QStringLiteral("无法找到匹配的OBB文件！"));
    }
    // The next package goes on either way.
    QCOMPARE(model->record(model->rowCount() - 1).state, BatchState::Done);
    // The OBB gets no registration of its own: two packages make 2, and only the second package
    // remains when the first fails.
    QCOMPARE(actions(QStringLiteral("mvtool.php"), QStringLiteral("batchUpload")).size(), chooseObb ? 2 : 1);
}

void tst_batchwin::errorNoticeOnlyForFailures()
{
    // The ticks are driven by hand here.
    BatchWin::setTickIntervalForTesting(3600000);
    const Channel ch = channel(true);
    const QString first = apk(QStringLiteral("first.apk"), ch, 1, 601);
    const QString second = apk(QStringLiteral("second.apk"), ch, 2, 602);
    const QString failing = apk(QStringLiteral("failing.apk"), ch, 3, 603);
    auto page = openPage();
    BatchWin::setTickIntervalForTesting(40);

    choose(*page, {first});
    page->on_batchtimer_expires();
    QVERIFY(waitSettled(*page, 1));
    // Ticks that find nothing to take count towards the next error box.
    for (int i = 0; i < 70; ++i)
        page->on_batchtimer_expires();

    // A success after as many ticks shows nothing.
    choose(*page, {second});
    {
        // An unexpected box is closed and counted, so it shows up as a wrong count instead of
        // blocking the test.
        ModalAnswerer none;
        none.close();
        page->on_batchtimer_expires();
        QVERIFY(waitSettled(*page, 2));
        QCOMPARE(page->model()->record(1).state, BatchState::Done);
        QCOMPARE(none.toldCount(), 0);
    }

    // A failed request is shown, once for many ticks; the row waits.
    QVERIFY(m_service->setFault(QStringLiteral("mvtool.php:batchmeta"), QJsonObject {{"status", 502}}));
    choose(*page, {failing});
    ModalAnswerer shown(QMessageBox::Ok);
    page->on_batchtimer_expires();
    QVERIFY2(shown.waitDone(), qPrintable(shown.error()));
    QCOMPARE(shown.title(), QStringLiteral("错误"));
    // Each tick's request and its answer are over when the tick returns.
    ModalAnswerer again;
    again.close();
    page->on_batchtimer_expires();
    page->on_batchtimer_expires();
    QCOMPARE(again.toldCount(), 0);
    QCOMPARE(shown.answeredCount(), 1);
    QCOMPARE(page->model()->record(2).state, BatchState::Waiting);
    QVERIFY(!page->isRequestInFlight());
    // One request each for the first and second package, then three for the failing one, whose row
    // stays Waiting and is asked for again at every tick: 1 + 1 + 3 = 5.
    QCOMPARE(actions(QStringLiteral("mvtool.php"), QStringLiteral("batchmeta")).size(), 5);
}

void tst_batchwin::detailsAndDelete()
{
    auto page = openPage();
    BatchModel* model = page->model();
    // Puts rows straight into the model, with no file behind them, so that any state and message
    // can be set. The name padded with zeros to 32 characters, the length of an MD5 in hex, gives
    // each row a digest of its own.
    const auto add = [model](const QString& name, int state, const QString& message) {
        batch_item_data r;
        r.filePath = QStringLiteral("/in/") + name;
        r.fileName = name;
        r.md5 = QString(name).leftJustified(32, QLatin1Char('0'));
        r.state = state;
        r.message = message;
        model->appendRecord(r);
    };
    // The lengths lie on either side of the change in box size: 60 characters open the box of 770
    // x 420, while 50 still get the one of 500 x 300.
    add(QStringLiteral("long.apk"), BatchState::Failed, QString(60, QLatin1Char('x')));
    add(QStringLiteral("short.apk"), BatchState::Failed, QString(50, QLatin1Char('y')));
    add(QStringLiteral("done.apk"), BatchState::Done, QString());
    add(QStringLiteral("<b>bold</b>.apk"), BatchState::Waiting, QString());

    // Calls the page's slot directly, so no mouse position is involved. A failed QVERIFY2 returns
    // only from this lambda; the test is marked as failed but carries on after the call.
    const auto click = [&](int row, int column, ModalAnswerer& answer) {
        page->on_table_click(model->index(row, column));
        QVERIFY2(answer.waitDone(), qPrintable(answer.error()));
    };
    {
        ModalAnswerer answer(QMessageBox::Ok, [](QWidget* d) { QCOMPARE(d->minimumSize(), QSize(770, 420)); });
        click(0, BatchModel::Details, answer);
        QCOMPARE(answer.title(), QStringLiteral("错误"));
    }
    {
        ModalAnswerer answer(QMessageBox::Ok, [](QWidget* d) { QCOMPARE(d->minimumSize(), QSize(500, 300)); });
        click(1, BatchModel::Details, answer);
    }
    {
        ModalAnswerer answer(QMessageBox::Ok);
        click(2, BatchModel::Details, answer);
        // Row 2 is Done and has no failure to show, so the details column answers with a hint.
        QCOMPARE(answer.text(), QStringLiteral("失败状态下查看"));
    }
    {
        // The file name is shown as it is, inside the page's own markup.
        ModalAnswerer answer(QMessageBox::Cancel, [](QWidget* d) { grabs::grabToPng(d, QStringLiteral("batchwin_delete")); });
        click(3, BatchModel::Delete, answer);
        QVERIFY2(answer.text().contains(QStringLiteral("确认删除&lt;b&gt;bold&lt;/b&gt;.apk?")), qPrintable(answer.text()));
        QVERIFY(answer.text().contains(QStringLiteral("正在上传中的任务会继续完成!")));
        QCOMPARE(model->rowCount(), 4);
    }
    {
        ModalAnswerer answer(QMessageBox::Ok);
        // Row 1 goes and the rows below move up: done.apk, until now row 2, is found at row 1.
        // This also shows that the clicked row was taken and not a neighbour.
        click(1, BatchModel::Delete, answer);
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(model->record(1).fileName, QStringLiteral("done.apk"));
    }
}

// Uploads from different pages share one runner. While another page's start is pending, the row
// has to stay Waiting through several ticks and then go up without having failed.
void tst_batchwin::otherPagesStartKeepsThePieceRowWaiting()
{
    const QString path = apk(QStringLiteral("waits.apk"), channel(false), 1, 611);
    BatchWin::setTickIntervalForTesting(3600000);
    auto page = openPage();
    BatchWin::setTickIntervalForTesting(40);
    choose(*page, {path});
    QList<int> states;
    // Records every state the row passes through. A short spell of Uploading or Failed that fell
    // back to Waiting would be missed by looking at the row only at the end.
    connect(page->model(), &QAbstractItemModel::dataChanged, this, [&](const QModelIndex& index) {
        if (index.column() == BatchModel::State)
            states.append(page->model()->record(index.row()).state);
    });

    // Another page has started an upload that its runner has not taken yet.
    UploadPageStub other(QStringLiteral("80001"));
    QVERIFY(other.startHeld(m_work->filePath(QStringLiteral("other.bin")), g_urlUploadFile, "80001"));

    // The row is not uploaded meanwhile, and nothing fails.
    ModalAnswerer none;
    int ticks = 0;
    connect(page->batchTimer(), &QTimer::timeout, this, [&ticks] { ++ticks; });
    // Setting the interval of a running timer restarts it, so the ticks begin only now, after the
    // other page's start is in place.
    page->batchTimer()->setInterval(40);
    // Five ticks give the page repeated chances to take the row wrongly. The wait for the request
    // to end makes sure the last tick's answer has been dealt with before the state is read.
    QTRY_VERIFY(ticks >= 5 && !page->isRequestInFlight());
    QCOMPARE(page->model()->record(0).state, BatchState::Waiting);
    QVERIFY(!states.contains(BatchState::Uploading));
    QVERIFY(!states.contains(BatchState::Failed));

    // The other page's file goes up as its own; then the row's.
    QVERIFY(other.finishHeld(*m_service));
    QVERIFY(waitSettled(*page, 1));
    QCOMPARE(page->model()->record(0).state, BatchState::Done);
    // The answerer has been in place since before the first tick, so this covers both the waiting
    // and the upload that followed.
    QCOMPARE(none.toldCount(), 0);
}

// The class with Q_OBJECT is declared in this source file and not in a header, so the moc file has
// to be included after it; without that its meta-object would be undefined at link time.
QTEST_MAIN(tst_batchwin)
#include "tst_batchwin.moc"
