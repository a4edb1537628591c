// The file-check coordinator's one-thread checks of the pages (iOS, hardening,
// batch update, new channel and version upload), on real packages through the
// stand-in tools.

#include "FileCheckRig.h"

// Feeds the coordinator's four page checks one fixture package per data row and compares the
// complete list of answers it sends back. A test method builds a new Rig, hands the slot call over
// with send(), waits in settle() and then reads the answers, and in two tests the JSON objects
// that came with them. Comparing whole lists means that a missing, extra or misplaced answer fails
// just as a wrong text does. The packages are set up once and shared by all rows, so a test may
// read them but must not change them.
class tst_filecheck_pages : public QObject, protected FileCheckFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpPackages(); }
    void cleanup() { tearDownCase(); }

    void iosStartCheckFileSlot_data();
    void iosStartCheckFileSlot();
    void fastenStartCheckFileSlot_data();
    void fastenStartCheckFileSlot();
    void batchwinStartCheckFileSlot();
    void addStartCheckFileSlot_data();
    void addStartCheckFileSlot();
};

// A checkFlag of false stands for the "nosdk" rows, where a mismatch is reported instead of
// refused. wrongappid.ipa, for instance, gives the mismatch message with true, but "updateNosdkSig
// %1 1" with false; the last figure is 0 when the ids match.
void tst_filecheck_pages::iosStartCheckFileSlot_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("chid");
    QTest::addColumn<bool>("checkFlag");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("ids match") << "good.ipa" << kChid << true << QStringList {"checkMd5Sig %1"};
    // The package holds its app id as the number 1234 (see the end of the test method), so "01234"
    // has to match by decimal value. Comparing texts would refuse it, and reading it as octal
    // would give 668.
    QTest::newRow("channel id with a leading zero") << "good.ipa" << "01234" << true << QStringList {"checkMd5Sig %1"};
    QTest::newRow("binary plist") << "binary.ipa" << kChid << true << QStringList {"checkMd5Sig %1"};
    QTest::newRow("wrong app id") << "wrongappid.ipa" << kChid << true
                                  << QStringList {"updateQMessageBoxSig 文件 %1 渠道号(MainChid)不匹配,请确认后上传"};
    // An absent app id counts as a mismatch and shares the text of the wrong one, unlike the
    // version and bundle id below, which have "empty" messages of their own.
    QTest::newRow("no app id") << "noappid.ipa" << kChid << true
                               << QStringList {"updateQMessageBoxSig 文件 %1 渠道号(MainChid)不匹配,请确认后上传"};
    QTest::newRow("no service version code")
        << "novercode.ipa" << kChid << true
        << QStringList {"updateQMessageBoxSig 文件 %1 MOVANE_VERCODE为空,请确认后上传"};
    QTest::newRow("empty version") << "noversion.ipa" << kChid << true
                                   << QStringList {"updateQMessageBoxSig 文件 %1 版本号为空,请确认后上传"};
    QTest::newRow("empty bundle id") << "nobundleid.ipa" << kChid << true
                                     << QStringList {"updateQMessageBoxSig 文件 %1 包名为空,请确认后上传"};
    QTest::newRow("wrong secid") << "wrongsecid.ipa" << kChid << true
                                 << QStringList {"updateQMessageBoxSig 文件 %1movane_secid不匹配,请确认后上传"};
    // The probe answers that it cannot read it (and exits 1): the check fails in its words.
    QTest::newRow("no app inside")
        << "notipa.ipa" << kChid << true
        << QStringList {"updateQMessageBoxSig 文件 %1 检测失败：no Payload/*.app/Info.plist in %1"};
    // Without the flag, mismatched ids are let through with a mark, but a package the probe cannot
    // read is still refused: nothing is known about its SDK, so it must not come back as
    // updateNosdkSig.
    QTest::newRow("nosdk: no app inside")
        << "notipa.ipa" << kChid << false
        << QStringList {"updateQMessageBoxSig 文件 %1 检测失败：no Payload/*.app/Info.plist in %1"};
    QTest::newRow("damaged") << "truncated.ipa" << kChid << true
                             << QStringList {"updateQMessageBoxSig 文件 %1 损坏，请检查文件后再上传"};

    QTest::newRow("nosdk: ids match") << "good.ipa" << "01234" << false << QStringList {"updateNosdkSig %1 0"};
    QTest::newRow("nosdk: wrong app id") << "wrongappid.ipa" << kChid << false << QStringList {"updateNosdkSig %1 1"};
    QTest::newRow("nosdk: wrong secid") << "wrongsecid.ipa" << kChid << false << QStringList {"updateNosdkSig %1 1"};
    QTest::newRow("nosdk: damaged") << "truncated.ipa" << kChid << false
                                    << QStringList {"updateQMessageBoxSig 文件 %1 损坏，请检查文件后再上传"};
}

void tst_filecheck_pages::iosStartCheckFileSlot()
{
    QFETCH(QString, file);
    QFETCH(QString, chid);
    QFETCH(bool, checkFlag);
    QFETCH(QStringList, expected);
    Rig rig;
    const QString full = path(file);
    // The lambda runs on the coordinator's thread, so it takes copies. If settle() fails, the
    // method returns and full is destroyed before the rig, and a reference to it could then
    // dangle.
    rig.send([full, chid, checkFlag](LogicalProcessThread* c) { c->iosStartCheckFileSlot({full}, chid, checkFlag); });
    QVERIFY(rig.settle());
    QCOMPARE(rig.answers, expand(expected, file));
    // The list comparison above has already returned from the method if there was no answer, so
    // first() has an element here. QJsonValue(1234) is a number, so an id delivered as the string
    // "1234" would fail.
    if (rig.answers.first().startsWith("checkMd5Sig"))
        QCOMPARE(rig.objects.first().value("MOVANE_APPID"), QJsonValue(1234));
}

// The hardening check does not refuse a package for wrong ids. It passes it on with a final 1 in
// place of 0, and refuses with a message when the file itself is unsound.
void tst_filecheck_pages::fastenStartCheckFileSlot_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("ids match") << "good.apk" << QStringList {"fastenCheckMd5Sig %1 0"};
    QTest::newRow("wrong main channel id") << "wrongchid.apk" << QStringList {"fastenCheckMd5Sig %1 1"};
    QTest::newRow("wrong secid") << "wrongsecid.apk" << QStringList {"fastenCheckMd5Sig %1 1"};
    // The manifest of this package is still readable, so the probe alone would find nothing wrong.
    // The refusal has to come from the archive test.
    QTest::newRow("damaged") << "damaged.apk"
                             << QStringList {"updateQMessageBoxSig 文件 %1 损坏，请检查文件后再上传"};
    QTest::newRow("not a package") << "text.apk"
                                   << QStringList {"updateQMessageBoxSig 文件 %1 损坏，请检查文件后再上传"};
}

void tst_filecheck_pages::fastenStartCheckFileSlot()
{
    QFETCH(QString, file);
    QFETCH(QStringList, expected);
    Rig rig;
    const QString full = path(file);
    rig.send([full](LogicalProcessThread* c) { c->fastenStartCheckFileSlot(full, kChid); });
    QVERIFY(rig.settle());
    QCOMPARE(rig.answers, expand(expected, file));
}

void tst_filecheck_pages::batchwinStartCheckFileSlot()
{
    Rig rig;
    // One request mixes passing and failing files, and the answers are expected in this order. The
    // second file has five faults, which arrive as a single message with one line per fault, so it
    // still takes up one answer.
    const QStringList files {path("good.apk"), path("manymissing.apk"), path("upper.APK"),
                             path("main.1.com.movane.fixture.obb"), path("truncated.apk")};
    rig.send([files](LogicalProcessThread* c) { c->batchwinStartCheckFileSlot(files, kChid); });
    QVERIFY(rig.settle());

    quint32 block = kFileMd5BlockSize;
    // The same digest is expected for files 0 and 2, so the upper.APK fixture must keep the same
    // bytes as good.apk.
    const QString md5 = getFileMd5(files.at(0), block);
    // The OBB fixture's tail digest, made apart from the console (the same
    // pattern written by a script, `tail -c 65558 file | md5sum`).
    const QString obbMd5 = QStringLiteral("4b3b9d09e4f2281df9f09860ceaa2673");
    // Makes sure the two digests can be told apart. If the fixture shrank to 65558 bytes or fewer,
    // its tail would be the whole file, and a whole-file digest would pass for the tail digest
    // below.
    QVERIFY(obbMd5 != uploadedfiles::md5Of(files.at(3)));
    // Every file is answered: an upper-case suffix is a package too, and an
    // OBB file comes back with its tail digest, by which the probe names it.
    QCOMPARE(rig.answers, (QStringList {
                              "batchwinCheckMd5Sig " + files.at(0) + " " + md5,
                              "updateQMessageBoxSig manymissing.apk:\nClientChId为空\nMainChId不匹配\n错误的versioncode\n"
                              "movane_secid不匹配\nmovane_app不能为空\n",
                              "batchwinCheckMd5Sig " + files.at(2) + " " + md5,
                              "batchwinCheckMd5Sig " + files.at(3) + " " + obbMd5,
                              "updateQMessageBoxSig 文件 " + files.at(4) + " 损坏，请检查文件后再上传",
                          }));
    // Refusals bring no object, so the indexes count passing files: good.apk is 0, upper.APK is 1
    // and the OBB, fourth in the request, is 2. It has no package fields, hence the empty object.
    QVERIFY(rig.objects.at(2).isEmpty());
    // The digest travels twice, in the answer's text and in the object, and both must agree.
    QCOMPARE(rig.objects.first().value("capkmd5").toString(), md5);
    QCOMPARE(rig.objects.first().value("capkchid").toString(), kChid);
}

// With the flag set, the first group of rows expects one refusal with its reason. With it cleared,
// the answers take the hardening check's form, fastenCheckMd5Sig with 0 or 1.
void tst_filecheck_pages::addStartCheckFileSlot_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("checkFlag");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("ids match") << "good.apk" << true << QStringList {"addCheckMd5Sig %1"};
    // This text and the others without %1 do not name the file, so expand() has to leave them as
    // they are.
    QTest::newRow("wrong main channel id") << "wrongchid.apk" << true
                                           << QStringList {"updateQMessageBoxSig 渠道号(MainChid)不匹配!"};
    QTest::newRow("unsigned") << "unsigned.apk" << true << QStringList {"updateQMessageBoxSig 未设置签名信息!"};
    // One answer is expected, so the order of the checks shows: the reserved ClientChId is
    // reported ahead of the carrier libraries.
    QTest::newRow("reserved word before carrier libraries")
        << "reserved.apk" << true
        << QStringList {"updateQMessageBoxSig 此包的ClientChId为保留字mvreservedid，无法新增!"};
    QTest::newRow("carrier libraries") << "carrier.apk" << true
                                       << QStringList {"updateQMessageBoxSig 集成运营商支付的apk，只能采用完整Apk差分方式!"};
    QTest::newRow("wrong secid") << "wrongsecid.apk" << true
                                 << QStringList {"updateQMessageBoxSig movane_secid不匹配，请确认后上传!"};
    QTest::newRow("no movane_app") << "noapp.apk" << true
                                   << QStringList {"updateQMessageBoxSig movane_app不能为空,请确认后上传!"};
    QTest::newRow("damaged") << "damaged.apk" << true
                             << QStringList {"updateQMessageBoxSig 文件 %1 损坏，请检查文件后再上传"};

    QTest::newRow("nosdk: ids match") << "good.apk" << false << QStringList {"fastenCheckMd5Sig %1 0"};
    QTest::newRow("nosdk: wrong main channel id") << "wrongchid.apk" << false
                                                  << QStringList {"fastenCheckMd5Sig %1 1"};
    // The same package is refused in the flagged rows. Here the missing movane_app merely turns
    // the final figure into 1.
    QTest::newRow("nosdk: no movane_app") << "noapp.apk" << false << QStringList {"fastenCheckMd5Sig %1 1"};
    QTest::newRow("nosdk: damaged") << "damaged.apk" << false
                                    << QStringList {"updateQMessageBoxSig 文件 %1 损坏，请检查文件后再上传"};
}

void tst_filecheck_pages::addStartCheckFileSlot()
{
    QFETCH(QString, file);
    QFETCH(bool, checkFlag);
    QFETCH(QStringList, expected);
    Rig rig;
    const QString full = path(file);
    rig.send([full, checkFlag](LogicalProcessThread* c) { c->addStartCheckFileSlot(full, kChid, checkFlag); });
    QVERIFY(rig.settle());
    QCOMPARE(rig.answers, expand(expected, file));
}

// Creates a QCoreApplication without a GUI, so the tests need no display. The moc file is included
// below because the Q_OBJECT class is declared in this .cpp; without it the class's meta-object
// code would be missing at link time.
QTEST_GUILESS_MAIN(tst_filecheck_pages)
#include "tst_filecheck_pages.moc"
