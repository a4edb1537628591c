// The release of an uploaded version: a reported conflict ("180") that the
// operator cancels, the conflicts the service finds among the channel's
// releases, the outcomes (taken, refused, not reached), and a notification
// without its text, which is never sent.

#include "UpdateVerRig.h"

// Drives the save button of an upload dialog against the rig's service and checks both what the
// operator sees and what was sent. Each case starts from the sign-in in init(), opens a dialog,
// uploads m_apk and clicks pushButton_save; a ModalAnswerer set up before the click answers the
// boxes that come up. The reply to the release request is either forged with setFault or left to
// the service. Cases that count releases clear the journal after the upload, so the count starts
// at the first save.
class tst_updaterelease : public QObject, public UpdateVerRig
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The release is what counts here, not the pieces: a package of one piece.
        QVERIFY(setUp(256 * 1024));
    }
    void init() { QVERIFY(signIn()); }
    // Qt Test runs this after every data row, failed ones included, so a forged reply that a row
    // left unused cannot answer the next row's request.
    void cleanup() { clearFaults(); }
    void cleanupTestCase() { tearDown(); }

    void cancelledConflictSendsNothing_data();
    void cancelledConflictSendsNothing();
    void serviceFindsConflicts_data();
    void serviceFindsConflicts();
    void releaseOutcomes_data();
    void releaseOutcomes();
    void emptyNotificationIsRefused();
};

void tst_updaterelease::cancelledConflictSendsNothing_data()
{
    // Each row is the "data" object of the forged conflict. The last one has a samevercode that is
    // neither 0 nor 1, so cancelling is also checked for a kind without a dialog of its own.
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("update_del") << QByteArray(R"({"samevercode":1,"delflag":"1"})");
    QTest::newRow("update_up") << QByteArray(R"({"samevercode":1})");
    QTest::newRow("update_lack") << QByteArray(R"({"samevercode":0,"signmatch":0})");
    QTest::newRow("unknown kind") << QByteArray(R"({"samevercode":5})");
}

void tst_updaterelease::cancelledConflictSendsNothing()
{
    QFETCH(QByteArray, data);
    auto upload = openDialog();
    QVERIFY(uploadApk(*upload, m_apk));
    m_service->clearJournal();
    QJsonObject conflict {{"code", "180"}, {"msg", "版本冲突"}, {"data", QJsonDocument::fromJson(data).object()}};
    // One forged reply is enough: the first save uses it up. A release wrongly sent after the
    // cancel would go to the service and raise the count below from 1 to 2.
    setFault(QStringLiteral("mvota.php:updatechannel"), {{"reply", conflict}, {"times", 1}});

    // The answerer has to exist before the click, because click() returns only after the boxes it
    // opened have been answered.
    ModalAnswerer answer;
    answer.press(QMessageBox::Cancel);
    child<QPushButton>(*upload, "pushButton_save")->click();
    QVERIFY2(answer.waitDone(20000), qPrintable(answer.error()));
    // The save and whatever its answer sends are over when the click returns.
    QCOMPARE(releases(*m_service).size(), 1);
    QVERIFY(!upload->isVisible());
}

void tst_updaterelease::serviceFindsConflicts_data()
{
    // The first five columns describe an earlier release put straight into the service's table;
    // the last two say what the operator must then see. Code 7 collides with the uploaded package,
    // while 6 is an older version, so that row differs by signer and library only. libs and perms
    // are JSON arrays kept as text.
    QTest::addColumn<int>("vercode");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("libs");
    QTest::addColumn<QString>("perms");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QStringList>("texts"); // label texts the dialog must show

    QTest::newRow("same code") << 7 << "" << "[]" << "[]" << 0 << "update_up" << QStringList {};
    QTest::newRow("same code, deleted") << 7 << "" << "[]" << "[]" << 1 << "update_del" << QStringList {};
    QTest::newRow("other signer, lost library")
        << 6 << "0123" << R"(["libgame.so"])" << "[]" << 0 << "update_lack"
        << QStringList {"与上一版本相比签名不同, 可能无法升级", "libgame.so"};
}

void tst_updaterelease::serviceFindsConflicts()
{
    QFETCH(int, vercode);
    QFETCH(QString, signature);
    QFETCH(QString, libs);
    QFETCH(QString, perms);
    QFETCH(int, deleted);
    QFETCH(QString, dialog);
    QFETCH(QStringList, texts);

    auto upload = openDialog();
    QVERIFY(uploadApk(*upload, m_apk));
    // The earlier release's package is no upload of the run (file ids start at
    // 1): the check below counts the releases of this case's upload alone.
    m_service->sql(QStringLiteral("INSERT INTO releases (account_id, chid, subchid, apk_fileid, vercode, signature, "
                                  "libs, perms, deleted) VALUES (?, ?, ?, 0, ?, ?, ?, ?, ?)"),
                   {QString::number(kMainChid), QString::number(kMainChid), m_subChid, QString::number(vercode),
                    signature, libs, perms, QString::number(deleted)});
    // The seeded row never went through a request, so from here the journal gains only what the
    // save button sends.
    m_service->clearJournal();

    ModalAnswerer answer;
    QString opened;
    QString shownTexts;
    // The dialog is read while it is still open. pressLater is called before the texts are
    // collected, so the press must not happen until this callback has returned.
    answer.leave([&](QWidget* shown) {
        opened = shown->objectName();
        pressLater(shown, QStringLiteral("确定"));
        for (QLabel* label : shown->findChildren<QLabel*>())
            shownTexts += label->text() + QLatin1Char('\n');
        // Lost libraries may be listed in a table instead of a label, so the first two columns are
        // collected too. item() returns null for a cell that was never filled, hence the check.
        if (auto* table = shown->findChild<QTableWidget*>()) {
            for (int row = 0; row < table->rowCount(); ++row)
                for (int column = 0; column < 2; ++column)
                    if (table->item(row, column))
                        shownTexts += table->item(row, column)->text() + QLatin1Char('\n');
        }
    });
    // This answers the second box, the outcome of the confirmed release; answer.text() below is
    // compared with that box, not with the conflict dialog.
    answer.press(QMessageBox::Ok);
    child<QPushButton>(*upload, "pushButton_save")->click();
    QVERIFY2(answer.waitDone(20000), qPrintable(answer.error()));
    QCOMPARE(opened, dialog);
    for (const QString& text : texts)
        QVERIFY2(shownTexts.contains(text), qPrintable(shownTexts));
    QCOMPARE(answer.text(), QStringLiteral("更新完成"));
    // Two requests: the save that met the conflict and the confirmed repeat. The query after it
    // expects one row for this file id, so the refused first request must have stored nothing.
    QCOMPARE(releases(*m_service).size(), 2);
    // Confirmed: the new package is the channel's version now.
    QCOMPARE(m_service->sql(QStringLiteral("SELECT id FROM releases WHERE apk_fileid = ?"), {upload->apkFileId()}).size(),
             1);
}

void tst_updaterelease::releaseOutcomes_data()
{
    // An empty "shown" means that the text of the box is not checked. "width" is the minimum width
    // of the box, and "closed" tells whether the upload dialog is gone afterwards.
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("closed");

    QTest::newRow("code as the number 0") << QJsonObject {{"reply", QJsonObject {{"code", 0}, {"msg", "ok"}}}}
                                          << " 版本更新完成" << "提示" << 500 << true;
    // A text of 51 characters must give the wide box of 770, while the five characters of the next
    // row stay at 500. Both refusals close the dialog, unlike the transport failure.
    const QString longText = QString(51, QChar(0x4e2d));
    QTest::newRow("refusal, long text") << QJsonObject {{"reply", QJsonObject {{"code", "7"}, {"msg", longText}}}}
                                        << longText << "错误" << 770 << true;
    QTest::newRow("refusal, short text") << QJsonObject {{"reply", QJsonObject {{"code", "7"}, {"msg", "渠道已下线"}}}}
                                         << "渠道已下线" << "错误" << 500 << true;
    // Nothing was released: the dialog stays, and "确定" may be pressed again.
    QTest::newRow("transport failure") << QJsonObject {{"status", 502}} << "" << "错误" << 500 << false;
}

void tst_updaterelease::releaseOutcomes()
{
    QFETCH(QJsonObject, fault);
    QFETCH(QString, shown);
    QFETCH(QString, title);
    QFETCH(int, width);
    QFETCH(bool, closed);

    auto upload = openDialog();
    QVERIFY(uploadApk(*upload, m_apk));
    // Only the first click meets the fault, so the retry at the end of the test reaches the
    // service.
    fault.insert(QStringLiteral("times"), 1);
    setFault(QStringLiteral("mvota.php:updatechannel"), fault);
    int shownWidth = 0;
    // The width is taken while the box is up, since the box is not available once it has been
    // answered. shownWidth is declared first so that it outlives the lambda holding a reference to
    // it.
    ModalAnswerer answer(QMessageBox::Ok, [&](QWidget* box) { shownWidth = box->minimumWidth(); });
    auto* save = child<QPushButton>(*upload, "pushButton_save");
    save->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.title(), title);
    if (!shown.isEmpty())
        QCOMPARE(answer.text(), shown);
    QCOMPARE(shownWidth, width);
    QCOMPARE(upload->isVisible(), !closed);
    // Only the 502 row gets here: the error box has been answered, the button must be usable, and
    // a second click on the same upload releases it and closes the dialog.
    if (!closed) {
        QVERIFY(save->isEnabled());
        ModalAnswerer again(QMessageBox::Ok);
        save->click();
        QCOMPARE(again.text(), QStringLiteral(" 版本更新完成"));
        QVERIFY(!upload->isVisible());
    }
}

// Saves twice in one dialog: first with a title but no content, which is stopped before any
// request, then with both filled in.
void tst_updaterelease::emptyNotificationIsRefused()
{
    auto upload = openDialog();
    QVERIFY(uploadApk(*upload, m_apk));
    child<QComboBox>(*upload, "comboBox_up_cue")->setCurrentIndex(1);
    child<QLineEdit>(*upload, "lineEdit_title")->setText(QStringLiteral("新版本"));
    m_service->clearJournal();
    {
        // The inner scope ends this answerer before the next one is created for the second click.
        ModalAnswerer answer(QMessageBox::Ok);
        child<QPushButton>(*upload, "pushButton_save")->click();
        QVERIFY2(answer.done(), qPrintable(answer.error()));
        QCOMPARE(answer.text(), QStringLiteral("提示语不能为空"));
    }
    QVERIFY(releases(*m_service).isEmpty());
    QVERIFY(upload->isVisible());
    child<QLineEdit>(*upload, "lineEdit_content")->setText(QStringLiteral("更新了新关卡"));
    ModalAnswerer answer(QMessageBox::Ok);
    child<QPushButton>(*upload, "pushButton_save")->click();
    QCOMPARE(answer.text(), QStringLiteral(" 版本更新完成"));
    const QList<QJsonObject> sent = releases(*m_service);
    // The journal was not cleared between the clicks, so a count of 1 covers both and shows that
    // only the complete notification was sent.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(mapValue(sent.first(), "ntfyti"), QStringLiteral("新版本"));
    QCOMPARE(mapValue(sent.first(), "ntfymsg"), QStringLiteral("更新了新关卡"));
}

// The class is declared in a .cpp file, so the moc output has to be included after it for Q_OBJECT
// to link.
QTEST_MAIN(tst_updaterelease)
#include "tst_updaterelease.moc"
