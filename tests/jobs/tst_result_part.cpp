// The file of one fetch of a job's result: it waits beside the result under
// a name that ends in ".part" and takes the result's name in one step. A
// checked result that cannot take that name is kept for the user under a
// name that opens as the package it is (the result's name, the fetch's mark
// before its extension), never over another file; where even that move
// fails, it stays where it is and the note names that file.

#include "jobs/ResultPart.h"
#include "support/FileModes.h"
#include "support/TempWorkDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

class tst_result_part : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fetchTakesTheResultsName();
    void keptResultEndsInItsOwnExtension_data();
    void keptResultEndsInItsOwnExtension();
    void keptResultNeverReplacesAFile();
    void resultThatCannotMoveAtAllStaysWhereItIs();

private:
    // Writes `bytes` into the fetch's file, as its download would.
    static bool fill(const ResultPart& part, const QByteArray& bytes);
    static QByteArray read(const QString& path);

    std::unique_ptr<TempWorkDir> m_work;
};

void tst_result_part::init()
{
    m_work = std::make_unique<TempWorkDir>();
    QVERIFY(m_work->isValid());
}

void tst_result_part::cleanup()
{
    m_work.reset();
}

bool tst_result_part::fill(const ResultPart& part, const QByteArray& bytes)
{
    QFile file(part.path());
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray tst_result_part::read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file at " + path.toUtf8() + ")");
}

// The fetch's file, while it is on its way, ends in ".part"; put in place it
// replaces the earlier result and nothing is left beside it.
void tst_result_part::fetchTakesTheResultsName()
{
    const QString result = m_work->filePath("download_app.apk");
    QVERIFY(m_work->writeFile("download_app.apk", "the earlier result"));
    {
        ResultPart part(result);
        QVERIFY2(QRegularExpression('^' + QRegularExpression::escape(result) + "\\.[0-9a-f]{8}\\.part$")
                     .match(part.path())
                     .hasMatch(),
                 qPrintable(part.path()));
        QVERIFY(fill(part, "the new result"));
        QCOMPARE(part.putInPlace(), QString());
        QCOMPARE(part.keptPath(), QString());
    }
    QCOMPARE(read(result), QByteArray("the new result"));
    QCOMPARE(QDir(m_work->path()).entryList(QDir::Files), QStringList {"download_app.apk"});
}

void tst_result_part::keptResultEndsInItsOwnExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kept"); // a pattern of the kept file's name; %1 the fetch's mark

    QTest::newRow("an APK") << "download_app.apk" << "download_app\\.%1\\.apk";
    QTest::newRow("dots in the name") << "download_my.game.v1.apk" << "download_my\\.game\\.v1\\.%1\\.apk";
    QTest::newRow("an IPA") << "download_game.ipa" << "download_game\\.%1\\.ipa";
    QTest::newRow("no extension") << "download_tool" << "download_tool\\.%1";
}

// A folder stands under the result's name: the checked result is kept under
// the result's name with the fetch's mark before its extension, so that it
// opens as the package it is, and the note names that file.
void tst_result_part::keptResultEndsInItsOwnExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, kept);
    const QString result = m_work->filePath(name);
    QVERIFY(QDir().mkpath(result + "/inner"));
    QString keptPath;
    QString note;
    {
        ResultPart part(result);
        const QString mark = QRegularExpression("\\.([0-9a-f]{8})\\.part$").match(part.path()).captured(1);
        QVERIFY2(!mark.isEmpty(), qPrintable(part.path()));
        QVERIFY(fill(part, "the checked result"));
        note = part.putInPlace();
        keptPath = part.keptPath();
        QCOMPARE(keptPath, m_work->filePath(QFileInfo(keptPath).fileName()));
        QVERIFY2(QRegularExpression('^' + kept.arg(mark) + '$').match(QFileInfo(keptPath).fileName()).hasMatch(),
                 qPrintable(keptPath));
        QVERIFY2(!QFile::exists(part.path()), qPrintable(part.path() + " is left beside the kept result"));
    }
    QCOMPARE(note, QStringLiteral("文件 %1 已下载并通过校验，但无法以此名称保存：已有同名的文件夹\n\n已下载的文件保留为 %2")
                       .arg(QDir::toNativeSeparators(result), QDir::toNativeSeparators(keptPath)));
    // It stays once the fetch has gone.
    QCOMPARE(read(keptPath), QByteArray("the checked result"));
    QVERIFY(QFileInfo(result).isDir());
    QCOMPARE(QDir(m_work->path()).entryList(QDir::Files), QStringList {QFileInfo(keptPath).fileName()});
}

// A file that already has the name the result would be kept under (the
// fetch's own mark) is the user's: the result is kept under another mark.
void tst_result_part::keptResultNeverReplacesAFile()
{
    const QString result = m_work->filePath("download_app.apk");
    QVERIFY(QDir().mkpath(result));
    ResultPart part(result);
    const QString mark = QRegularExpression("\\.([0-9a-f]{8})\\.part$").match(part.path()).captured(1);
    const QString taken = QStringLiteral("download_app.%1.apk").arg(mark);
    QVERIFY(m_work->writeFile(taken, "the user's own file"));
    QVERIFY(fill(part, "the checked result"));
    const QString note = part.putInPlace();
    QCOMPARE(read(m_work->filePath(taken)), QByteArray("the user's own file"));
    const QString kept = part.keptPath();
    QVERIFY2(QRegularExpression("/download_app\\.[0-9a-f]{8}\\.apk$").match(kept).hasMatch(), qPrintable(kept));
    QVERIFY(kept != m_work->filePath(taken));
    QCOMPARE(read(kept), QByteArray("the checked result"));
    QVERIFY2(note.endsWith("已下载的文件保留为 " + QDir::toNativeSeparators(kept)), qPrintable(note));
}

// A folder that can no longer be written: the result can take neither name.
// It stays the user's under the fetch's name, which the note gives.
void tst_result_part::resultThatCannotMoveAtAllStaysWhereItIs()
{
    FileModesObeyed modes;
    QVERIFY(modes.isActive());
    const QString folder = m_work->filePath("locked");
    QVERIFY(QDir().mkpath(folder));
    const QString result = folder + "/download_app.apk";
    QString partPath;
    QString note;
    {
        ResultPart part(result);
        partPath = part.path();
        QVERIFY(fill(part, "the checked result"));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        note = part.putInPlace();
        QCOMPARE(part.keptPath(), partPath);
    }
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QCOMPARE(note, QStringLiteral("文件 %1 已下载并通过校验，但无法以此名称保存：没有写入权限\n\n已下载的文件保留为 %2")
                       .arg(QDir::toNativeSeparators(result), QDir::toNativeSeparators(partPath)));
    QCOMPARE(read(partPath), QByteArray("the checked result"));
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList {QFileInfo(partPath).fileName()});
}

QTEST_MAIN(tst_result_part)
#include "tst_result_part.moc"
