// The hardening table's rows: the model's ten columns and what its delegate
// draws for the progress, the state and the 查看 button; the simplifier's
// output names.

#include "foundation/widgets/ProgressCell.h"
#include "jobs/hardening/FastenItem.h"
#include "jobs/hardening/FastenModel.h"
#include "jobs/hardening/SimplifyWorker.h"
#include "jobs/hardening/fasten_detail.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

// Checks a filled-in record as the values a model gives by column, as the cells a delegate works
// out from it, and as the pixels that delegate paints; the output names are plain text
// comparisons. No object is shared between tests: those that need a model build a fresh one from
// the same sample record and change only the fields they are about. A function ending in _data
// fills a table, and Qt Test then runs its namesake once per row. The declaration below lets a
// cell kind be a column of such a table.
Q_DECLARE_METATYPE(ProgressCell::Kind)

namespace {

// The values are chosen to tell mistakes apart: the texts all differ, so two swapped columns
// cannot compare equal, and 2 of 5 is neither unstarted nor finished, so the progress cell has
// something to draw. The tables below repeat these literals, so change both together.
FastenItem sampleItem()
{
    FastenItem item;
    item.filePath = QStringLiteral("/games/game.apk");
    item.state = FastenItem::Hardening;
    item.md5 = QStringLiteral("0123456789abcdef0123456789abcdef");
    item.piecesDone = 2;
    item.fileName = QStringLiteral("game.apk");
    item.total = 5;
    item.downloadUrl = QStringLiteral("http://host/files/jobs/1/game_fastened.apk");
    item.note = QStringLiteral("加固中");
    item.clientChid = QStringLiteral("store01");
    item.versionCode = QStringLiteral("307");
    item.versionName = QStringLiteral("3.0.7");
    return item;
}

// Paints `index` into a transparent picture; true when any pixel was drawn.
bool paintsSomething(const fasten_detail& delegate, const QModelIndex& index)
{
    QImage image(150, 36, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter has a block of its own so that it has ended, and let go of the image, before
        // the pixels are read.
        QPainter painter(&image);
        // No view fills in the option here, so the rectangle, state and palette are set by hand.
        // It names no widget, so the delegate has to paint without one.
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.state = QStyle::State_Enabled;
        option.palette = QApplication::palette();
        delegate.paint(&painter, option, index);
    }
    // Only alpha is looked at, not colour: the ground starts at alpha 0, so even white text or a
    // white background counts as drawn.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
    return false;
}

} // namespace

class tst_fasten_rows : public QObject
{
    Q_OBJECT

private slots:
    void columnsShowTheItem_data();
    void columnsShowTheItem();
    void editsReachTheItem();
    void detailColumnTakesNoEdit();
    void rowsFoundByMd5();
    void progressCell_data();
    void progressCell();
    void stateTexts_data();
    void stateTexts();
    void delegatePaintsItsColumns();
    void simplifiedPath_data();
    void simplifiedPath();
};

// Columns are given as bare numbers, not as the model's constants, so the test pins the order
// itself: moving a constant in the enum would otherwise move the expectation along with it.
void tst_fasten_rows::columnsShowTheItem_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("file") << 0 << QVariant("/games/game.apk");
    QTest::newRow("md5") << 1 << QVariant("0123456789abcdef0123456789abcdef");
    QTest::newRow("client channel") << 2 << QVariant("store01");
    QTest::newRow("version code") << 3 << QVariant("307");
    QTest::newRow("version name") << 4 << QVariant("3.0.7");
    QTest::newRow("pieces done") << 5 << QVariant(qint64(2));
    QTest::newRow("state") << 6 << QVariant(int(FastenItem::Hardening));
    QTest::newRow("details is empty") << 7 << QVariant(QString());
    QTest::newRow("download (hidden)") << 8 << QVariant("http://host/files/jobs/1/game_fastened.apk");
    QTest::newRow("total (hidden)") << 9 << QVariant(qint64(5));
}

void tst_fasten_rows::columnsShowTheItem()
{
    QFETCH(int, column);
    QFETCH(QVariant, value);
    FastenModel model;
    // appendItem() answers with the new row's number, 0 in an empty model.
    QCOMPARE(model.appendItem(sampleItem()), 0);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.columnCount(), 10);
    const QModelIndex index = model.index(0, column);
    QCOMPARE(model.data(index), value);
    // Every column is centred, the hidden ones too; other roles give nothing.
    QCOMPARE(model.data(index, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    QVERIFY(!model.data(index, Qt::ToolTipRole).isValid());
    QVERIFY(!model.data(QModelIndex()).isValid());
}

// Each edit goes in through setData() and is read back from the record, not through data(), which
// shows that the stored item changed.
void tst_fasten_rows::editsReachTheItem()
{
    FastenModel model;
    model.appendItem(sampleItem());
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QVERIFY(model.setData(model.index(0, FastenModel::StateColumn), FastenItem::Downloaded));
    // The progress is handed over as text and has to arrive as the number 4.
    QVERIFY(model.setData(model.index(0, FastenModel::ProgressColumn), QStringLiteral("4")));
    QVERIFY(model.setData(model.index(0, FastenModel::TotalColumn), qint64(7)));
    QVERIFY(model.setData(model.index(0, FastenModel::DownloadColumn), QStringLiteral("http://x/y.apk")));
    // One signal per accepted edit, four in all; the first argument of the first one is the top
    // left index of the change, here the state cell.
    QCOMPARE(changed.size(), 4);
    QCOMPARE(changed.first().at(0).toModelIndex(), model.index(0, FastenModel::StateColumn));
    const FastenItem item = model.item(0);
    QCOMPARE(int(item.state), int(FastenItem::Downloaded));
    QCOMPARE(item.piecesDone, qint64(4));
    QCOMPARE(item.total, qint64(7));
    QCOMPARE(item.downloadUrl, QStringLiteral("http://x/y.apk"));
    // The rest of the record is kept.
    QCOMPARE(item.note, QStringLiteral("加固中"));
    QCOMPARE(item.fileName, QStringLiteral("game.apk"));

    // Only the edit role writes.
    QVERIFY(!model.setData(model.index(0, FastenModel::StateColumn), 1, Qt::DisplayRole));
    QCOMPARE(int(model.item(0).state), int(FastenItem::Downloaded));
}

void tst_fasten_rows::detailColumnTakesNoEdit()
{
    FastenModel model;
    model.appendItem(sampleItem());
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QVERIFY(!model.setData(model.index(0, FastenModel::DetailColumn), QStringLiteral("x")));
    // Row 3 lies past the single row 0, so this edit has to be refused just like the one with an
    // empty index.
    QVERIFY(!model.setData(model.index(3, FastenModel::StateColumn), 1));
    QVERIFY(!model.setData(QModelIndex(), 1));
    // A refused edit must also stay silent, or views would refresh for nothing.
    QCOMPARE(changed.size(), 0);
}

void tst_fasten_rows::rowsFoundByMd5()
{
    FastenModel model;
    FastenItem first = sampleItem();
    FastenItem second = sampleItem();
    // Letters matter in this hash: upper-casing a digits-only one would change nothing, and the
    // check for ignoring case would prove nothing.
    second.md5 = QStringLiteral("ffffffffffffffffffffffffffffffff");
    model.appendItem(first);
    model.appendItem(second);
    QCOMPARE(model.rowOfMd5(second.md5), 1);
    QCOMPARE(model.rowOfMd5(second.md5.toUpper()), 1);
    QCOMPARE(model.rowOfMd5(QStringLiteral("00")), -1);
    QCOMPARE(model.rowOfMd5(QString()), -1);
}

// The text has two decimals while the bar's value is a whole number: 1 of 3 gives "33.33%" and 33.
// Unstarted, negative or unknown amounts give a blank cell with empty text and value 0.
void tst_fasten_rows::progressCell_data()
{
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<ProgressCell::Kind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");

    QTest::newRow("nothing done draws nothing") << qint64(0) << qint64(10) << ProgressCell::Blank << "" << 0;
    QTest::newRow("negative draws nothing") << qint64(-1) << qint64(10) << ProgressCell::Blank << "" << 0;
    QTest::newRow("no total yet draws nothing") << qint64(3) << qint64(0) << ProgressCell::Blank << "" << 0;
    QTest::newRow("a third") << qint64(1) << qint64(3) << ProgressCell::ProgressBar << "33.33%" << 33;
    QTest::newRow("total 65,535 used as it is")
        << qint64(1) << qint64(65535) << ProgressCell::ProgressBar << "0.00%" << 0;
    QTest::newRow("total 65,535, half") << qint64(32768) << qint64(65535) << ProgressCell::ProgressBar << "50.00%" << 50;
    // Above 65,535 the expected values fit whole units of 65,536: 65,535 is 0 of 1 unit and reads
    // 0.00%, where the plain ratio would be 99.998%. The next row, 65,536 of 65,536, is 1 of 1 and
    // reads 100%.
    QTest::newRow("total 65,536 scaled: a small count reads 0")
        << qint64(65535) << qint64(65536) << ProgressCell::ProgressBar << "0.00%" << 0;
    QTest::newRow("total 65,536 scaled, done") << qint64(65536) << qint64(65536) << ProgressCell::ProgressBar << "100%"
                                               << 100;
    QTest::newRow("finished reads 100%") << qint64(7) << qint64(7) << ProgressCell::ProgressBar << "100%" << 100;
    // 9 of 7 would be 128.57%; both text and value stop at 100.
    QTest::newRow("over the total reads 100%") << qint64(9) << qint64(7) << ProgressCell::ProgressBar << "100%" << 100;
    // 65,534 of 65,535 is 99.9985%: the text rounds up and drops its decimals, but the value is
    // cut down to 99.
    QTest::newRow("99.998 reads 100%") << qint64(65534) << qint64(65535) << ProgressCell::ProgressBar << "100%" << 99;
}

void tst_fasten_rows::progressCell()
{
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(ProgressCell::Kind, kind);
    QFETCH(QString, text);
    QFETCH(int, value);
    const ProgressCell cell = fasten_detail::progressCell(done, total);
    QCOMPARE(cell.kind, kind);
    QCOMPARE(cell.text, text);
    QCOMPARE(cell.value, value);
}

void tst_fasten_rows::stateTexts_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    // A text's position is its state number, so an entry inserted in the middle shifts all later
    // ones. States 2 and 3 share a text on purpose of the check.
    const QStringList texts {"等待上传", "上传中",   "加固中",   "加固中",   "加固成功", "加固失败",
                             "下载中",   "下载失败", "下载完成", "签名中",   "签名成功", "签名失败"};
    for (int state = 0; state < texts.size(); ++state)
        QTest::newRow(qPrintable(QString::number(state))) << state << texts.at(state);
    QTest::newRow("12") << 12 << "上传失败";
    // 13 and -1 are the nearest numbers outside the known range of 0 to 12.
    QTest::newRow("13 is unknown") << 13 << "未知状态";
    QTest::newRow("-1 is unknown") << -1 << "未知状态";
}

void tst_fasten_rows::stateTexts()
{
    QFETCH(int, state);
    QFETCH(QString, text);
    QCOMPARE(fasten_detail::stateText(state), text);

    FastenModel model;
    FastenItem item = sampleItem();
    // The text is checked a second time by way of a stored item, whose state is narrowed to eight
    // signed bits; -1 to 13 all fit.
    item.state = qint8(state);
    model.appendItem(item);
    const ProgressCell cell = fasten_detail::cellFor(model.index(0, FastenModel::StateColumn));
    QCOMPARE(cell.kind, ProgressCell::StateText);
    QCOMPARE(cell.text, text);
}

void tst_fasten_rows::delegatePaintsItsColumns()
{
    FastenModel model;
    FastenItem item = sampleItem();
    model.appendItem(item);
    // The second row differs only in having nothing done. It keeps the first one's MD5, so the
    // test relies on the model itself taking duplicates.
    item.piecesDone = 0;
    model.appendItem(item);
    fasten_detail delegate;

    QCOMPARE(fasten_detail::cellFor(model.index(0, FastenModel::DetailColumn)).text, QStringLiteral("查看"));
    QCOMPARE(fasten_detail::cellFor(model.index(0, FastenModel::DetailColumn)).kind, ProgressCell::Button);
    QCOMPARE(fasten_detail::cellFor(model.index(0, FastenModel::FileColumn)).kind, ProgressCell::Standard);
    QVERIFY(paintsSomething(delegate, model.index(0, FastenModel::ProgressColumn)));
    QVERIFY(paintsSomething(delegate, model.index(0, FastenModel::StateColumn)));
    QVERIFY(paintsSomething(delegate, model.index(0, FastenModel::DetailColumn)));
    QVERIFY(paintsSomething(delegate, model.index(0, FastenModel::FileColumn)));
    // Nothing at all for a row that has not started, not even the cell's default.
    QVERIFY(!paintsSomething(delegate, model.index(1, FastenModel::ProgressColumn)));
    // A null editor keeps a view from opening an input field in the cell.
    QVERIFY(!delegate.createEditor(nullptr, QStyleOptionViewItem(), model.index(0, FastenModel::FileColumn)));
}

void tst_fasten_rows::simplifiedPath_data()
{
    QTest::addColumn<QString>("apk");
    QTest::addColumn<QString>("simplified");
    QTest::newRow("plain") << "/games/game.apk" << "/games/game_simplified.apk";
    QTest::newRow("no folder") << "game.apk" << "game_simplified.apk";
    QTest::newRow("chinese name") << "/游戏/三国.apk" << "/游戏/三国_simplified.apk";
    // The expected names fit cutting the file name at each ".apk": "a", ".bak" and an empty end.
    // The mark follows the first piece and one ".apk" closes the name, so the inner ".apk"
    // disappears.
    QTest::newRow(".apk inside the name") << "/games/a.apk.bak.apk" << "/games/a_simplified.bak.apk";
    // The match is case-sensitive: "GAME.APK" holds no ".apk", stays whole and gets both the mark
    // and a new extension.
    QTest::newRow("no .apk suffix") << "/games/GAME.APK" << "/games/GAME.APK_simplified.apk";
    // The folder is never split: the copy lies beside the package.
    QTest::newRow("folder named .apk") << "/tmp/x.apk/game.apk" << "/tmp/x.apk/game_simplified.apk";
}

void tst_fasten_rows::simplifiedPath()
{
    QFETCH(QString, apk);
    QFETCH(QString, simplified);
    QCOMPARE(SimplifyWorker::simplifiedPath(apk), simplified);
}

// Painting and the palette need a QApplication, which this macro creates before it runs the tests.
// The moc include must follow because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(tst_fasten_rows)
#include "tst_fasten_rows.moc"
