/*
 * Builds pages with common_widget over an in-memory model and checks the parts it hands back:
 * button row, tool row, table, page bar and cell access, then the separate location header. The
 * last test puts these parts together into a full upload page and saves it as a picture. Tests
 * build their own objects on the stack and share nothing but the application style sheet, which
 * that last test sets and then empties. The model is declared before the page that points to it,
 * so it outlives the page. Parts that no page layout adopts are held in a unique_ptr declared
 * after the page, so they are destroyed first.
 */
#include "foundation/widgets/LocationHeader.h"
#include "foundation/widgets/common_widget.h"
#include "foundation/widgets/my_model.h"
#include "foundation/widgets/progressbar.h"
#include "support/TestPaths.h"
#include "support/WidgetGrab.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>

class tst_common_widget : public QObject
{
    Q_OBJECT

private slots:
    void fillsPageBackground();
    void buttonRow();
    void toolLayoutSpacing_data();
    void toolLayoutSpacing();
    void tableHidesColumnsWithoutWidth();
    void pageBarOrderAndWidths();
    void pageBarWithWrongCountDoesNotCrash();
    void cellAccess();
    void locationHeader();
    void grabJobStateTable();
};

void tst_common_widget::fillsPageBackground()
{
    QStandardItemModel model;
    common_widget page(&model);
    QVERIFY(page.autoFillBackground());
    // A palette keeps separate colours for each group, so a page that set just the active one
    // would change shade when its window lost focus or was disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        QCOMPARE(page.palette().color(group, QPalette::Window), QColor(216, 222, 228));
    QCOMPARE(page.model(), &model);
    QVERIFY(!page.tableView());
    QVERIFY(!page.pageBar());
}

void tst_common_widget::buttonRow()
{
    QStandardItemModel model;
    common_widget page(&model);
    QPushButton add(QStringLiteral("添加文件"));
    QPushButton start(QStringLiteral("开始上传"));
    // The null entry is skipped without leaving a gap, so the start button sits at index 1. The
    // layout has no parent widget, so it doesn't adopt the stack buttons, and deleting it leaves
    // them alone.
    std::unique_ptr<QHBoxLayout> layout(page.createButtonLayout({&add, nullptr, &start}));
    QCOMPARE(layout->count(), 3);   // two buttons and the stretch
    QCOMPARE(layout->itemAt(0)->widget(), &add);
    QCOMPARE(layout->itemAt(1)->widget(), &start);
    QVERIFY(layout->itemAt(2)->spacerItem());
    for (QPushButton* button : {&add, &start}) {
        QCOMPARE(button->size(), QSize(120, 40));
        QCOMPARE(button->minimumSize(), QSize(120, 40));
        QCOMPARE(button->maximumSize(), QSize(120, 40));
        QCOMPARE(button->font().pointSize(), 12);
        QCOMPARE(button->font().family(), QStringLiteral("微软雅黑"));
        QVERIFY(!button->icon().isNull());
    }
}

// Spacing depends on the exact number of widgets: three give 50, while two and four, on either
// side of it, stay at 10.
void tst_common_widget::toolLayoutSpacing_data()
{
    QTest::addColumn<int>("widgets");
    QTest::addColumn<int>("spacing");
    QTest::newRow("one") << 1 << 10;
    QTest::newRow("two") << 2 << 10;
    QTest::newRow("three") << 3 << 50;
    QTest::newRow("four") << 4 << 10;
}

void tst_common_widget::toolLayoutSpacing()
{
    QFETCH(int, widgets);
    QStandardItemModel model;
    common_widget page(&model);
    QPushButton button(QStringLiteral("新增"));
    QList<QWidget*> list;
    // The labels belong to the page from the start, because a layout doesn't delete the widgets it
    // holds.
    for (int i = 0; i < widgets; ++i)
        list << new QLabel(QString::number(i), &page);
    std::unique_ptr<QHBoxLayout> layout(page.createToolLayout({&button}, list));
    QTEST(layout->spacing(), "spacing");
    QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 20, 0));
    // Button row, spacer, then the widgets in order.
    QCOMPARE(layout->count(), 2 + widgets);
    QVERIFY(layout->itemAt(0)->layout());
    QCOMPARE(layout->itemAt(1)->spacerItem()->sizeHint(), QSize(100, 10));
    for (int i = 0; i < widgets; ++i)
        QCOMPARE(layout->itemAt(2 + i)->widget(), list.at(i));
}

void tst_common_widget::tableHidesColumnsWithoutWidth()
{
    my_model model;
    common_widget page(&model);
    const QStringList headers{"文件", "渠道", "MD5", "进度", "状态"};
    // Widths are matched by header text, not by position: 文件 lands on column 0 and 状态 on column 4.
    // 渠道 and 进度 have no entry and MD5 has width 0, so columns 1, 3 and 2 are hidden. 其他 names no
    // header and adds no column.
    std::unique_ptr<QTableView> table(page.createTableView({{"文件", 260}, {"MD5", 0}, {"状态", 90}, {"其他", 50}}, headers));
    QCOMPARE(page.tableView(), table.get());
    QCOMPARE(table->model(), &model);
    QCOMPARE(model.columnCount(), 5);
    for (int i = 0; i < headers.size(); ++i)
        QCOMPARE(model.headerData(i, Qt::Horizontal).toString(), headers.at(i));

    QCOMPARE(table->columnWidth(0), 260);
    QCOMPARE(table->columnWidth(4), 90);
    for (int hidden : {1, 2, 3}) {   // missing from the map, or mapped to 0
        QVERIFY(table->isColumnHidden(hidden));
    }
    QVERIFY(!table->isColumnHidden(0));
    QVERIFY(!table->isColumnHidden(4));

    QVERIFY(table->hasMouseTracking());
    QVERIFY(!table->showGrid());
    QVERIFY(table->verticalHeader()->isHidden());
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(table->focusPolicy(), Qt::NoFocus);
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
}

void tst_common_widget::pageBarOrderAndWidths()
{
    QStandardItemModel model;
    common_widget page(&model);
    auto* label = new QLabel(QStringLiteral("1/3页"));
    auto* spin = new QSpinBox;
    auto* jump = new QPushButton(QStringLiteral("跳转"));
    // The three widgets are made without a parent. The bar's layout adopts them, so deleting the
    // bar deletes them too.
    std::unique_ptr<QWidget> bar(page.createPageBar({label, spin, jump}));
    QCOMPARE(page.pageBar(), bar.get());
    auto* layout = qobject_cast<QHBoxLayout*>(bar->layout());
    QVERIFY(layout);
    QCOMPARE(layout->spacing(), 40);
    QCOMPARE(layout->count(), 5);
    QCOMPARE(layout->itemAt(0)->widget(), label);
    QVERIFY(layout->itemAt(1)->spacerItem());
    QCOMPARE(layout->itemAt(2)->widget(), spin);
    QCOMPARE(layout->itemAt(3)->widget(), jump);
    QVERIFY(layout->itemAt(4)->spacerItem());
    // The limits differ in kind: the spin box can't grow past 75, while the button can't shrink
    // below 75 but may widen for its text.
    QCOMPARE(spin->maximumWidth(), 75);
    QCOMPARE(jump->minimumWidth(), 75);
    QCOMPARE(label->parentWidget(), bar.get());
}

void tst_common_widget::pageBarWithWrongCountDoesNotCrash()
{
    QStandardItemModel model;
    common_widget page(&model);
    // Has to come before the call that warns. It also makes the test fail if the warning never
    // appears, and it covers one message, so the second call needs its own.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("expected 3 widgets"));
    std::unique_ptr<QWidget> empty(page.createPageBar({}));
    QVERIFY(empty->layout());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("expected 3 widgets"));
    std::unique_ptr<QWidget> one(page.createPageBar({new QLabel}));
    QCOMPARE(one->layout()->count(), 3);
}

void tst_common_widget::cellAccess()
{
    my_model model;
    common_widget page(&model);
    std::unique_ptr<QTableView> table(page.createTableView({{"文件", 100}}, {"文件", "渠道", "MD5", "进度", "状态"}));
    QCOMPARE(page.getRowCount(), 0);
    item_data row;
    row.setFilePath(QStringLiteral("/a/游戏.apk"));
    row.state = 4;
    model.appendRecord(row);
    QCOMPARE(page.getRowCount(), 1);
    QCOMPARE(page.getCellData(0, 0).toString(), QStringLiteral("/a/游戏.apk"));
    QCOMPARE(page.getCellData(0, 4).toInt(), 4);
    // A row or column outside the table gives an invalid QVariant, which callers can tell apart
    // from an empty text.
    QVERIFY(!page.getCellData(3, 0).isValid());
    QVERIFY(!page.getCellData(0, 40).isValid());

    // An item replaces the one before and is centred in the table font; the
    // record still gives the text.
    page.setCellItem(0, 1, new QStandardItem(QStringLiteral("first")));
    auto* second = new QStandardItem(QStringLiteral("second"));
    // Set to the left on purpose, so the centred result below proves that setCellItem overrides
    // the item's own alignment.
    second->setTextAlignment(Qt::AlignLeft);
    page.setCellItem(0, 1, second);
    QCOMPARE(model.item(0, 1), second);
    QCOMPARE(second->textAlignment(), Qt::AlignCenter);
    QCOMPARE(second->font().family(), QStringLiteral("微软雅黑"));
    QCOMPARE(second->font().pointSize(), 9);
    // The row's chid was never set, so the cell reads empty even though the item placed there says
    // "second".
    QCOMPARE(page.getCellData(0, 1).toString(), QString());   // chid of the record

    // On a plain model the item's own text shows.
    QStandardItemModel records;
    common_widget recordPage(&records);
    // The model starts empty and grows to hold the cell: an item in row 2 makes three rows, the
    // first two blank.
    recordPage.setCellItem(2, 3, new QStandardItem(QStringLiteral("完成")));
    QCOMPARE(recordPage.getRowCount(), 3);
    QCOMPARE(recordPage.getCellData(2, 3).toString(), QStringLiteral("完成"));
    recordPage.setCellItem(-1, 0, new QStandardItem);   // refused, not leaked
    QCOMPARE(recordPage.getRowCount(), 3);
}

void tst_common_widget::locationHeader()
{
    QWidget page;
    const QString text = QStringLiteral("您的位置：IOS热更 » <font color='#16A5FD'>IOS热更</font>");
    auto* layout = addLocationHeader(text);
    // Installing the layout hands it and its labels to the page. Until then the labels have no
    // parent, which is what the last check relies on.
    page.setLayout(layout);
    QCOMPARE(layout->count(), 3);
    auto* marker = qobject_cast<QLabel*>(layout->itemAt(0)->widget());
    auto* location = qobject_cast<QLabel*>(layout->itemAt(1)->widget());
    QVERIFY(marker && location);
    QVERIFY(layout->itemAt(2)->spacerItem());
    QVERIFY(!marker->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(location->text(), text);
    QCOMPARE(location->textFormat(), Qt::AutoText);
    QCOMPARE(location->font().pointSize(), 10);
    QCOMPARE(location->parentWidget(), &page);
}

void tst_common_widget::grabJobStateTable()
{
    // An upload page as the job pages build it, in the console's style sheet:
    // one row in every job state.
    QFile sheet(testpaths::sourceDir() + QStringLiteral("/resources/qss/white.css"));
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromLatin1(sheet.readAll()));
    my_model model;
    common_widget page(&model);
    page.resize(980, 640);
    // The buttons must be declared after the page. The layout makes them its children, so they
    // have to be destroyed before it; otherwise the page would try to delete stack objects.
    QPushButton add(QStringLiteral("添加文件"));
    QPushButton upload(QStringLiteral("开始上传"));
    const QStringList headers{"文件路径", "渠道号", "MD5", "上传进度", "状态", "操作", "下载", "进度", "大小", "删除"};
    QTableView* table = page.createTableView(
        {{"文件路径", 300}, {"渠道号", 70}, {"上传进度", 170}, {"状态", 100}, {"操作", 90}, {"下载", 90}, {"删除", 90}},
        headers);
    // The values are column positions in the headers list, such as 3 for 上传进度 and 9 for 删除, so
    // reordering the headers means changing this map as well.
    const QMap<int, int> roles{{progressbar::ProgressRole, 3}, {progressbar::StateRole, 4},
                               {progressbar::UploadRole, 5}, {progressbar::DownloadRole, 6},
                               {progressbar::DeleteRole, 9}};
    page.setProgressDelegate(roles, new progressbar(roles, &page));

    auto* pager = page.createPageBar({new QLabel(QStringLiteral("1/2页")), new QSpinBox, new QPushButton(QStringLiteral("跳转"))});
    auto* layout = new QVBoxLayout(&page);
    layout->addLayout(addLocationHeader(QStringLiteral("您的位置：小包制作 » <font color='#16A5FD'>安卓小包</font>")));
    layout->addLayout(page.createButtonLayout({&add, &upload}));
    layout->addWidget(table);
    layout->addWidget(pager);

    const QList<int> states{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 21};
    for (int i = 0; i < states.size(); ++i) {
        item_data row;
        row.setFilePath(QStringLiteral("D:/packages/游戏包_%1.apk").arg(states.at(i)));
        row.setChid(QStringLiteral("80001"));
        row.size = 2048;
        // State 1 shows a part-filled bar, 768 of 2048 or 37.5 percent; state 0 shows none, and
        // the other states show a full one.
        row.progress = states.at(i) == 1 ? 768 : (states.at(i) == 0 ? 0 : 2048);
        row.state = states.at(i);
        model.appendRecord(row);
    }
    table->selectRow(2);
    page.show();
    // The picture isn't compared with anything: the test passes once it is saved, and the logged
    // path lets someone judge it by eye.
    const QString path = grabs::grabToPng(&page, QStringLiteral("job_state_table"));
    QVERIFY2(!path.isEmpty(), "grab not saved");
    qInfo("grab: %s", qPrintable(path));
    qApp->setStyleSheet(QString());
}

QTEST_MAIN(tst_common_widget)
#include "tst_common_widget.moc"
