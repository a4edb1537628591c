/*
 * Qt Test cases that pin down how a table model keeps a vector of records and its visible rows in
 * step. They write through `setData`, the record calls or the raw vector pointer, then check the
 * stored records, the values read back and the signals caught by `QSignalSpy`. Test functions
 * share no state: those that need a model build their own on the stack, often through `fill`. The
 * last test sends the vector to a worker thread and back, which depends on metatype registration
 * and on a running event loop at both ends.
 */
#include "foundation/widgets/item_data.h"
#include "foundation/widgets/my_model.h"
#include "support/Patience.h"

#include <QFont>
#include <QSignalSpy>
#include <QStandardItem>
#include <QThread>
#include <QtTest>

namespace {

// The position in this list is the column number the tests use, 0 to 8, and its size is the column
// count. Progress sits at both 3 and 7, state at 4 and size at 8; 5 and 6 have no stored field.
const QStringList kHeaders = {"路径", "渠道", "MD5", "进度", "状态", "a", "b", "进度2", "大小"};

// Builds a filled record with a fixed channel and MD5, which the expected values in the data
// tables repeat. The file name is the part after the last slash, so "/tmp/p0.apk" gives "p0.apk".
item_data record(const QString& path, qint64 progress, qint64 size, int state)
{
    item_data r;
    r.setFilePath(path);
    r.fileName = path.section(QLatin1Char('/'), -1);
    r.setChid(QStringLiteral("80001"));
    r.setMd5(QStringLiteral("0123456789abcdef0123456789abcdef"));
    r.progress = progress;
    r.size = size;
    r.state = state;
    return r;
}

// Echoes a vector of rows back from its own thread, as a page's poller does.
class RowEcho : public QObject
{
    Q_OBJECT
public slots:
    // Called through a queued connection, so it runs in the thread this object was moved to. It
    // stamps state 12 on its own copy, which lets the receiver tell an echoed row from the one
    // that was sent.
    void take(const QVector<item_data>& rows)
    {
        QVector<item_data> changed = rows;
        for (item_data& r : changed)
            r.state = 12;
        // The current thread travels with the reply so that the test can prove where the slot ran.
        emit echoed(changed, QThread::currentThread());
    }
signals:
    void echoed(const QVector<item_data>& rows, QThread* thread);
};

// Lives in the test's thread. It emits the outgoing rows and is also the context object that
// brings the reply back to that thread.
class RowSource : public QObject
{
    Q_OBJECT
signals:
    void send(const QVector<item_data>& rows);
};

} // namespace

class tst_my_model : public QObject
{
    Q_OBJECT

private slots:
    void recordDefaultsAndCopies();
    void newRecordShowsEmptyAndZero();
    void setDataStoresByColumn_data();
    void setDataStoresByColumn();
    void setDataRefusals_data();
    void setDataRefusals();
    void setDataOnUnstoredColumnStillSignals();
    void progressColumnsAreTwins();
    void otherRolesComeFromItems();
    void rowsBeyondVectorAreEmpty();
    void appendUpdateRemoveKeepRowsInStep();
    void vectorCrossesThreadsByQueuedSignals();

private:
    // Columns are set before rows so that `index(row, column)` is valid for all nine. With `rows`
    // 0 it leaves an empty table with headers. Records get progress 0, size 1000 and state 0, with
    // paths counting up from "/tmp/p0.apk".
    void fill(my_model& model, int rows)
    {
        model.setColumnCount(kHeaders.size());
        model.setHorizontalHeaderLabels(kHeaders);
        for (int i = 0; i < rows; ++i)
            model.appendRecord(record(QStringLiteral("/tmp/p%1.apk").arg(i), 0, 1000, 0));
    }
};

void tst_my_model::recordDefaultsAndCopies()
{
    const item_data empty;
    // `isEmpty()` is also true for a null string, so both checks are needed to show that a default
    // record holds empty but non-null text.
    QVERIFY(!empty.filePath.isNull() && empty.filePath.isEmpty());
    QVERIFY(!empty.fileName.isNull() && !empty.chid.isNull() && !empty.md5.isNull());
    QCOMPARE(empty.progress, 0);
    QCOMPARE(empty.size, 0);
    QCOMPARE(empty.state, 0);
    QCOMPARE(empty.reserved, 0);

    item_data a = record(QStringLiteral("/data/游戏 包.apk"), 7, 9, 3);
    // `record` leaves this field alone, so it is set here to a nonzero value; a copy that dropped
    // it would otherwise compare equal to the default.
    a.reserved = 4;
    // Copy construction and copy assignment are exercised separately, since a class can define
    // them separately.
    item_data b(a);
    item_data c;
    c = a;
    for (const item_data& r : {b, c}) {
        QCOMPARE(r.getFilePath(), QStringLiteral("/data/游戏 包.apk"));
        QCOMPARE(r.getFileName(), QStringLiteral("游戏 包.apk"));
        QCOMPARE(r.getChid(), QStringLiteral("80001"));
        QCOMPARE(r.getMd5(), a.md5);
        QCOMPARE(r.progress, 7);
        QCOMPARE(r.size, 9);
        QCOMPARE(r.state, 3);
        QCOMPARE(r.reserved, 4);
    }
    // Changing the source after the copy must not reach the copy.
    a.setFilePath(QStringLiteral("/other"));
    QCOMPARE(b.getFilePath(), QStringLiteral("/data/游戏 包.apk"));
}

void tst_my_model::newRecordShowsEmptyAndZero()
{
    my_model model;
    model.setColumnCount(kHeaders.size());
    model.appendRecord(item_data());
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.rows()->size(), 1);
    for (int column : {0, 1, 2})
        QCOMPARE(model.data(model.index(0, column)).toString(), QString());
    // Validity is checked first because an invalid `QVariant` also converts to 0 and would pass
    // the number check alone.
    for (int column : {3, 4, 7, 8}) {
        const QVariant value = model.data(model.index(0, column));
        QVERIFY2(value.isValid(), qPrintable(QString::number(column)));
        QCOMPARE(value.toLongLong(), 0);
    }
    // Progress is handed out as an unsigned 64-bit value although the record field is signed;
    // state stays a plain int.
    QCOMPARE(model.data(model.index(0, 3)).userType(), int(QMetaType::ULongLong));
    QCOMPARE(model.data(model.index(0, 4)).userType(), int(QMetaType::Int));
    for (int column : {5, 6})
        QVERIFY(!model.data(model.index(0, column)).isValid());
}

// The columns after `value` describe the whole record expected after the write, not only the
// changed field. Starting from "/a.apk", "80001", progress 10, state 1 and size 100, a row thus
// also proves that the other listed fields were left alone.
void tst_my_model::setDataStoresByColumn_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("chid");
    QTest::addColumn<QString>("md5");
    QTest::addColumn<qint64>("progress");
    QTest::addColumn<int>("state");
    QTest::addColumn<qint64>("size");

    const QString md5 = QStringLiteral("0123456789abcdef0123456789abcdef");
    QTest::newRow("path") << 0 << QVariant("/x/新.apk") << "/x/新.apk" << "80001" << md5 << qint64(10) << 1 << qint64(100);
    // An int goes in and the text "90002" is expected in the record.
    QTest::newRow("chid") << 1 << QVariant(90002) << "/a.apk" << "90002" << md5 << qint64(10) << 1 << qint64(100);
    QTest::newRow("md5") << 2 << QVariant("ffff") << "/a.apk" << "80001" << "ffff" << qint64(10) << 1 << qint64(100);
    // 5,000,000,000 is above the 32-bit limit of 4,294,967,295, so a narrowing step anywhere on
    // the way would show.
    QTest::newRow("progress") << 3 << QVariant(qulonglong(5'000'000'000ULL)) << "/a.apk" << "80001" << md5
                              << qint64(5'000'000'000LL) << 1 << qint64(100);
    QTest::newRow("progress from text") << 3 << QVariant("77") << "/a.apk" << "80001" << md5 << qint64(77) << 1 << qint64(100);
    QTest::newRow("state") << 4 << QVariant(13) << "/a.apk" << "80001" << md5 << qint64(10) << 13 << qint64(100);
    QTest::newRow("progress again") << 7 << QVariant(qulonglong(42)) << "/a.apk" << "80001" << md5 << qint64(42) << 1 << qint64(100);
    QTest::newRow("size") << 8 << QVariant(qulonglong(6'000'000'000ULL)) << "/a.apk" << "80001" << md5 << qint64(10) << 1
                          << qint64(6'000'000'000LL);
}

void tst_my_model::setDataStoresByColumn()
{
    QFETCH(int, column);
    QFETCH(QVariant, value);

    my_model model;
    model.setColumnCount(kHeaders.size());
    model.appendRecord(record(QStringLiteral("/a.apk"), 10, 100, 1));
    // Attached after the append, so it records only what `setData` emits.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    QVERIFY(model.setData(model.index(0, column), value, Qt::EditRole));
    // The count is left open because a write to column 3 or 7 also signals the other progress
    // column. The first signal must name the written cell.
    QVERIFY(!changed.isEmpty());
    QCOMPARE(changed.first().at(0).toModelIndex(), model.index(0, column));
    QCOMPARE(changed.first().at(1).toModelIndex(), model.index(0, column));
    // In Qt an empty role list means that all roles may have changed.
    QVERIFY(changed.first().at(2).value<QVector<int>>().isEmpty());

    const item_data& r = model.rows()->at(0);
    QTEST(r.filePath, "path");
    QTEST(r.chid, "chid");
    QTEST(r.md5, "md5");
    QTEST(r.progress, "progress");
    QTEST(r.state, "state");
    QTEST(r.size, "size");
    // What was written reads back through the model.
    QCOMPARE(model.data(model.index(0, 0)).toString(), r.filePath);
    QCOMPARE(model.data(model.index(0, 3)).toULongLong(), qulonglong(r.progress));
    QCOMPARE(model.data(model.index(0, 7)).toULongLong(), qulonglong(r.progress));
    QCOMPARE(model.data(model.index(0, 8)).toULongLong(), qulonglong(r.size));
}

// Row 1 exists in the table but has no record behind it; row -1 stands for an invalid index.
void tst_my_model::setDataRefusals_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("role");
    QTest::newRow("display role") << 0 << int(Qt::DisplayRole);
    QTest::newRow("decoration role") << 0 << int(Qt::DecorationRole);
    QTest::newRow("row beyond vector") << 1 << int(Qt::EditRole);
    QTest::newRow("invalid index") << -1 << int(Qt::EditRole);
}

void tst_my_model::setDataRefusals()
{
    QFETCH(int, row);
    QFETCH(int, role);
    my_model model;
    model.setColumnCount(kHeaders.size());
    model.setRowCount(2);   // one row more than records
    // The record takes empty row 0 instead of adding a third row, which leaves row 1 without a
    // record.
    model.appendRecord(record(QStringLiteral("/a.apk"), 10, 100, 1));
    QCOMPARE(model.rowCount(), 2);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // Column 4 is state, so a write wrongly accepted for row 0 would turn the stored 1 into 99.
    const QModelIndex index = row < 0 ? QModelIndex() : model.index(row, 4);
    QVERIFY(!model.setData(index, 99, role));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(model.rows()->at(0).state, 1);
    QCOMPARE(model.rows()->size(), 1);
}

void tst_my_model::setDataOnUnstoredColumnStillSignals()
{
    my_model model;
    fill(model, 1);
    // Taken by value, because a reference into the vector would follow the change being tested
    // for.
    const item_data before = model.rows()->at(0);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // With the role left out, `setData` uses `Qt::EditRole`. Column 5 has no field, yet the call
    // succeeds and signals once while the value is dropped.
    QVERIFY(model.setData(model.index(0, 5), QStringLiteral("ignored")));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex(), model.index(0, 5));
    const item_data& after = model.rows()->at(0);
    QCOMPARE(after.filePath, before.filePath);
    QCOMPARE(after.progress, before.progress);
    QCOMPARE(after.state, before.state);
    QVERIFY(!model.data(model.index(0, 5)).isValid());
}

// Columns 3 and 7 show the same stored progress, so writing one must also notify views of the
// other. A write emits two signals, the written cell first and its twin second.
void tst_my_model::progressColumnsAreTwins()
{
    my_model model;
    fill(model, 1);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    QVERIFY(model.setData(model.index(0, 7), qulonglong(512)));
    QCOMPARE(model.data(model.index(0, 3)).toULongLong(), 512ULL);
    // A view showing the bar in column 3 hears of the change.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(1).at(0).toModelIndex(), model.index(0, 3));

    QVERIFY(model.setData(model.index(0, 3), qulonglong(1024)));
    QCOMPARE(model.data(model.index(0, 7)).toULongLong(), 1024ULL);
    // The first write produced signals 0 and 1 and the second 2 and 3, so index 3 is the twin of
    // the second write.
    QCOMPARE(changed.at(3).at(0).toModelIndex(), model.index(0, 7));
}

// Text comes from the record, while font and foreground come from the `QStandardItem` in the cell.
// Alignment reads as centred both before and after the test places an item that sets none.
void tst_my_model::otherRolesComeFromItems()
{
    my_model model;
    fill(model, 1);
    QCOMPARE(model.data(model.index(0, 1), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));

    auto* item = new QStandardItem(QStringLiteral("item text is not shown"));
    QFont font(QStringLiteral("微软雅黑"), 9);
    font.setBold(true);
    item->setFont(font);
    item->setForeground(Qt::red);
    // The model takes ownership of the item, so the test does not delete it.
    model.setItem(0, 0, item);
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("/tmp/p0.apk"));
    QVERIFY(model.data(model.index(0, 0), Qt::FontRole).value<QFont>().bold());
    QCOMPARE(model.data(model.index(0, 0), Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    QCOMPARE(model.data(model.index(0, 0), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
}

// Three table rows with one record: row 2 must give invalid values in all columns, even for
// alignment, which is centred where a record exists.
void tst_my_model::rowsBeyondVectorAreEmpty()
{
    my_model model;
    fill(model, 1);
    model.setRowCount(3);
    for (int role : {int(Qt::DisplayRole), int(Qt::EditRole), int(Qt::TextAlignmentRole)}) {
        for (int column = 0; column < kHeaders.size(); ++column)
            QVERIFY(!model.data(model.index(2, column), role).isValid());
    }
    // A record appended now fills the first empty row rather than adding one.
    QCOMPARE(model.appendRecord(record(QStringLiteral("/b.apk"), 1, 2, 10)), 1);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.data(model.index(1, 4)).toInt(), 10);
}

void tst_my_model::appendUpdateRemoveKeepRowsInStep()
{
    my_model model;
    fill(model, 0);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

    for (int i = 0; i < 3; ++i)
        QCOMPARE(model.appendRecord(record(QStringLiteral("/f%1.apk").arg(i), 0, 100, 0)), i);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(inserted.count(), 3);

    // A copy is edited, so the model changes only when `updateRecord` stores it.
    item_data r = model.rows()->at(1);
    r.state = 11;
    r.progress = 50;
    QVERIFY(model.updateRecord(1, r));
    // Valid rows are 0 to 2. Row 3 is refused without a signal, which is why the count below is
    // still 1.
    QVERIFY(!model.updateRecord(3, r));
    QCOMPARE(changed.count(), 1);
    // One signal covers the full row, columns 0 to 8, instead of one per cell.
    QCOMPARE(changed.first().at(0).toModelIndex(), model.index(1, 0));
    QCOMPARE(changed.first().at(1).toModelIndex(), model.index(1, kHeaders.size() - 1));
    QCOMPARE(model.data(model.index(1, 4)).toInt(), 11);

    // In-place change through the page's pointer, then the notice.
    (*model.rows())[2].state = 2;
    // A write through the `rows()` pointer bypasses the model's own calls, so this notice is what
    // tells views to read the row again.
    model.recordChanged(2);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(model.data(model.index(2, 4)).toInt(), 2);

    // Removal must drop the record and the table row together. The later ones move up, so
    // "/f1.apk" is then found at row 0; row 5 does not exist and is refused.
    QVERIFY(model.removeRecord(0));
    QVERIFY(!model.removeRecord(5));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.rows()->size(), 2);
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("/f1.apk"));
    QCOMPARE(model.data(model.index(1, 0)).toString(), QStringLiteral("/f2.apk"));
}

void tst_my_model::vectorCrossesThreadsByQueuedSignals()
{
    // Queued connections copy their arguments through the metatype system, so the record types are
    // registered before any connection is made.
    registerItemDataMetaTypes();
    QVERIFY(QMetaType::type("QVector<item_data>") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("item_data") != QMetaType::UnknownType);

    QThread worker;
    // Created without a parent, since Qt refuses to move an object that has one to another thread.
    // The `finished` connection below deletes it instead.
    auto* echo = new RowEcho;
    echo->moveToThread(&worker);
    connect(&worker, &QThread::finished, echo, &QObject::deleteLater);
    worker.start();

    RowSource source;
    connect(&source, &RowSource::send, echo, &RowEcho::take, Qt::QueuedConnection);
    QVector<item_data> received;
    QThread* workerThread = nullptr;
    QThread* receiverThread = nullptr;
    int replies = 0;
    // With `source` as context the lambda runs in the test's thread, so the captured locals are
    // written there and not by the worker.
    connect(echo, &RowEcho::echoed, &source,
            [&](const QVector<item_data>& rows, QThread* thread) {
                received = rows;
                workerThread = thread;
                receiverThread = QThread::currentThread();
                ++replies;
            },
            Qt::QueuedConnection);

    my_model model;
    fill(model, 2);
    (*model.rows())[1].setFilePath(QStringLiteral("/data/压缩 包.apk"));
    (*model.rows())[1].size = 5'000'000'000LL;
    // The queued emit stores its own copy of the vector at this point, so the state change to 5
    // afterwards stays in the model.
    emit source.send(*model.rows());
    // The worker got a copy: changing the page's records now does not reach it.
    (*model.rows())[0].state = 5;

    // Waits while processing events; without that the queued reply would never be delivered to
    // this thread.
    QTRY_COMPARE_WITH_TIMEOUT(replies, 1, kPatienceMs);
    QCOMPARE(workerThread, &worker);
    QCOMPARE(receiverThread, QThread::currentThread());
    QCOMPARE(received.size(), 2);
    // The worker's 12 appears only in the reply, while the model's own record keeps the 5 written
    // after the send.
    QCOMPARE(received.at(0).state, 12);
    QCOMPARE(received.at(1).getFilePath(), QStringLiteral("/data/压缩 包.apk"));
    QCOMPARE(received.at(1).size, 5'000'000'000LL);
    QCOMPARE(model.rows()->at(0).state, 5);

    // `quit` ends the worker's event loop and `wait` blocks for up to 10 seconds. The thread must
    // have stopped before `worker` goes out of scope, because destroying a running `QThread`
    // aborts the program.
    worker.quit();
    QVERIFY(worker.wait(10000));
}

// Creates a `QCoreApplication` without the GUI, which is enough for the event loop. The moc
// include after it is needed because classes with `Q_OBJECT` are defined in this source file.
QTEST_GUILESS_MAIN(tst_my_model)
#include "tst_my_model.moc"
