// The console's own files shown or opened on the desktop: a path with nothing
// there is told apart from one that the desktop could not open (no file
// manager, no handler, an opener that failed), which the user gets in one box,
// with the path to copy.

#include "foundation/widgets/DesktopOpener.h"
#include "foundation/widgets/LocalFiles.h"
#include "support/ConsoleLook.h"
#include "support/ModalAnswerer.h"
#include "support/OpenerStandIn.h"
#include "support/Patience.h"
#include "support/TempWorkDir.h"
#include "support/WidgetGrab.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QThread>
#include <QtTest>

class tst_localfiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyConsoleLook(); }
    void cleanup()
    {
        setLocalFilesHookForTesting({});
        setOpenerVerdictWindowForTesting(0);
    }

    void localFilesRefuseWhatIsNotThere();
    void whatTheDesktopCannotOpenIsGivenToCopy_data();
    void whatTheDesktopCannotOpenIsGivenToCopy();
    void openerIsJudgedByHowItEnds_data();
    void openerIsJudgedByHowItEnds();
};

void tst_localfiles::localFilesRefuseWhatIsNotThere()
{
    TempWorkDir work;
    QStringList calls;
    setLocalFilesHookForTesting([&calls](const QString& what, const QString& path) {
        calls << what + QLatin1Char(' ') + path;
        return true;
    });
    ModalAnswerer none;
    QCOMPARE(revealInFileManager(work.path() + QStringLiteral("/none.apk")), LocalFileOutcome::Missing);
    QCOMPARE(openLocalFile(QString()), LocalFileOutcome::Missing);
    QVERIFY(calls.isEmpty());

    QFile file(work.path() + QStringLiteral("/a b.apk"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QCOMPARE(revealInFileManager(file.fileName()), LocalFileOutcome::Shown);
    QCOMPARE(openLocalFile(file.fileName()), LocalFileOutcome::Shown);
    QCOMPARE(calls, (QStringList {"reveal " + work.path() + "/a b.apk", "open " + work.path() + "/a b.apk"}));
    // Nothing missing, nothing failed: no box.
    QCOMPARE(none.toldCount(), 0);
}

void tst_localfiles::whatTheDesktopCannotOpenIsGivenToCopy_data()
{
    QTest::addColumn<QString>("what");   // "reveal" or "open"
    QTest::addColumn<QString>("target"); // below the test's folder
    QTest::addColumn<QString>("box");    // what the box says

    QTest::newRow("reveal a package") << "reveal" << "结果 folder/signed.apk"
                                      << "无法在文件管理器中显示文件，请复制下面的路径后手动打开：";
    QTest::newRow("reveal a folder") << "reveal" << "结果 folder" << "无法打开文件夹，请复制下面的路径后手动打开：";
    QTest::newRow("open a log") << "open" << "结果 folder/check.log" << "无法打开文件，请复制下面的路径后手动打开：";
    QTest::newRow("open a log folder") << "open" << "结果 folder" << "无法打开文件夹，请复制下面的路径后手动打开：";
}

void tst_localfiles::whatTheDesktopCannotOpenIsGivenToCopy()
{
    QFETCH(QString, what);
    QFETCH(QString, target);
    QFETCH(QString, box);
    TempWorkDir work;
    QVERIFY(work.writeFile("结果 folder/signed.apk", "apk"));
    QVERIFY(work.writeFile("结果 folder/check.log", "log"));
    const QString path = work.filePath(target);
    QStringList calls;
    setLocalFilesHookForTesting([&calls](const QString& asked, const QString& p) {
        calls << asked + QLatin1Char(' ') + p;
        return false;
    });

    QString field;
    QString selected;
    bool readOnly = false;
    ModalAnswerer answer(QMessageBox::Ok, [&](QWidget* box) {
        auto* line = box->findChild<QLineEdit*>(QStringLiteral("copyableText"));
        QVERIFY(line);
        field = line->text();
        selected = line->selectedText();
        readOnly = line->isReadOnly();
        box->resize(box->sizeHint().expandedTo(box->size()));
        grabs::grabToPng(box, QStringLiteral("not-opened-%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')));
    });
    const LocalFileOutcome outcome = what == QLatin1String("reveal") ? revealInFileManager(path) : openLocalFile(path);
    QCOMPARE(outcome, LocalFileOutcome::NotOpened);
    QCOMPARE(calls, QStringList {what + QLatin1Char(' ') + QFileInfo(path).absoluteFilePath()});
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.title(), QStringLiteral("提示"));
    QVERIFY2(answer.text().contains(box), qPrintable(answer.text()));
    QCOMPARE(field, QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    QCOMPARE(selected, field);
    QVERIFY(readOnly);
}

void tst_localfiles::openerIsJudgedByHowItEnds_data()
{
    QTest::addColumn<QString>("what");      // "reveal" or "open"
    QTest::addColumn<QString>("target");    // below the test's folder
    QTest::addColumn<QString>("asked");     // what the opener is given, below the test's folder
    QTest::addColumn<QByteArray>("ending"); // the opener's exit code, "crash", "unstartable" or "missing"
    QTest::addColumn<bool>("late");         // it ends after having run a good while
    QTest::addColumn<QString>("box");       // what the box says; empty: no box

    const QString file = QStringLiteral("无法打开文件，请复制下面的路径后手动打开：");
    const QString folder = QStringLiteral("无法打开文件夹，请复制下面的路径后手动打开：");
    const QString reveal = QStringLiteral("无法在文件管理器中显示文件，请复制下面的路径后手动打开：");
    const QString log = QStringLiteral("结果 folder/check.log");
    QTest::newRow("open a log, opener fails") << "open" << log << log << QByteArray("3") << false << file;
    QTest::newRow("reveal a package, opener fails")
        << "reveal" << "结果 folder/signed.apk" << "结果 folder" << QByteArray("4") << false << reveal;
    QTest::newRow("open a folder, opener crashes")
        << "open" << "结果 folder" << "结果 folder" << QByteArray("crash") << false << folder;
    QTest::newRow("open a log, opener cannot be run") << "open" << log << "" << QByteArray("unstartable") << false << file;
    QTest::newRow("open a log, no opener") << "open" << log << "" << QByteArray("missing") << false << file;
    QTest::newRow("open a log, opener succeeds") << "open" << log << log << QByteArray("0") << false << "";
    QTest::newRow("reveal a package, opener succeeds")
        << "reveal" << "结果 folder/signed.apk" << "结果 folder" << QByteArray("0") << false << "";
    // An opener that ran the log's program in the foreground ends when that program does.
    QTest::newRow("open a log, opener ends badly much later") << "open" << log << log << QByteArray("3") << true << "";
}

// The desktop's opener runs beside the page: the call returns while it still
// runs, and how it ends decides whether the user gets the box with the path.
void tst_localfiles::openerIsJudgedByHowItEnds()
{
    QFETCH(QString, what);
    QFETCH(QString, target);
    QFETCH(QString, asked);
    QFETCH(QByteArray, ending);
    QFETCH(bool, late);
    QFETCH(QString, box);
    TempWorkDir work;
    QVERIFY(work.writeFile("结果 folder/signed.apk", "apk"));
    QVERIFY(work.writeFile("结果 folder/check.log", "log"));
    QVERIFY(work.writeFile("other/second.log", "log"));
    OpenerStandIn opener;
    QVERIFY(opener.isValid());
    if (ending == "missing")
        opener.remove();
    else if (ending == "unstartable")
        opener.makeUnstartable();
    else
        opener.setEnding(ending);
    setOpenerVerdictWindowForTesting(late ? 1 : 600000);

    QStringList fields;
    ModalAnswerer answer(QMessageBox::Ok, [&fields](QWidget* dialog) {
        auto* line = dialog->findChild<QLineEdit*>(QStringLiteral("copyableText"));
        QVERIFY(line);
        fields << line->text();
    });
    const QString path = work.filePath(target);
    const auto show = [&what](const QString& p) {
        return what == QLatin1String("reveal") ? revealInFileManager(p) : openLocalFile(p);
    };
    const LocalFileOutcome outcome = show(path);
    if (ending == "missing") {
        // Told at once, within the call.
        QCOMPARE(outcome, LocalFileOutcome::NotOpened);
        QCOMPARE(answer.answeredCount(), 1);
    } else {
        QCOMPARE(outcome, LocalFileOutcome::Shown);
    }
    if (!asked.isEmpty()) {
        QVERIFY(opener.waitForStart());
        // The call is back while the opener still waits: the page was not held.
        QVERIFY(opener.isRunning());
        QCOMPARE(answer.toldCount(), 0);
        QCOMPARE(opener.argument(), work.filePath(asked));
        if (late)
            QThread::msleep(20);
        opener.release();
        QVERIFY(opener.waitForEnd());
    }
    if (!box.isEmpty()) {
        QVERIFY2(answer.waitDone(kPatienceMs), qPrintable(answer.error()));
        QCOMPARE(answer.title(), QStringLiteral("提示"));
        QVERIFY2(answer.text().contains(box), qPrintable(answer.text()));
        QCOMPARE(fields, QStringList {QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())});
        return;
    }
    // An opener that did its work tells nothing: the box that comes next is
    // the one of an opener after it that fails.
    setOpenerVerdictWindowForTesting(600000);
    opener.setEnding("3");
    const QString second = work.filePath("other/second.log");
    QCOMPARE(openLocalFile(second), LocalFileOutcome::Shown);
    QVERIFY(opener.waitForStart());
    opener.release();
    QVERIFY2(answer.waitDone(kPatienceMs), qPrintable(answer.error()));
    QCOMPARE(fields, QStringList {QDir::toNativeSeparators(second)});
    QCOMPARE(answer.answeredCount(), 1);
}

QTEST_MAIN(tst_localfiles)
#include "tst_localfiles.moc"
