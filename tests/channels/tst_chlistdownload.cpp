// The version download clicked in the channel table, against the stand-in:
// the file under its name in the download folder, the failures (server
// error, dropped or silent connection) that leave nothing behind, the MD5
// check, a package name that tries to leave the folder, and the reveal.

#include "ChListTesting.h"

#include "channels/ChListModel.h"
#include "channels/ChListWin.h"
#include "foundation/widgets/LocalFiles.h"
#include "support/ConsoleEnd.h"
#include "support/ConsoleLook.h"
#include "support/UploadedFiles.h"

#include <QDir>
#include <QtTest>

using namespace chlisttest;

namespace {

const QString kAccount = PageFixture::account();

} // namespace

class tst_chlistdownload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void versionDownload_data();
    void versionDownload();

private:
    PageFixture m_fx;
    QStringList m_revealed;
};

void tst_chlistdownload::initTestCase()
{
    applyConsoleLook();
    QVERIFY2(m_fx.start(), qPrintable(m_fx.service().errorString()));
    setLocalFilesHookForTesting([this](const QString& what, const QString& path) {
        m_revealed.append(what + QLatin1Char(' ') + path);
        return true;
    });
}

void tst_chlistdownload::init()
{
    QVERIFY(m_fx.reset({{"plat", "a"}, {"main_chid", kAccount}}));
    m_revealed.clear();
}

void tst_chlistdownload::cleanup()
{
    ChListWin::setDownloadIdleLimitForTesting(0);
}

void tst_chlistdownload::cleanupTestCase()
{
    setLocalFilesHookForTesting({});
    m_fx.stop();
}

void tst_chlistdownload::versionDownload_data()
{
    QTest::addColumn<QString>("subchid");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("revealed");

    QTest::newRow("downloaded") << "120004" << QJsonObject {} << "" << "提示: 下载完成"
                                << "80001_120004_4.1_com.movane.xqzj.mi.apk" << true;
    QTest::newRow("server error") << "120009" << QJsonObject {{"status", 404}} << "" << "错误: 版本下载失败" << "" << false;
    QTest::newRow("connection dropped") << "120009" << QJsonObject {{"drop", true}} << "" << "错误: 版本下载失败" << ""
                                        << false;
    QTest::newRow("silent server") << "120009" << QJsonObject {{"stall_after", 100}, {"stall_ms", 4000}} << ""
                                   << "错误: 版本下载失败" << "" << false;
    QTest::newRow("not the version's file")
        << "120009" << QJsonObject {} << "UPDATE main_versions SET dmd5 = '0123456789abcdef0123456789abcdef' WHERE subchid = 120009"
        << "错误: 下载的文件与版本的MD5不一致" << "" << false;
    // The package name comes from the service: it cannot lead out of the folder.
    QTest::newRow("package name with separators")
        << "120011" << QJsonObject {} << "UPDATE channels SET pkgname = '../../outside/x' WHERE chid = 120011"
        << "提示: 下载完成" << "80001_120011_3.1_outsidex.apk" << true;
}

void tst_chlistdownload::versionDownload()
{
    QFETCH(QString, subchid);
    QFETCH(QJsonObject, fault);
    QFETCH(QString, sql);
    QFETCH(QString, box);
    QFETCH(QString, file);
    QFETCH(bool, revealed);

    if (!sql.isEmpty())
        m_fx.service().sql(sql);
    QDir(m_fx.downloads()).removeRecursively();
    ChListWin::setDownloadIdleLimitForTesting(500);
    // The SQL above changed what the table shows.
    ChListWin& page = m_fx.page(true);
    g_chListModel->clickCell(g_chListModel->index(rowOf(*g_chListModel, subchid), 15));
    const int row = rowOf(*g_chListModel, subchid, g_chListModel->cellText(rowOf(*g_chListModel, subchid), 19));
    QVERIFY(row > 0);
    const QString md5 = g_chListModel->cellText(row, 3);
    if (!fault.isEmpty())
        QVERIFY(m_fx.setFault("files:*", fault));

    {
        // The wait is told while the download runs (the page takes that box
        // down itself), then how it ended.
        Boxes shown({QMessageBox::NoButton, QMessageBox::Ok});
        m_fx.click(row, 14);
        QVERIFY2(shown.shown().size() == 2, qPrintable(shown.shown().join(" || ")));
        QCOMPARE(shown.shown().first(), QStringLiteral("提示: 正在下载中，请耐心等候"));
        QVERIFY2(shown.shown().last().startsWith(box), qPrintable(shown.shown().last()));
    }
    const QStringList left = QDir(m_fx.downloads()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left, file.isEmpty() ? QStringList() : QStringList {file});
    if (revealed) {
        const QString path = m_fx.downloads() + QLatin1Char('/') + file;
        QCOMPARE(m_revealed, QStringList {"reveal " + path});
        QCOMPARE(uploadedfiles::md5Of(path), md5);
    } else {
        QCOMPARE(m_revealed, QStringList());
    }
    // The cell shows its button again, and the next click works.
    QCOMPARE(g_chListModel->cellText(row, 14), QString());
    QVERIFY(!page.isBusy());

    if (revealed) {
        // Already there: shown again without a second download.
        m_fx.service().clearJournal();
        m_revealed.clear();
        {
            Boxes again(Boxes::ok(1));
            m_fx.click(row, 14);
            QCOMPARE(again.texts().size(), 1);
            QVERIFY(m_fx.service().journal("files").isEmpty());
            QCOMPARE(m_revealed.size(), 1);
        }

        // The box's OK opens the folder: ended without it, as by Ctrl-C, TERM or
        // a closed terminal, it opens nothing that would outlive the console.
        m_revealed.clear();
        QString ended;
        QVERIFY(endConsoleAtFirstBox([&] { m_fx.click(row, 14); }, &ended));
        QCOMPARE(ended, QStringLiteral("下载完成，请点击当前页面的确定按钮进入文件下载路径"));
        QCOMPARE(m_revealed, QStringList());
    }
}

QTEST_MAIN(tst_chlistdownload)
#include "tst_chlistdownload.moc"
