// The release of an uploaded version when the service reports a conflict
// ("180") and the operator confirms it: the dialog each kind of conflict
// opens, and what the confirmation sends again.

#include "UpdateVerRig.h"

// Forges one conflict reply per row, confirms the dialog it opens, and compares the two release
// requests that result. The first save uses up the forged reply, so the repeat sent after "确定" is
// answered by the service and ends in the outcome box. The journal is cleared after the upload and
// therefore holds just this pair when the requests are compared.
class tst_updaterelease_conflicts : public QObject, public UpdateVerRig
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The release is what counts here, not the pieces: a package of one piece.
        QVERIFY(setUp(256 * 1024));
    }
    void init() { QVERIFY(signIn()); }
    void cleanup() { clearFaults(); }
    void cleanupTestCase() { tearDown(); }

    void conflictRoutes_data();
    void conflictRoutes();
};

void tst_updaterelease_conflicts::conflictRoutes_data()
{
    // "dialog" is the object name of the expected dialog, or "confirm" for a plain box. "ownKey"
    // is the field that only the repeat carries; empty means that no field is added.
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("ownKey");

    QTest::newRow("same code, deleted") << QByteArray(R"({"samevercode":1,"delflag":"1","signmatch":1})")
                                        << "update_del" << "delup";
    QTest::newRow("same code, delete flag 0") << QByteArray(R"({"samevercode":1,"delflag":"0","signmatch":1})")
                                              << "update_up" << "insteadup";
    QTest::newRow("same code, no delete flag") << QByteArray(R"({"samevercode":1})") << "update_up" << "insteadup";
    // Flags count by value, not by JSON type: a delflag of 1 routes like "1", and in the next row
    // a samevercode of "1" routes like 1.
    QTest::newRow("delete flag as a number") << QByteArray(R"({"samevercode":1,"delflag":1})") << "update_del"
                                             << "delup";
    QTest::newRow("same code as text") << QByteArray(R"({"samevercode":"1","delflag":"0"})") << "update_up"
                                       << "insteadup";
    QTest::newRow("new code, signature differs")
        << QByteArray(R"({"samevercode":0,"signmatch":0,"libdiff":["libgame.so"],"newperm":["android.permission.CAMERA"]})")
        << "update_lack" << "";
    // A missing samevercode is handled like 0 and opens update_lack; only another value, such as
    // the 2 below, falls through to the plain box.
    QTest::newRow("nothing said") << QByteArray(R"({})") << "update_lack" << "";
    QTest::newRow("unknown kind") << QByteArray(R"({"samevercode":2})") << "confirm" << "";
}

void tst_updaterelease_conflicts::conflictRoutes()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, dialog);
    QFETCH(QString, ownKey);

    auto upload = openDialog();
    QVERIFY(uploadApk(*upload, m_apk));
    m_service->clearJournal();
    QJsonObject conflict {{"code", "180"}, {"msg", "版本冲突"}, {"data", QJsonDocument::fromJson(data).object()}};
    setFault(QStringLiteral("mvota.php:updatechannel"), {{"reply", conflict}, {"times", 1}});

    ModalAnswerer answer;
    QString opened;
    // The plain box is not identified by an object name, so the test records "confirm" itself and
    // requires at least two buttons, which tells a question from a mere notice.
    if (dialog == QLatin1String("confirm")) {
        answer.leave([&](QWidget* box) {
            opened = QStringLiteral("confirm");
            QVERIFY(box->findChildren<QPushButton*>().size() >= 2);
            pressLater(box, QStringLiteral("确定"));
        });
    } else {
        answer.leave([&](QWidget* shown) {
            opened = shown->objectName();
            grabs::grabToPng(shown, QStringLiteral("conflict_") + opened);
            pressLater(shown, QStringLiteral("确定"));
        });
    }
    answer.press(QMessageBox::Ok); // the outcome of the repeat
    child<QPushButton>(*upload, "pushButton_save")->click();
    QVERIFY2(answer.waitDone(20000), qPrintable(answer.error()));
    QCOMPARE(opened, dialog);
    // Only the common part is compared, because the success text can come with or without the
    // leading " 版本".
    QVERIFY(answer.text().contains(QStringLiteral("更新完成")));
    QVERIFY(!upload->isVisible());

    const QList<QJsonObject> sent = releases(*m_service);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(mapValue(sent.at(0), "checked"), QStringLiteral("0"));
    QCOMPARE(mapValue(sent.at(1), "checked"), QStringLiteral("1"));
    // The repeat must have exactly the first request's fields plus ownKey. For update_del that is
    // the same list with "delup" added, its value "0". QStringList compares in order, so the list
    // is sorted again after the addition to match keysOf.
    QStringList expected = keysOf(sent.at(0));
    if (!ownKey.isEmpty()) {
        expected << ownKey;
        expected.sort();
        QCOMPARE(mapValue(sent.at(1), ownKey.toLatin1().constData()), QStringLiteral("0"));
    }
    QCOMPARE(keysOf(sent.at(1)), expected);
    // The confirmation releases the file already uploaded, under the same id.
    QCOMPARE(mapValue(sent.at(1), "apkfileid"), upload->apkFileId());
}

QTEST_MAIN(tst_updaterelease_conflicts)
#include "tst_updaterelease_conflicts.moc"
