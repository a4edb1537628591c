// How the tests' QCOMPARE tells two texts that differ: readable (UTF-8, not
// \u escapes), in full however long, with the place where they first differ
// named and marked. The program runs itself with TEXTCOMPARE_INNER set, one
// inner function at a time, and reads what it wrote.

// No include of support/TextCompare.h: as every test program, this one gets
// it ahead of its own code, and compiles only where it does.
#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

namespace {

// Its presence in the environment, whatever its value, turns a run of this executable into an
// inner one. The outer test sets it for each child, and main() looks for it.
const char kInner[] = "TEXTCOMPARE_INNER";

// A box text of a job page, longer than QtTest keeps of a text.
QString longNote(const QString& ending)
{
    QString note = QStringLiteral("文件 download_game.apk 已下载并通过校验，但无法以此名称保存：");
    for (int i = 0; i < 12; ++i)
        note += QStringLiteral("第%1段说明，记录在制作记录中；").arg(i + 1);
    return note + ending;
}

} // namespace

// The functions the outer test runs, each alone; each comparison but the
// first fails.
class InnerFunctions : public QObject
{
    Q_OBJECT

private slots:
    // The counterpart to the failing functions: text with text, list with list, and text with a
    // plain literal have to compile and pass, the last with Chinese in the literal.
    void equalTexts()
    {
        const QString told = QStringLiteral("上传多次中断，控制台会继续重试");
        QCOMPARE(told, QStringLiteral("上传多次中断，控制台会继续重试"));
        QCOMPARE(QStringList {told}, QStringList {told});
        QCOMPARE(told, "上传多次中断，控制台会继续重试");
    }

    void textsDifferInTheMiddle()
    {
        // The variable's name is part of the result: QCOMPARE prints its arguments as written, and
        // the outer row looks for "(told)".
        const QString told = QStringLiteral("文件 a.apk 检测失败：false");
        QCOMPARE(told, QStringLiteral("文件 a.apk 检测失败：请稍后重试"));
    }

    // The two texts differ in the colon alone, half-width against full-width, which a reader can
    // easily miss; hence the code points in the message.
    void textsDifferOnlyInALookAlike()
    {
        const QString told = QStringLiteral("加固失败:请稍后重试");
        QCOMPARE(told, QStringLiteral("加固失败：请稍后重试"));
    }

    // The expected text has one line break more at its end, so the actual is a prefix of it and
    // the difference lies just past the actual's last character.
    void textsDifferOnASecondLine()
    {
        const QString told = QStringLiteral("下载失败\n\n已下载的文件保留为 download_a.apk.part");
        QCOMPARE(told, QStringLiteral("下载失败\n\n已下载的文件保留为 download_a.apk.part\n"));
    }

    void longTextsDifferAtTheEnd()
    {
        QCOMPARE(longNote(QStringLiteral("请重新选择该文件。")), longNote(QStringLiteral("修正后重新选择该文件即可。")));
    }

    void textDiffersFromALiteral()
    {
        const QString told = QStringLiteral("队列中已经存在相同MD5的文件");
        QCOMPARE(told, "队列中已包含相同的MD5");
    }

    void listsDifferInOneText()
    {
        const QStringList shown {QStringLiteral("提示: 上传成功"), QStringLiteral("错误: 因网络问题上传失败")};
        // The parentheses around the list keep the preprocessor from splitting QCOMPARE's argument
        // at the comma between the braces.
        QCOMPARE(shown, (QStringList {QStringLiteral("提示: 上传成功"), QStringLiteral("错误: 上传失败，文件可以重新选择")}));
    }

    // The shorter list is the beginning of the longer one, so no text differs and the lengths are
    // what the message has to tell.
    void listsDifferInLength()
    {
        const QStringList shown {QStringLiteral("提示: 上传成功")};
        QCOMPARE(shown, (QStringList {QStringLiteral("提示: 上传成功"), QStringLiteral("错误: 下载失败")}));
    }

    // Values that are not texts have to keep QtTest's own wording.
    void otherValuesAsQtTestTellsThem()
    {
        QCOMPARE(3, 4);
    }
};

// Checks the wording by two roads: readable() is called directly in this process, while the whole
// failure message is read from the output of a child process, where a comparison may fail without
// failing this test.
class tst_textcompare : public QObject
{
    Q_OBJECT

private slots:
    void readableShowsWhatLooksAlike_data();
    void readableShowsWhatLooksAlike();
    void failureTellsTheTextsReadable_data();
    void failureTellsTheTextsReadable();
};

void tst_textcompare::readableShowsWhatLooksAlike_data()
{
    QTest::addColumn<QString>("text");
    // Counts from 0 and names the character that the mark goes before; -1 asks for no mark. The
    // failure messages count from 1 instead.
    QTest::addColumn<int>("mark");
    QTest::addColumn<QString>("shown");

    QTest::newRow("Chinese as it is") << QStringLiteral("制作记录") << -1 << QStringLiteral("\"制作记录\"");
    QTest::newRow("mark before a character") << QStringLiteral("压缩记录") << 2 << QStringLiteral("\"压缩⟦记录\"");
    // A mark equal to the text's length is valid and lands before the closing quote; it is needed
    // when one text is the beginning of the other.
    QTest::newRow("mark at the end") << QStringLiteral("加固") << 2 << QStringLiteral("\"加固⟦\"");
    QTest::newRow("line breaks and tabs") << QStringLiteral("a\n\tb\r") << -1 << QStringLiteral("\"a\\n\\tb\\r\"");
    // Quotes inside the text are escaped so that they can't be taken for the enclosing ones, and
    // backslashes so that a real one can't be taken for the start of an escape.
    QTest::newRow("quotes and backslashes") << QStringLiteral("\"C:\\x\"") << -1 << QStringLiteral("\"\\\"C:\\\\x\\\"\"");
    // The input holds the one character U+3000; the expected text holds a backslash followed by
    // "u3000", since its backslash is doubled.
    QTest::newRow("full-width space") << QStringLiteral("失败\u3000重试") << -1 << QStringLiteral("\"失败\\u3000重试\"");
    QTest::newRow("non-breaking space") << QStringLiteral("a\u00a0b") << -1 << QStringLiteral("\"a\\u00a0b\"");
    QTest::newRow("zero-width space") << QStringLiteral("a\u200bb") << -1 << QStringLiteral("\"a\\u200bb\"");
    // QString keeps this character as two UTF-16 units; they have to come out together, not as two
    // escapes.
    QTest::newRow("a character beyond the first plane") << QStringLiteral("𠀀") << -1 << QStringLiteral("\"𠀀\"");
}

void tst_textcompare::readableShowsWhatLooksAlike()
{
    QFETCH(QString, text);
    QFETCH(int, mark);
    QFETCH(QString, shown);
    // Compared as QtTest compares: this check must not lean on what it checks.
    QVERIFY2(textcompare::readable(text, mark) == shown, qPrintable(textcompare::readable(text, mark)));
}

void tst_textcompare::failureTellsTheTextsReadable_data()
{
    // The name of a slot of InnerFunctions, passed to the child on its command line; renaming a
    // slot means changing its row and the messages that quote it.
    QTest::addColumn<QString>("function");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QStringList>("said"); // in the program's output

    QTest::newRow("equal texts") << "equalTexts" << false << QStringList {"PASS   : InnerFunctions::equalTexts()"};
    // Character 15 counts from 1: "文件 a.apk 检测失败：" is 14 characters long. Label and value are
    // separate pieces, so whatever stands between them is not checked.
    QTest::newRow("texts that differ in the middle")
        << "textsDifferInTheMiddle" << true
        << QStringList {
               "FAIL!  : InnerFunctions::textsDifferInTheMiddle() Compared texts are not the same: from character 15 on "
               "(marked ⟦), the actual has 'f' (U+0066) where the expected has '请' (U+8BF7)",
               "   Actual   (told)", ": \"文件 a.apk 检测失败：⟦false\"\n",
               "   Expected (QStringLiteral(\"文件 a.apk 检测失败：请稍后重试\"))", ": \"文件 a.apk 检测失败：⟦请稍后重试\"\n"};
    QTest::newRow("a half-width colon for a full-width one")
        << "textsDifferOnlyInALookAlike" << true
        << QStringList {"FAIL!  : InnerFunctions::textsDifferOnlyInALookAlike() Compared texts are not the same: from "
                        "character 5 on (marked ⟦), the actual has ':' (U+003A) where the expected has '：' (U+FF1A)"};
    QTest::newRow("a line break more at the end of a second line")
        << "textsDifferOnASecondLine" << true
        << QStringList {"FAIL!  : InnerFunctions::textsDifferOnASecondLine() Compared texts are not the same: from "
                        "character 36 (line 3, column 30) on (marked ⟦), the actual has the end of the text where the "
                        "expected has '\\n' (U+000A)",
                        ": \"下载失败\\n\\n已下载的文件保留为 download_a.apk.part⟦\"\n",
                        ": \"下载失败\\n\\n已下载的文件保留为 download_a.apk.part⟦\\n\"\n"};
    // The mark is put in front of the ending, which gives the whole quoted text as the message
    // should show it.
    const QString longActual = QStringLiteral("\"") + longNote(QStringLiteral("⟦请重新选择该文件。")) + QStringLiteral("\"");
    const QString longExpected =
        QStringLiteral("\"") + longNote(QStringLiteral("⟦修正后重新选择该文件即可。")) + QStringLiteral("\"");
    // The long texts are expected twice: in full in a warning, then shortened in the failure
    // itself. The shortened form keeps 30 characters before the mark, which is why it begins with
    // the second digit of section 11.
    QTest::newRow("long texts that differ at the end")
        << "longTextsDifferAtTheEnd" << true
        << QStringList {"WARNING: InnerFunctions::longTextsDifferAtTheEnd() Compared texts are not the same: from "
                        "character 224 on (marked ⟦), the actual has '请' (U+8BF7) where the expected has '修' (U+4FEE)",
                        "   Actual   (longNote(QStringLiteral(\"请重新选择该文件。\"))): " + longActual + "\n",
                        "   Expected (longNote(QStringLiteral(\"修正后重新选择该文件即可。\"))): " + longExpected + "\n",
                        "FAIL!  : InnerFunctions::longTextsDifferAtTheEnd() Compared texts are not the same: from "
                        "character 224 on (marked ⟦), the actual has '请' (U+8BF7) where the expected has '修' "
                        "(U+4FEE) [in full in the warning before; here only around the mark]",
                        ": …1段说明，记录在制作记录中；第12段说明，记录在制作记录中；⟦请重新选择该文件。\"\n",
                        ": …1段说明，记录在制作记录中；第12段说明，记录在制作记录中；⟦修正后重新选择该文件即可。\"\n"};
    QTest::newRow("a text and a literal")
        << "textDiffersFromALiteral" << true
        << QStringList {"FAIL!  : InnerFunctions::textDiffersFromALiteral() Compared texts are not the same: from "
                        "character 5 on (marked ⟦), the actual has '经' (U+7ECF) where the expected has '包' (U+5305)",
                        ": \"队列中已⟦经存在相同MD5的文件\"\n", ": \"队列中已⟦包含相同的MD5\"\n"};
    // The index in brackets counts from 0, the character within that text from 1: "错误: " takes
    // four, so the difference is at 5.
    QTest::newRow("lists that differ in one text")
        << "listsDifferInOneText" << true
        << QStringList {"FAIL!  : InnerFunctions::listsDifferInOneText() Compared lists of texts are not the same: text "
                        "[1] differs from character 5 on (marked ⟦), the actual has '因' (U+56E0) where the expected "
                        "has '上' (U+4E0A)",
                        "   Actual   (shown)", ": 2 texts\n      [0] \"提示: 上传成功\"\n      [1] \"错误: ⟦因网络问题上传失败\"\n",
                        ": 2 texts\n      [0] \"提示: 上传成功\"\n      [1] \"错误: ⟦上传失败，文件可以重新选择\"\n"};
    QTest::newRow("lists of different lengths")
        << "listsDifferInLength" << true
        << QStringList {"FAIL!  : InnerFunctions::listsDifferInLength() Compared lists of texts are not the same: the "
                        "actual has 1, the expected 2; the first 1 are the same",
                        ": 1 text\n      [0] \"提示: 上传成功\"\n",
                        ": 2 texts\n      [0] \"提示: 上传成功\"\n      [1] \"错误: 下载失败\"\n"};
    QTest::newRow("other values")
        << "otherValuesAsQtTestTellsThem" << true
        << QStringList {"FAIL!  : InnerFunctions::otherValuesAsQtTestTellsThem() Compared values are not the same",
                        "   Actual   (3): 3"};
}

void tst_textcompare::failureTellsTheTextsReadable()
{
    QFETCH(QString, function);
    QFETCH(bool, fails);
    QFETCH(QStringList, said);
    QProcess inner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Added to a copy of the system environment, so the child keeps the rest of what it needs to
    // start.
    environment.insert(QLatin1String(kInner), QStringLiteral("1"));
    inner.setProcessEnvironment(environment);
    // Warnings and failures are looked for in one text, whichever channel the child wrote them to.
    inner.setProcessChannelMode(QProcess::MergedChannels);
    // A failed QVERIFY2 returns from the function at once. Declared after `inner`, this guard runs
    // before the QProcess is destroyed and ends a child that is still running.
    const auto end = qScopeGuard([&inner] {
        if (inner.state() != QProcess::NotRunning) {
            inner.kill();
            inner.waitForFinished(10000);
        }
    });
    // Given a function's name as argument, QtTest runs that test function alone.
    inner.start(QCoreApplication::applicationFilePath(), {function});
    QVERIFY2(inner.waitForFinished(60000), qPrintable(inner.errorString()));
    const QString output = QString::fromUtf8(inner.readAll());
    // Checked before the exit code, which means nothing after a crash; otherwise a crash could
    // pass for the expected failure.
    QCOMPARE(inner.exitStatus(), QProcess::NormalExit);
    // qExec() returns 0 when no test failed, and main() hands that on as the exit code.
    QVERIFY2((inner.exitCode() != 0) == fails, qPrintable(output));
    for (const QString& text : said)
        QVERIFY2(output.contains(text), qPrintable(QStringLiteral("not said:\n%1\nin:\n%2").arg(text, output)));
}

int main(int argc, char** argv)
{
    // The application object comes first in both roles: the outer one needs it for
    // applicationFilePath() and for running the child.
    QCoreApplication app(argc, argv);
    // Without this branch a child would run the outer test again and start children of its own.
    if (qEnvironmentVariableIsSet(kInner)) {
        InnerFunctions inner;
        return QTest::qExec(&inner, argc, argv);
    }
    tst_textcompare outer;
    return QTest::qExec(&outer, argc, argv);
}

#include "tst_textcompare.moc"
