// The Android versions of the hot-update settings: the service's numbers to
// the names the form shows and back, and the file the console ships.

#include "support/TempWorkDir.h"
#include "support/TestPaths.h"
#include "versions/AndroidVersionList.h"

#include <QtTest>

class tst_androidversionlist : public QObject
{
    Q_OBJECT

private slots:
    void namesAndNumbers_data();
    void namesAndNumbers();
    void fileWithGapsNeverMatchesAGap();
    void shippedListNamesEveryNumber();
};

namespace {

// Positions 1 to 6 of a list, the rest empty.
AndroidVersionList shortList()
{
    QStringList names {"A1", "A2", "A3", "A4", "A5", "A6"};
    while (names.size() < AndroidVersionList::kCount)
        names.append(QString());
    return AndroidVersionList(names);
}

} // namespace

void tst_androidversionlist::namesAndNumbers_data()
{
    QTest::addColumn<QString>("androidver"); // as the service holds it
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QString>("sentBack"); // the form's text saved unchanged

    QTest::newRow("all") << "全部" << "全部" << QStringList() << "全部";
    QTest::newRow("positions 3 and 5") << "3+5" << "A3+A5" << QStringList() << "3+5";
    QTest::newRow("list order, not the service's") << "5+3" << "A3+A5" << QStringList() << "3+5";
    QTest::newRow("nothing") << "" << "" << QStringList() << "";
    QTest::newRow("empty parts") << "3++5+" << "A3+A5" << QStringList() << "3+5";
    QTest::newRow("beyond the names") << "2+7+30" << "A2" << QStringList({"7", "30"}) << "2+7+30";
    QTest::newRow("only unnamed") << "40" << "" << QStringList({"40"}) << "40";
    QTest::newRow("not numbers kept as they are") << "x9+03+1" << "A1" << QStringList({"x9", "03"}) << "1+03+x9";
    QTest::newRow("duplicates once") << "2+2+40+40" << "A2" << QStringList({"40"}) << "2+40";
}

void tst_androidversionlist::namesAndNumbers()
{
    QFETCH(QString, androidver);
    QFETCH(QString, shown);
    QFETCH(QStringList, kept);
    QFETCH(QString, sentBack);
    const AndroidVersionList list = shortList();
    QCOMPARE(list.namesFor(androidver), shown);
    QCOMPARE(list.unnamedIds(androidver), kept);
    QCOMPARE(list.idsFor(shown, kept), sentBack);
}

void tst_androidversionlist::fileWithGapsNeverMatchesAGap()
{
    TempWorkDir dir;
    QVERIFY(dir.writeFile(QStringLiteral("data/batchupdate/andriod_ver.ini"),
                          QByteArray("[General]\n1=Android 1.0\n3=Android 1.5\n")));
    const AndroidVersionList list = AndroidVersionList::fromFile();
    QCOMPARE(AndroidVersionList::defaultPath(), dir.filePath(QStringLiteral("data/batchupdate/andriod_ver.ini")));
    QCOMPARE(list.names().size(), AndroidVersionList::kCount);
    QCOMPARE(list.names().at(1), QString());
    // Key 2 is missing: it is neither shown as an empty name nor matched by one.
    QCOMPARE(list.namesFor(QStringLiteral("1+2+3")), QStringLiteral("Android 1.0+Android 1.5"));
    QCOMPARE(list.unnamedIds(QStringLiteral("1+2+3")), QStringList({"2"}));
    QCOMPARE(list.idsFor(QString()), QString());
    QCOMPARE(list.idsFor(QStringLiteral("Android 1.5+"), {"2"}), QStringLiteral("2+3"));

    // No file: nothing is named, everything is kept.
    QVERIFY(QFile::remove(AndroidVersionList::defaultPath()));
    const AndroidVersionList none = AndroidVersionList::fromFile();
    QCOMPARE(none.namesFor(QStringLiteral("21+23")), QString());
    QCOMPARE(none.idsFor(QString(), none.unnamedIds(QStringLiteral("21+23"))), QStringLiteral("21+23"));
}

void tst_androidversionlist::shippedListNamesEveryNumber()
{
    const AndroidVersionList shipped = AndroidVersionList::fromFile(
        testpaths::sourceDir() + QStringLiteral("/src/versions/data/andriod_ver.ini"));
    QCOMPARE(shipped.names().size(), AndroidVersionList::kCount);
    QStringList names = shipped.names();
    QCOMPARE(names.removeDuplicates(), 0);
    for (const QString& name : shipped.names()) {
        QVERIFY(!name.isEmpty());
        QVERIFY2(!name.contains(QLatin1Char('+')), qPrintable(name)); // "+" joins the names
    }
    QCOMPARE(shipped.names().at(27), QStringLiteral("Android 9"));
    // The build puts it in the working directory.
    QVERIFY(QFile::exists(testpaths::workDir() + QStringLiteral("/data/batchupdate/andriod_ver.ini")));
}

QTEST_GUILESS_MAIN(tst_androidversionlist)
#include "tst_androidversionlist.moc"
