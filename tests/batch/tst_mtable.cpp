// The batch result table: one line per channel under its heading row.

#include "batch/MTable.h"
#include "support/ConsoleLook.h"
#include "support/ModalAnswerer.h"
#include "support/WidgetGrab.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using Lines = QList<BatchResult>;
// addColumn() and QFETCH hand each row's value over through Qt's meta-type system, so the list
// type has to be declared to it first.
Q_DECLARE_METATYPE(Lines)

class tst_mtable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyConsoleLook(); }
    void rows_data();
    void rows();
    void closesByItsButtonOrTitleBar_data();
    void closesByItsButtonOrTitleBar();
};

void tst_mtable::rows_data()
{
    QTest::addColumn<Lines>("lines");
    QTest::newRow("no lines: the heading only") << Lines {};
    QTest::newRow("one line") << Lines {{"xqzj_official", "更新成功"}};
    QTest::newRow("an empty result keeps its row")
        << Lines {{"星穹战记-应用宝", "修改成功"}, {"星穹战记-华为应用市场", ""}, {"", "渠道不存在"}};
    // The first text runs to 40 characters and the second gets 30 more appended, while a short
    // second line checks that the row after a long one still holds its own texts.
    QTest::newRow("long texts") << Lines {{QString(40, QChar(0x6E20)), QStringLiteral("versionCode 150 须大于当前版本的 190，")
                                                                         + QString(30, QChar(0x8BF7))}, {"b", "c"}};
}

void tst_mtable::rows()
{
    QFETCH(Lines, lines);
    int count = lines.size();
    MTable table(count);
    table.setResults(lines);

    QVERIFY(table.windowFlags().testFlag(Qt::FramelessWindowHint));
    // The same width is expected for every data row, so long texts must not widen the window.
    QCOMPARE(table.width(), 450);
    // The same words also when the table reports a batch update.
    QCOMPARE(table.findChild<QLabel*>(QStringLiteral("label"))->text(), QStringLiteral("批量编辑处理结果"));
    // isHidden() asks whether the button itself was hidden; !isVisible() would also pass for a
    // button that merely sits in a window not yet shown.
    QVERIFY(table.findChild<QPushButton*>(QStringLiteral("pushButton"))->isHidden());

    QTableWidget* cells = table.table();
    // The heading is an ordinary row 0, with Qt's own headers hidden, so result i sits in row i +
    // 1: three lines make four rows.
    QCOMPARE(cells->rowCount(), lines.size() + 1);
    QCOMPARE(cells->columnCount(), 2);
    QVERIFY(cells->horizontalHeader()->isHidden());
    QVERIFY(cells->verticalHeader()->isHidden());
    QCOMPARE(cells->item(0, 0)->text(), QStringLiteral("ClientChid"));
    QCOMPARE(cells->item(0, 1)->text(), QStringLiteral("结果"));
    QCOMPARE(cells->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(cells->item(0, 0)->font().pointSize(), 12);
    for (int i = 0; i < lines.size(); ++i) {
        QCOMPARE(cells->item(i + 1, 0)->text(), lines.at(i).first);
        QCOMPARE(cells->item(i + 1, 1)->text(), lines.at(i).second);
        QCOMPARE(cells->item(i + 1, 1)->textAlignment(), int(Qt::AlignCenter));
        QCOMPARE(cells->item(i + 1, 1)->font().pointSize(), 9);
    }
    // The data rows have 0, 1, 3 and 2 lines, so each one gets its own picture name.
    grabs::grabToPng(&table, QStringLiteral("mtable-%1-lines").arg(lines.size()));
}

void tst_mtable::closesByItsButtonOrTitleBar_data()
{
    QTest::addColumn<bool>("titleBar");
    QTest::newRow("确定") << false;
    QTest::newRow("title bar") << true;
}

void tst_mtable::closesByItsButtonOrTitleBar()
{
    QFETCH(bool, titleBar);
    int count = 1;
    MTable table(count);
    table.setResults({{"a", "b"}});
    // The answer is set up before exec(), which blocks until the dialog closes.
    ModalAnswerer answer;
    if (titleBar)
        answer.close();
    else
        answer.pressText(QStringLiteral("确定"));
    table.exec();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QVERIFY(!table.isVisible());
}

QTEST_MAIN(tst_mtable)
#include "tst_mtable.moc"
