// The file-check coordinator's checks when the account's secid is empty or
// was never loaded: no package matches an empty one, and an unknown one
// blames no file, on real packages through the stand-in tools.

#include "FileCheckRig.h"

// Runs packages through the coordinator's checks in two account states, a secid that is loaded but
// empty and one that is unknown, and compares the answers collected by the rig. Each test sets the
// account state first, then builds its Rig, sends the check and waits for settle() before it reads
// the answers. The packages are set up once for the class, while cleanup() runs after every test
// row, so a row has to set its own account state.
class tst_filecheck_accountsecid : public QObject, protected FileCheckFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpPackages(); }
    void cleanup() { tearDownCase(); }

    void packagesWithoutIdsNeverMatchAnEmptyAccountSecid();
    void unknownAccountSecidBlamesNoFile_data();
    void unknownAccountSecidBlamesNoFile();
};

// A plain comparison would find the package's missing secid equal to the account's empty one and
// pass the file. Both checks must refuse it instead: inspection with a message, hardening with a
// final 1 where a match gives 0.
void tst_filecheck_accountsecid::packagesWithoutIdsNeverMatchAnEmptyAccountSecid()
{
    // The account's data loaded, and its secid is empty.
    setLoginValue(QStringLiteral("secid"), QString());
    Rig rig;
    const QString file = path("nosecid.apk");
    rig.send([file](LogicalProcessThread* c) {
        c->startCheckFileSlot({file}, kChid);
        c->fastenStartCheckFileSlot(file, kChid);
    });
    QVERIFY(rig.settle());
    // Two checks are started together, so the answers are compared without regard to their order.
    QCOMPARE(sorted(rig.answers), sorted({"updateQMessageBoxSig 文件 " + file + " movane_secid不匹配,请确认后上传",
                                          "fastenCheckMd5Sig " + file + " 1"}));
}

void tst_filecheck_accountsecid::unknownAccountSecidBlamesNoFile_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("file");
    // The whole list of answers for the row; expand() fills in %1 before the comparison.
    QTest::addColumn<QStringList>("expected");

    const QString unknown = QStringLiteral(
        "updateQMessageBoxSig 账号数据未能加载，无法核对文件 %1 的movane_secid，请打开“管理首页”重新加载后再试");
    QTest::newRow("inspection") << "start" << "good.apk" << QStringList {unknown};
    QTest::newRow("iOS") << "ios" << "good.ipa" << QStringList {unknown};
    QTest::newRow("iOS, SDK flag") << "ios nosdk" << "good.ipa" << QStringList {unknown};
    QTest::newRow("hardening") << "fasten" << "good.apk" << QStringList {unknown};
    QTest::newRow("new channel") << "add" << "good.apk" << QStringList {unknown};
    // The batch check reports under the bare file name and ends its line with a newline, so this
    // text has no %1.
    QTest::newRow("batch") << "batchwin" << "good.apk"
                           << QStringList {"updateQMessageBoxSig good.apk:\n"
                                           "账号数据未能加载，无法核对movane_secid，请打开“管理首页”重新加载后再试\n"};
    // What the file gets wrong before the secid is still its own fault.
    QTest::newRow("inspection, wrong channel")
        << "start" << "wrongchid.apk" << QStringList {"updateQMessageBoxSig 文件 %1 渠道号不匹配,请确认后上传"};
    QTest::newRow("iOS, wrong app id") << "ios" << "wrongappid.ipa"
                                       << QStringList {"updateQMessageBoxSig 文件 %1 渠道号(MainChid)不匹配,请确认后上传"};
    // This check answers with a flag: the wrong app id alone settles it as 1, and the unknown
    // secid is not mentioned.
    QTest::newRow("iOS, SDK flag, wrong app id") << "ios nosdk" << "wrongappid.ipa"
                                                 << QStringList {"updateNosdkSig %1 1"};
    QTest::newRow("hardening, wrong channel") << "fasten" << "wrongchid.apk" << QStringList {"fastenCheckMd5Sig %1 1"};
    QTest::newRow("new channel, unsigned") << "add" << "unsigned.apk"
                                           << QStringList {"updateQMessageBoxSig 未设置签名信息!"};
    // The version upload check compares no secid.
    QTest::newRow("version upload") << "add nosdk" << "good.apk" << QStringList {"fastenCheckMd5Sig %1 0"};
}

void tst_filecheck_accountsecid::unknownAccountSecidBlamesNoFile()
{
    QFETCH(QString, slot);
    QFETCH(QString, file);
    QFETCH(QStringList, expected);
    forgetAccountSecid();
    Rig rig;
    sendTo(rig, slot, path(file));
    QVERIFY(rig.settle());
    // Comparing the full list also catches a second answer, such as a secid complaint after the
    // channel's.
    QCOMPARE(rig.answers, expand(expected, file));
}

QTEST_GUILESS_MAIN(tst_filecheck_accountsecid)
#include "tst_filecheck_accountsecid.moc"
