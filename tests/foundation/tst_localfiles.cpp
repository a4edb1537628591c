// The console's own files shown or opened on the desktop: a path with nothing
// there is told apart from one that the desktop could not open (no file
// manager, no handler), which the user gets in one box, with the path to copy.

#include "foundation/widgets/LocalFiles.h"
#include "foundation/widgets/NotOpenedBox.h"
#include "support/ConsoleLook.h"
#include "support/ModalAnswerer.h"
#include "support/TempWorkDir.h"
#include "support/WidgetGrab.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QtTest>

class tst_localfiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyConsoleLook(); }
    void cleanup() { setLocalFilesHookForTesting({}); }

    void localFilesRefuseWhatIsNotThere();
    void whatTheDesktopCannotOpenIsGivenToCopy_data();
    void whatTheDesktopCannotOpenIsGivenToCopy();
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
    QCOMPARE(none.answeredCount(), 0);
}

void tst_localfiles::whatTheDesktopCannotOpenIsGivenToCopy_data()
{
    QTest::addColumn<QString>("what");   // "reveal" or "open"
    QTest::addColumn<QString>("target"); // below the test's folder
    QTest::addColumn<int>("kind");

    QTest::newRow("reveal a package") << "reveal" << "结果 folder/signed.apk" << int(NotOpenedKind::Reveal);
    QTest::newRow("reveal a folder") << "reveal" << "结果 folder" << int(NotOpenedKind::Folder);
    QTest::newRow("open a log") << "open" << "结果 folder/check.log" << int(NotOpenedKind::File);
    QTest::newRow("open a log folder") << "open" << "结果 folder" << int(NotOpenedKind::Folder);
}

void tst_localfiles::whatTheDesktopCannotOpenIsGivenToCopy()
{
    QFETCH(QString, what);
    QFETCH(QString, target);
    QFETCH(int, kind);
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
    QVERIFY2(answer.text().contains(notOpenedText(NotOpenedKind(kind))), qPrintable(answer.text()));
    QCOMPARE(field, QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    QCOMPARE(selected, field);
    QVERIFY(readOnly);
}

QTEST_MAIN(tst_localfiles)
#include "tst_localfiles.moc"
