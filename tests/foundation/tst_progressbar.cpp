/*
 * Checks the delegate that draws table cells as progress bars, state texts or buttons, and reports
 * clicks on those buttons. A map from role to column tells the delegate what a column shows, and
 * cellFor turns the role and the row's data into a ProgressCell with kind, text and figures. Most
 * tests look at that result directly, on a one-row model built by fillRow, while others paint into
 * an image or send mouse events to editorEvent. The last two go through common_widget and a real
 * table, to check that the delegate is set on the right columns and that a click reaches both the
 * delegate and the page.
 */
#include "foundation/widgets/JobState.h"
#include "foundation/widgets/TableCellPainter.h"
#include "foundation/widgets/common_widget.h"
#include "foundation/widgets/my_model.h"
#include "foundation/widgets/progressbar.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

// Lets the kind travel through a QVariant, which a test data column needs. It has to stand outside
// any namespace and before the first use of the type.
Q_DECLARE_METATYPE(ProgressCell::Kind)

namespace {

constexpr int kCell = 2;   // the column the role under test is mapped to

// One row of 15 columns: the cell under test, the total (8), the online flag
// (9) and the row kind (14).
void fillRow(QStandardItemModel& model, const QVariant& cell, const QVariant& total,
             const QString& online, const QString& kind)
{
    // clear() also drops the rows and columns, so the size is set again before any index is made;
    // setData on an invalid index would store nothing. Fifteen columns are needed for the row kind
    // in column 14 to exist.
    model.clear();
    model.setColumnCount(15);
    model.setRowCount(1);
    model.setData(model.index(0, kCell), cell);
    model.setData(model.index(0, progressbar::kTotalColumn), total);
    model.setData(model.index(0, progressbar::kOnlineColumn), online);
    model.setData(model.index(0, progressbar::kKindColumn), kind);
}

QStyleOptionViewItem cellOption(const QRect& rect, bool selected = false)
{
    QStyleOptionViewItem option;
    option.rect = rect;
    option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
    option.palette = QApplication::palette();
    // A fixed highlight colour keeps the selected look from depending on the desktop's theme.
    option.palette.setBrush(QPalette::Highlight, QColor(0, 200, 0));
    return option;
}

// Paints `index` into a transparent picture; true when any pixel was drawn.
bool paintsSomething(const QAbstractItemDelegate& delegate, const QModelIndex& index, bool selected = false)
{
    // The same size as the cell in the click tests, so a button is laid out alike in both.
    QImage image(160, 36, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        delegate.paint(&painter, cellOption(image.rect(), selected), index);
    }
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
    return false;
}

// The button is passed both as the one that caused the event and as the one held down.
QMouseEvent mouse(QEvent::Type type, const QPoint& pos, Qt::MouseButton button = Qt::LeftButton)
{
    return QMouseEvent(type, pos, button, button, Qt::NoModifier);
}

} // namespace

class tst_progressbar : public QObject
{
    Q_OBJECT

private slots:
    void stateTexts_data();
    void stateTexts();
    void progressFigures_data();
    void progressFigures();
    void firstRoleInOrderDecides_data();
    void firstRoleInOrderDecides();
    void cellByRole_data();
    void cellByRole();
    void blankCellsPaintNothing();
    void clicksOnButtonsAreReported_data();
    void clicksOnButtonsAreReported();
    void clickThroughTableStillReachesPage();
    void pageSetsDelegateOnMappedColumns();
};

// Code 9, the timed out query and -1 must give an empty text, not a placeholder or a neighbour's
// text.
void tst_progressbar::stateTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "等待上传";
    QTest::newRow("1") << 1 << "上传中";
    QTest::newRow("2") << 2 << "上传失败";
    QTest::newRow("3") << 3 << "制作小包中";
    QTest::newRow("4") << 4 << "制作完成";
    QTest::newRow("5") << 5 << "制作失败";
    QTest::newRow("6") << 6 << "压缩中";
    QTest::newRow("7") << 7 << "压缩完成";
    QTest::newRow("8") << 8 << "压缩失败";
    QTest::newRow("9 has no text") << 9 << "";
    QTest::newRow("10") << 10 << "上传完成";
    QTest::newRow("11") << 11 << "下载中";
    QTest::newRow("12") << 12 << "下载完成";
    QTest::newRow("13") << 13 << "下载失败";
    QTest::newRow("21 timed out has no text") << int(jobstate::QueryTimedOut) << "";
    QTest::newRow("-1") << -1 << "";
}

void tst_progressbar::stateTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(jobstate::text(code), text);

    // The delegate draws the same text for the code in its state column.
    my_model model;
    // The columns must exist before the record is read through the state column's index.
    model.setColumnCount(9);
    item_data row;
    row.state = code;
    model.appendRecord(row);
    // The map goes from role to column, so one column may be claimed by several roles;
    // firstRoleInOrderDecides covers that case.
    const progressbar delegate({{progressbar::StateRole, my_model::StateColumn}});
    const ProgressCell cell = delegate.cellFor(model.index(0, my_model::StateColumn));
    QCOMPARE(cell.kind, ProgressCell::StateText);
    QCOMPARE(cell.text, text);
}

// The bar's value is cut down to a whole percent, while the text is rounded to two decimals, so
// the two may differ. 3 of 8 is 37.5: the bar gets 37 and the text says 37.50%.
void tst_progressbar::progressFigures_data()
{
    QTest::addColumn<quint64>("done");
    QTest::addColumn<quint64>("total");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("quarter") << quint64(512) << quint64(2048) << 25 << "25.00%";
    QTest::newRow("three eighths") << quint64(3) << quint64(8) << 37 << "37.50%";
    QTest::newRow("third") << quint64(1) << quint64(3) << 33 << "33.33%";
    // 99.999 rounds to 100 in the text, which then drops its decimals, but the bar stays at 99.
    QTest::newRow("rounds up to 100") << quint64(99999) << quint64(100000) << 99 << "100%";
    QTest::newRow("complete") << quint64(2048) << quint64(2048) << 100 << "100%";
    QTest::newRow("more than total") << quint64(3000) << quint64(2048) << 100 << "100%";
    // A total of 0 counts as complete, which also keeps it from being divided by.
    QTest::newRow("total 0 is complete") << quint64(5) << quint64(0) << 100 << "100%";
    // The total does not fit in 32 bits, so this row fails if the sizes are narrowed on the way.
    QTest::newRow("big package") << quint64(3'000'000'000ULL) << quint64(6'000'000'000ULL) << 50 << "50.00%";
}

void tst_progressbar::progressFigures()
{
    QFETCH(quint64, done);
    QFETCH(quint64, total);
    // Starts at a value no row expects, so an output left unwritten is noticed.
    int value = -1;
    QString text;
    progressbar::progressFigures(done, total, &value, &text);
    QTEST(value, "value");
    QTEST(text, "text");
}

// Each row with two or more roles maps them to the same column and names the winner. The order is
// not that of the numbers: 7 comes before 2, and 8 before 6. The lists are written with the winner
// last, so taking the first listed role would fail.
void tst_progressbar::firstRoleInOrderDecides_data()
{
    QTest::addColumn<QList<int>>("roles");   // all mapped to column 5
    QTest::addColumn<int>("decides");
    QTest::newRow("progress before state") << QList<int>{1, 0} << 0;
    QTest::newRow("state before view") << QList<int>{7, 1} << 1;
    QTest::newRow("view before upload") << QList<int>{2, 7} << 7;
    QTest::newRow("upload before blank") << QList<int>{3, 2} << 2;
    QTest::newRow("blank before download") << QList<int>{8, 5} << 5;
    QTest::newRow("download before settings") << QList<int>{6, 8} << 8;
    QTest::newRow("settings before delete") << QList<int>{9, 6} << 6;
    QTest::newRow("sync before ios roles") << QList<int>{17, 12, 11} << 11;
    QTest::newRow("none") << QList<int>{} << -1;
}

void tst_progressbar::firstRoleInOrderDecides()
{
    QFETCH(QList<int>, roles);
    QMap<int, int> map;
    // The map sorts by role number, so the order in the list is lost here and the delegate's own
    // precedence has to decide.
    for (int role : roles)
        map.insert(role, 5);
    const progressbar delegate(map);
    QTEST(delegate.roleForColumn(5), "decides");
    // A column without a role gives -1, and so does an empty map.
    QCOMPARE(delegate.roleForColumn(0), -1);
}

// The total matters to the progress role and the online flag to role 15. The row kind matters to
// roles 12 to 17: in the rows below, "1" is a channel, "2" a heading and "3" a version. A role
// that does not fit its row kind falls back to Standard, with no text of its own.
void tst_progressbar::cellByRole_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("cell");
    QTest::addColumn<QVariant>("total");
    QTest::addColumn<QString>("online");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<ProgressCell::Kind>("expected");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("pageFill");
    QTest::addColumn<bool>("redText");

    // An invalid QVariant, as a cell that was never filled would give.
    const QVariant none;
    using K = ProgressCell;
    // Nothing done yet shows no bar at all, rather than one at 0 percent.
    QTest::newRow("progress 0 is blank") << 0 << QVariant(0) << QVariant(2048) << "" << "" << K::Blank << "" << 0 << false << false;
    QTest::newRow("progress quarter") << 0 << QVariant(512) << QVariant(2048) << "" << "" << K::ProgressBar << "25.00%" << 25 << false << false;
    QTest::newRow("progress over total") << 0 << QVariant(4096) << QVariant(2048) << "" << "" << K::ProgressBar << "100%" << 100 << false << false;
    // A missing total reads as 0, so any progress above 0 shows as complete.
    QTest::newRow("progress without total") << 0 << QVariant(7) << none << "" << "" << K::ProgressBar << "100%" << 100 << false << false;
    QTest::newRow("state 10") << 1 << QVariant(10) << none << "" << "" << K::StateText << "上传完成" << 0 << false << false;
    QTest::newRow("state 21") << 1 << QVariant(21) << none << "" << "" << K::StateText << "" << 0 << false << false;
    QTest::newRow("view") << 7 << QVariant("x") << none << "" << "" << K::Button << "查看" << 0 << false << false;
    QTest::newRow("upload") << 2 << none << none << "" << "" << K::Button << "上传" << 0 << false << false;
    // Roles 3 to 5 keep the column empty even though the model has text for it.
    QTest::newRow("role 3 hides text") << 3 << QVariant("model text") << none << "" << "" << K::Blank << "" << 0 << false << false;
    QTest::newRow("role 4 hides text") << 4 << QVariant("model text") << none << "" << "" << K::Blank << "" << 0 << false << false;
    QTest::newRow("role 5 hides text") << 5 << QVariant("model text") << none << "" << "" << K::Blank << "" << 0 << false << false;
    QTest::newRow("download") << 8 << none << none << "" << "" << K::Button << "下载" << 0 << false << false;
    QTest::newRow("settings") << 6 << none << none << "" << "" << K::Button << "设置" << 0 << false << false;
    QTest::newRow("delete") << 9 << none << none << "" << "" << K::Button << "删除" << 0 << false << false;
    QTest::newRow("remake") << 10 << none << none << "" << "" << K::Button << "重新制作" << 0 << false << false;
    QTest::newRow("sync") << 11 << none << none << "" << "" << K::Button << "同步" << 0 << false << false;
    QTest::newRow("delete channel") << 12 << QVariant("t") << none << "" << "1" << K::ColouredButton << "删除渠道" << 0 << false << false;
    QTest::newRow("delete channel, heading row") << 12 << QVariant("t") << none << "" << "2" << K::Standard << "" << 0 << false << false;
    QTest::newRow("upload version") << 13 << none << none << "" << "1" << K::ColouredButton << "上传新版本" << 0 << false << false;
    QTest::newRow("upload version, version row") << 13 << none << none << "" << "3" << K::Standard << "" << 0 << false << false;
    QTest::newRow("update settings") << 14 << none << none << "" << "1" << K::ColouredButton << "更新设置" << 0 << false << false;
    // Role 15 takes its text from the online flag, and flag 1 also turns it red.
    QTest::newRow("online flag 0") << 15 << none << none << "0" << "1" << K::ColouredButton << "下线" << 0 << false << false;
    QTest::newRow("online flag 1") << 15 << none << none << "1" << "1" << K::ColouredButton << "上线" << 0 << false << true;
    QTest::newRow("online flag, heading row") << 15 << none << none << "0" << "2" << K::Standard << "" << 0 << false << false;
    // In these rows the page fill goes with the version buttons, roles 16 and 17; the channel
    // buttons leave it off.
    QTest::newRow("delete version") << 16 << none << none << "" << "3" << K::ColouredButton << "删除" << 0 << true << false;
    QTest::newRow("delete version, channel row") << 16 << none << none << "" << "1" << K::Standard << "" << 0 << false << false;
    QTest::newRow("download version") << 17 << none << none << "" << "3" << K::ColouredButton << "下载" << 0 << true << false;
    QTest::newRow("download version, heading row") << 17 << none << none << "" << "2" << K::Standard << "" << 0 << false << false;
}

void tst_progressbar::cellByRole()
{
    QFETCH(int, role);
    QFETCH(QVariant, cell);
    QFETCH(QVariant, total);
    QFETCH(QString, online);
    QFETCH(QString, kind);

    QStandardItemModel model;
    fillRow(model, cell, total, online, kind);
    // With a single role mapped, precedence plays no part and the cell data alone decides the
    // rest.
    const progressbar delegate({{role, kCell}});
    const ProgressCell result = delegate.cellFor(model.index(0, kCell));
    QCOMPARE(result.role, role);
    QTEST(result.kind, "expected");
    QTEST(result.text, "text");
    QTEST(result.value, "value");
    QTEST(result.pageFill, "pageFill");
    QTEST(result.redText, "redText");

    // Whatever it decided, painting it must not fail, selected or not.
    paintsSomething(delegate, model.index(0, kCell), false);
    // The results are dropped because some of these cells are meant to stay blank.
    paintsSomething(delegate, model.index(0, kCell), true);
}

void tst_progressbar::blankCellsPaintNothing()
{
    QStandardItemModel model;
    fillRow(model, QStringLiteral("model text"), 2048, QStringLiteral("0"), QStringLiteral("1"));
    // Painted as selected, so the check also covers the highlight: a blank cell must not show even
    // that.
    for (int role : {3, 4, 5}) {
        const progressbar delegate({{role, kCell}});
        QVERIFY2(!paintsSomething(delegate, model.index(0, kCell), true), qPrintable(QString::number(role)));
    }
    // Progress 0 leaves the cell untouched, and 512 of 2048 on the same index then draws. The
    // second half shows that the empty picture came from the value and not from a broken setup.
    fillRow(model, 0, 2048, QString(), QString());
    const progressbar bar({{progressbar::ProgressRole, kCell}});
    QVERIFY(!paintsSomething(bar, model.index(0, kCell)));
    model.setData(model.index(0, kCell), 512);
    QVERIFY(paintsSomething(bar, model.index(0, kCell)));

    // Text under an unmapped column is the model's own painting.
    QVERIFY(paintsSomething(bar, model.index(0, progressbar::kTotalColumn)));
}

void tst_progressbar::clicksOnButtonsAreReported_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("reported");   // empty: no report

    // The middle of the 160 by 36 cell that the test uses.
    const QPoint centre(80, 18);
    QTest::newRow("download") << 8 << "" << centre << int(Qt::LeftButton) << "下载";
    QTest::newRow("remake") << 10 << "" << centre << int(Qt::LeftButton) << "重新制作";
    QTest::newRow("right button") << 8 << "" << centre << int(Qt::RightButton) << "";
    // The button is smaller than its cell. A point 4 pixels from the left edge, or 1 pixel from
    // the top, is inside the cell but beside the button, so it must not count.
    QTest::newRow("in the inset beside the button") << 8 << "" << QPoint(4, 18) << int(Qt::LeftButton) << "";
    QTest::newRow("in the inset above the button") << 8 << "" << QPoint(80, 1) << int(Qt::LeftButton) << "";
    QTest::newRow("state text is no button") << 1 << "" << centre << int(Qt::LeftButton) << "";
    QTest::newRow("progress is no button") << 0 << "" << centre << int(Qt::LeftButton) << "";
    // The test fills the online flag with "0", hence this text.
    QTest::newRow("channel row online") << 15 << "1" << centre << int(Qt::LeftButton) << "下线";
    QTest::newRow("heading row has no button") << 15 << "2" << centre << int(Qt::LeftButton) << "";
    QTest::newRow("version row delete") << 16 << "3" << centre << int(Qt::LeftButton) << "删除";
}

// Sends a press and a release straight to editorEvent, without a view, so just the delegate's own
// hit test and reporting are measured. A report is due on the release, and it carries the index
// and the button's text.
void tst_progressbar::clicksOnButtonsAreReported()
{
    QFETCH(int, role);
    QFETCH(QString, kind);
    QFETCH(QPoint, pos);
    QFETCH(int, button);
    QFETCH(QString, reported);

    QStandardItemModel model;
    // Every row gets the same cell value 512, which the last check uses to see that the click did
    // not edit the model.
    fillRow(model, 512, 2048, QStringLiteral("0"), kind);
    progressbar delegate({{role, kCell}});
    QSignalSpy clicked(&delegate, &progressbar::buttonClicked);
    const QModelIndex index = model.index(0, kCell);
    // Must describe the same rectangle the data rows took their points from, as the delegate works
    // out the button's place from it.
    const QStyleOptionViewItem option = cellOption(QRect(0, 0, 160, 36));

    QMouseEvent press = mouse(QEvent::MouseButtonPress, pos, Qt::MouseButton(button));
    QMouseEvent release = mouse(QEvent::MouseButtonRelease, pos, Qt::MouseButton(button));
    delegate.editorEvent(&press, &model, option, index);
    QCOMPARE(clicked.count(), 0);   // a press alone is no click
    delegate.editorEvent(&release, &model, option, index);

    if (reported.isEmpty()) {
        QCOMPARE(clicked.count(), 0);
    } else {
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.first().at(0).toModelIndex(), index);
        QCOMPARE(clicked.first().at(1).toString(), reported);
    }
    // Clicking changes nothing in the model.
    QCOMPARE(model.data(index).toInt(), 512);
}

void tst_progressbar::clickThroughTableStillReachesPage()
{
    // The model is declared before the page, so it is destroyed after the page that uses it.
    my_model model;
    common_widget page(&model);
    QTableView* table = page.createTableView({{"文件", 200}, {"进度", 120}, {"状态", 90}, {"操作", 90}},
                                             {"文件", "渠道", "MD5", "进度", "状态", "操作", "b", "c", "大小"});
    // The columns match the header list above, counted from 0: progress is 3, state 4 and the
    // upload button 5. The size, 大小, stands at 8, the column the delegate reads the total from.
    const QMap<int, int> roles{{progressbar::ProgressRole, 3}, {progressbar::StateRole, 4}, {progressbar::UploadRole, 5}};
    // The page is the parent and so deletes the delegate.
    auto* delegate = new progressbar(roles, &page);
    page.setProgressDelegate(roles, delegate);
    item_data row;
    row.setFilePath(QStringLiteral("/data/a.apk"));
    row.size = 100;
    model.appendRecord(row);
    table->resize(700, 200);
    table->show();
    // The cell rectangles are taken once the window is on screen, when the table has been laid
    // out.
    QVERIFY(QTest::qWaitForWindowExposed(table));

    QSignalSpy pageClicks(table, &QTableView::clicked);
    QSignalSpy buttonClicks(delegate, &progressbar::buttonClicked);
    const QRect cell = table->visualRect(model.index(0, 5));
    // visualRect gives viewport coordinates, and a table takes its mouse events there, so the
    // click goes to the viewport and not to the table itself.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QCOMPARE(buttonClicks.count(), 1);
    QCOMPARE(buttonClicks.first().at(1).toString(), QStringLiteral("上传"));
    // The delegate's handling must not swallow the click: the table still emits its own clicked
    // signal, once and with the same index.
    QCOMPARE(pageClicks.count(), 1);
    QCOMPARE(pageClicks.first().at(0).toModelIndex(), model.index(0, 5));

    // The state cell is no button: the page hears the click, the delegate reports none.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualRect(model.index(0, 4)).center());
    // The spies go on counting from the first click, so 2 and 1 mean one more page click and no
    // new button report.
    QCOMPARE(pageClicks.count(), 2);
    QCOMPARE(buttonClicks.count(), 1);
}

void tst_progressbar::pageSetsDelegateOnMappedColumns()
{
    QStandardItemModel model;
    common_widget page(&model);
    QTableView* table = page.createTableView({}, QStringList{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"});
    // Role 40 is not one the delegate knows, so its column 9 must keep the table's own delegate.
    // Column 11 is the last of the twelve, which checks the upper end.
    const QMap<int, int> roles{{progressbar::ProgressRole, 2}, {progressbar::StateRole, 3},
                               {progressbar::SyncRole, 7}, {progressbar::DownloadVersionRole, 11}, {40, 9}};
    auto* delegate = new progressbar(roles, &page);
    page.setProgressDelegate(roles, delegate);
    for (int column = 0; column < 12; ++column) {
        const bool mapped = column == 2 || column == 3 || column == 7 || column == 11;
        // Checked in both directions: mapped columns have this very delegate, and the others do
        // not.
        QCOMPARE(table->itemDelegateForColumn(column) == delegate, mapped);
    }
    delete table;
}

// Painting, palettes and tables need a full QApplication, which this macro creates.
QTEST_MAIN(tst_progressbar)
#include "tst_progressbar.moc"
