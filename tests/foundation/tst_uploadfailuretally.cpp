// When a queue page tells its user of uploads that failed on the way: a
// give-up at once, whatever came before it since the last upload that went
// through, and otherwise once ten failures per row have been counted.

#include "foundation/transfer/UploadFailureTally.h"

#include <QtTest>

class tst_uploadfailuretally : public QObject {
    Q_OBJECT

private slots:
    void toldFailures_data();
    void toldFailures();
};

void tst_uploadfailuretally::toldFailures_data()
{
    // A run of events, one letter each: g a failed upload that gave up on a
    // piece, f one that failed otherwise (a lost join reply), c a reply that
    // could not be read, u an upload that went through, n the box of the
    // failure just told was not shown (another box of the page stood).
    // `told` lists the failures (1-based positions in the run) that bring
    // the box.
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("run");
    QTest::addColumn<QList<int>>("told");
    QTest::newRow("a give-up at once, then each eleventh")
        << 1 << QString(23, 'g') << QList<int> {1, 11, 21};
    QTest::newRow("other failures only at the eleventh") << 1 << QString(12, 'f') << QList<int> {11};
    QTest::newRow("a give-up after a lost join reply") << 1 << "fgg" << QList<int> {2};
    QTest::newRow("a give-up after a success") << 1 << "gguggug" << QList<int> {1, 4, 7};
    QTest::newRow("failures before a success do not count after it")
        << 1 << QString(9, 'f') + "u" + QString(10, 'f') << QList<int> {};
    QTest::newRow("ten per row") << 3 << QString(31, 'f') << QList<int> {31};
    QTest::newRow("ten per row, a give-up first") << 3 << QString(32, 'g') << QList<int> {1, 31};
    QTest::newRow("unread replies count towards the eleventh")
        << 1 << QString(5, 'c') + QString(6, 'f') << QList<int> {11};
    QTest::newRow("an unread reply does not end the run") << 1 << "gcg" << QList<int> {1};
    QTest::newRow("a give-up whose box was not shown, at the next give-up")
        << 1 << "gnfgg" << QList<int> {1, 4};
    QTest::newRow("the eleventh's box not shown, at the next failure")
        << 1 << QString(11, 'f') + "nf" + QString(9, 'f') << QList<int> {11, 13};
    QTest::newRow("the eleventh's box not shown after a give-up told")
        << 1 << "g" + QString(10, 'f') + "nfg" << QList<int> {1, 11, 13};
    QTest::newRow("a held-back give-up counts towards the eleventh")
        << 1 << QString(9, 'f') + "gnf" << QList<int> {10, 12};
}

void tst_uploadfailuretally::toldFailures()
{
    QFETCH(int, rows);
    QFETCH(QString, run);
    QFETCH(QList<int>, told);
    UploadFailureTally tally;
    QList<int> seen;
    for (int i = 0; i < run.size(); ++i) {
        const QChar event = run.at(i);
        if (event == 'u')
            tally.uploaded();
        else if (event == 'c')
            tally.counted();
        else if (event == 'n')
            tally.untold();
        else if (tally.failed(event == 'g', rows))
            seen << i + 1;
    }
    QCOMPARE(seen, told);
}

QTEST_APPLESS_MAIN(tst_uploadfailuretally)
#include "tst_uploadfailuretally.moc"
