#include "support/DevService.h"
#include "support/Patience.h"
#include "support/TempWorkDir.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The real console binary gets as far as the login dialog: the dialog names
// its remembered-user file in the day's log, and nothing ends the start-up
// before it. On its way the start-up readies the application: Qt's own texts
// in Chinese, the forms' font, the style sheet and the service's addresses.
class tst_loginstart : public QObject
{
    Q_OBJECT

private slots:
    void startUpShowsTheLoginDialog();
};

void tst_loginstart::startUpShowsTheLoginDialog()
{
    // The self-update asks the service first; with nothing new it goes on.
    DevService service;
    QVERIFY2(service.isRunning(), qPrintable(service.errorString()));
    TempWorkDir dir;
    service.writeConsoleIni(dir.path());
    QVERIFY(dir.writeFile("data/qss/white.css", "QWidget { color: #333333; }"));
    QTemporaryDir config;
    QProcess console;
    console.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", config.path());
    console.setProcessEnvironment(env);
    console.start(testpaths::binDir() + "/movane-console", QStringList());
    QVERIFY2(console.waitForStarted(20000), qPrintable(console.errorString()));

    const QString logDir = dir.filePath("SystemLog/network_log");
    auto logText = [&logDir] {
        QByteArray text;
        for (const QString& name : QDir(logDir).entryList({"*_log.txt"}, QDir::Files)) {
            QFile file(logDir + "/" + name);
            if (file.open(QIODevice::ReadOnly))
                text += file.readAll();
        }
        return text;
    };
    QTRY_VERIFY_WITH_TIMEOUT(logText().contains("_mv_pc.dat"), 30000);
    // Waiting for the user, not ended.
    QCOMPARE(console.state(), QProcess::Running);
    console.kill();
    console.waitForFinished(10000);
    QVERIFY(logText().contains(QString(dir.path() + "/data/users/").toUtf8()));
    const QString readied = QStringLiteral("start-up: Qt texts zh_CN, font 微软雅黑 as microsoft yahei/wenquanyi micro hei/"
                                           "noto sans cjk sc/pingfang sc, style sheet data/qss/white.css, service %1")
                                .arg(service.baseUrl());
    QVERIFY2(logText().contains(readied.toUtf8()), logText().constData());
    // The self-update asked the service named in data/console.ini.
    QVERIFY(!service.journal("mvtool.php").isEmpty());
}

QTEST_GUILESS_MAIN(tst_loginstart)
#include "tst_loginstart.moc"
