// The batch update dialog's package that does not go up, against the local
// stand-in: the checks' refusals (another main channel, no signature, the
// reserved ClientChId, carrier payment, a damaged file, a probe that fails or
// cannot read it) and the upload's failures (a refused merge, a merge answer
// without a file id or not JSON, pieces lost in transport), each telling its
// reason and leaving nothing to save.

#include "BatchUpdateFixture.h"

#include "foundation/WorkingPaths.h"
#include "support/Patience.h"

#include <QLineEdit>

using namespace batchupdate;

// Drives the batch update form through choosing a package and checks what it shows and keeps when
// that package is not accepted. One table varies the package or the probe script, so the refusal
// has to come before any upload request; the other keeps the package good and sets a fault on the
// service instead. Both end by checking the form's idle state, file id and shown path, which
// together tell whether anything is left to save. One table row expects success, as a contrast to
// the failures.
class tst_batchupdate_failures : public QObject, protected BatchUpdateFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpService(); }
    // Qt Test calls this and cleanup() around every data row, not once per test function, while
    // the service is set up once for the class.
    void init() { setUpCase(); }
    void cleanup() { tearDownCase(); }
    void cleanupTestCase() { tearDownService(); }

    void packageRefusals_data();
    void packageRefusals();
    void uploadFailures_data();
    void uploadFailures();
};

void tst_batchupdate_failures::packageRefusals_data()
{
    // The kind is matched by prefix and suffix in packageRefusals() and also names the package
    // file, so a new kind must not begin with "other-chid" or end with "unsigned" by accident.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("notice");
    QTest::newRow("another main channel") << "other-chid" << "chid不匹配!";
    QTest::newRow("not signed") << "unsigned" << "未设置签名信息!";
    QTest::newRow("reserved ClientChId") << "reserved" << "此包的ClientChId为保留字mvreservedid，无法更新!";
    QTest::newRow("carrier payment") << "carrier" << "集成运营商支付的apk，只能采用完整Apk差分方式";
    QTest::newRow("several faults: the first one only") << "other-chid-unsigned" << "chid不匹配!";
    QTest::newRow("not an archive") << "damaged" << "损坏";
    // A probe that did not read the package blames nothing in it.
    QTest::newRow("probe exits with an error") << "probe-fails" << "检测失败：检测工具出错退出（退出码 1），请稍后重试";
    QTest::newRow("probe cannot read the package") << "probe-says-unreadable"
                                                   << "检测失败：cannot read AndroidManifest.xml";
    QTest::newRow("probe exits with an error and no fact")
        << "probe-fails-empty" << "检测失败：检测工具出错退出（退出码 1），请稍后重试";
}

void tst_batchupdate_failures::packageRefusals()
{
    QFETCH(QString, kind);
    QFETCH(QString, notice);
    // Declared before any script is replaced and alive until the function returns, including the
    // early return of a failing QVERIFY.
    const HelperToolFixture::StandInsBack standInsBack(m_work->path());
    // The three probe kinds all exit with 1 and differ in what they print: nothing, an empty
    // error, or an error text. Only that last text is expected in the notice; the other two fall
    // back to the exit code.
    if (kind == QLatin1String("probe-fails"))
        QVERIFY(HelperToolFixture::installScript(m_work->path(), g_pyScriptPath, "exit 1\n"));
    if (kind == QLatin1String("probe-fails-empty"))
        QVERIFY(HelperToolFixture::installScript(m_work->path(), g_pyScriptPath, "echo '{\"error\":\"\"}'\nexit 1\n"));
    if (kind == QLatin1String("probe-says-unreadable"))
        QVERIFY(HelperToolFixture::installScript(m_work->path(), g_pyScriptPath,
                                                 "echo '{\"error\":\"cannot read AndroidManifest.xml\"}'\nexit 1\n"));
    QString path;
    if (kind == QLatin1String("damaged")) {
        path = m_work->filePath(QStringLiteral("in/broken.apk"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        // The file object ends with this block, which flushes and closes the file before the form
        // reads it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(5000, 'x'));
    } else {
        // "other-chid-unsigned" meets both the first and the second condition, so its package
        // carries two faults. The probe kinds meet none and get an unaltered package, leaving the
        // probe as the only reason to refuse.
        path = apk(kind + QStringLiteral(".apk"), 150, 0, [kind](ApkFixtureBuilder& builder) {
            if (kind.startsWith(QLatin1String("other-chid")))
                builder.setMetaData(QStringLiteral("MainChId"), QStringLiteral("80002"));
            if (kind.endsWith(QLatin1String("unsigned")))
                builder.removeSignatureFiles();
            if (kind == QLatin1String("reserved"))
                builder.setMetaData(QStringLiteral("ClientChId"), QStringLiteral("mvreservedid"));
            if (kind == QLatin1String("carrier"))
                builder.addEntry(QStringLiteral("lib/armeabi-v7a/libmegjb.so"), "elf");
        });
    }

    auto form = openForm();
    QString shown;
    choosePackage(*form, path, &shown);
    // A partial match, because the row for the damaged file gives only a fragment of the message.
    QVERIFY2(shown.contains(notice), qPrintable(shown));
    QVERIFY(form->isIdle());
    QCOMPARE(form->kit()->lineEdit2->text(), QString());
    QCOMPARE(form->fileId(), QString());
    QCOMPARE(form->kit()->pushButton2->text(), QStringLiteral("选择文件"));
    QVERIFY(form->kit()->pushButton2->isEnabled());
    QVERIFY(m_service->journal(QStringLiteral("uploadfile.php")).isEmpty());
}

void tst_batchupdate_failures::uploadFailures_data()
{
    QTest::addColumn<bool>("uploadedBefore"); // a file of the form was uploaded before this one
    QTest::addColumn<QString>("faultKey");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("notice"); // empty: the upload succeeds
    QTest::addColumn<QString>("fileId");

    QTest::newRow("merge refused after an upload") << true << "uploadfile.php:chunksMerge"
                                   << QJsonObject {{"reply", QJsonObject {{"code", "5"}, {"msg", "文件校验失败"}}}}
                                   << "文件校验失败" << "";
    QTest::newRow("merge answer without a file id")
        << false << "uploadfile.php:chunksMerge" << QJsonObject {{"reply", QJsonObject {{"code", "0"}, {"data", QJsonObject()}}}}
        << "上传完成，但服务器没有返回文件编号，请重新上传" << "";
    // "*" accepts any message text, but a box titled 错误 must still appear.
    QTest::newRow("merge answer not JSON") << false << "uploadfile.php:chunksMerge" << QJsonObject {{"malformed", "<html>"}}
                                           << "*" << "";
    QTest::newRow("pieces lost in transport") << false << "uploadfile.php:*" << QJsonObject {{"drop", true}}
                                              << "请检查网络是否断开" << "";
    QTest::newRow("merge code as the number 0")
        << true << "uploadfile.php:chunksMerge"
        << QJsonObject {{"reply", QJsonObject {{"code", 0}, {"msg", ""}, {"data", QJsonObject {{"fileid", "777"}}}}}}
        << "" << "777";
}

void tst_batchupdate_failures::uploadFailures()
{
    QFETCH(bool, uploadedBefore);
    QFETCH(QString, faultKey);
    QFETCH(QJsonObject, fault);
    QFETCH(QString, notice);
    QFETCH(QString, fileId);

    auto form = openForm();
    QString first;
    if (uploadedBefore) {
        QVERIFY(uploadOk(*form, apk(QStringLiteral("first.apk"), 150)));
        first = form->fileId();
    }

    // Set only after the first upload, which would otherwise run into the same merge fault.
    setFault(faultKey, fault);
    const QString second = apk(QStringLiteral("second.apk"), 151);
    choosePackage(*form, second);
    // The file before is not what the form shows any more.
    QCOMPARE(form->fileId(), QString());
    // Matters only for the row that succeeds: the form may still be idle before its upload begins,
    // and the idle check below would then pass too early. Rows with a notice go straight on.
    QTRY_VERIFY_WITH_TIMEOUT(!form->isIdle() || !notice.isEmpty() || !form->fileId().isEmpty(), kPatienceMs);
    ModalAnswerer answer;
    if (!notice.isEmpty())
        answer.press(QMessageBox::Ok);
    QTRY_VERIFY_WITH_TIMEOUT(form->isIdle(), 60000);
    if (!notice.isEmpty()) {
        QVERIFY2(answer.waitDone(), qPrintable(answer.error()));
        QCOMPARE(answer.title(), QStringLiteral("错误"));
        if (notice != QLatin1String("*"))
            QCOMPARE(answer.text(), notice);
    }
    // In the refused merge row this also shows that the first upload's id does not come back.
    QCOMPARE(form->fileId(), fileId);
    QCOMPARE(form->kit()->pushButton3->isEnabled(), !fileId.isEmpty());
    QCOMPARE(form->kit()->lineEdit2->text(), fileId.isEmpty() ? QString() : QDir::toNativeSeparators(second));
    QVERIFY(form->kit()->label5->isHidden());
}

// Supplies a main() of its own, so this test builds as a separate program. The moc file is
// included because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(tst_batchupdate_failures)
#include "tst_batchupdate_failures.moc"
