/*
 * Exercises the table delegates mostly without a view: cells are painted into images, mouse events
 * are handed straight to editorEvent, and the results are read from pixels, signals and model
 * data. The helpers at the top supply the style option, the painted cell, the click and a filled
 * linkage row. The rule that forbids uploads acts on the model, so its tests change rows and then
 * read the state column. Two tests show real windows: one tries to open editors, the other puts
 * several delegates on a page and saves a picture.
 */
#include "foundation/widgets/Check_box_deletega.h"
#include "foundation/widgets/Linedeletega.h"
#include "foundation/widgets/LinkageUploadRule.h"
#include "foundation/widgets/RODelegate.h"
#include "foundation/widgets/ReadOnlyDelegate.h"
#include "foundation/widgets/TableCellPainter.h"
#include "foundation/widgets/deletage_button.h"
#include "foundation/widgets/deletedelegate.h"
#include "foundation/widgets/deletega.h"
#include "foundation/widgets/my_delegate.h"
#include "foundation/widgets/progressbar.h"
#include "support/Patience.h"
#include "support/TestPaths.h"
#include "support/WidgetGrab.h"

#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Stands in for the option a view would prepare. Delegates called directly get their rectangle,
// enabled and selected state and colours from here.
QStyleOptionViewItem cellOption(const QRect& rect, bool selected = false)
{
    QStyleOptionViewItem option;
    option.rect = rect;
    option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
    option.palette = QApplication::palette();
    return option;
}

QImage paintCell(const QAbstractItemDelegate& delegate, const QModelIndex& index, bool selected = false)
{
    QImage image(160, 36, QImage::Format_ARGB32_Premultiplied);
    // Starting fully transparent means that any pixel with some alpha was put there by the
    // delegate; isBlank relies on this.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    delegate.paint(&painter, cellOption(image.rect(), selected), index);
    return image;
}

// Looks at alpha alone, so a white background counts as painted just as text does.
bool isBlank(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

// Sends a left click (press and release at `pos`) to the delegate; the
// reported texts.
QStringList clickCell(QAbstractItemDelegate& delegate, QAbstractItemModel& model, const QModelIndex& index,
                      const QPoint& pos)
{
    QStringList texts;
    // The string form of the signal is needed because QAbstractItemDelegate has no buttonClicked;
    // the name is looked up at run time in the actual delegate.
    QSignalSpy spy(&delegate, SIGNAL(buttonClicked(QModelIndex, QString)));
    // The same 160 by 36 cell that paintCell draws, so positions within the picture and positions
    // of clicks agree.
    const QStyleOptionViewItem option = cellOption(QRect(0, 0, 160, 36));
    QMouseEvent press(QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    delegate.editorEvent(&press, &model, option, index);
    delegate.editorEvent(&release, &model, option, index);
    for (const auto& args : spy) {
        // A report for another index is left out, so a delegate naming the wrong cell looks like
        // one that stayed silent. Reporting on both press and release would give two texts and
        // fail the comparisons.
        if (args.at(0).toModelIndex() == index)
            texts << args.at(1).toString();
    }
    return texts;
}

// A linkage-page row: path (0), state (3), the three choices (4, 6, 8), bytes
// sent and total (12, 13).
QList<QStandardItem*> linkageRow(const QString& path, int state, bool first, bool second, bool third)
{
    // The items have no owner until the caller hands the list to a model, which then deletes them.
    QList<QStandardItem*> items;
    for (int column = 0; column < 14; ++column)
        items << new QStandardItem;
    items[0]->setData(path, Qt::DisplayRole);
    items[3]->setData(state, Qt::DisplayRole);
    items[4]->setData(first, Qt::DisplayRole);
    items[6]->setData(second, Qt::DisplayRole);
    items[8]->setData(third, Qt::DisplayRole);
    items[12]->setData(0, Qt::DisplayRole);
    items[13]->setData(0, Qt::DisplayRole);
    return items;
}

int stateOf(const QStandardItemModel& model, int row)
{
    // An empty or missing cell also reads as 0, which is the waiting state.
    return model.data(model.index(row, LinkageUploadRule::StateColumn)).toInt();
}

} // namespace

class tst_table_delegates : public QObject
{
    Q_OBJECT

private slots:
    void noDelegateOpensAnEditor();
    void linkageStateTexts_data();
    void linkageStateTexts();
    void linkageResultThatDidNotCome();
    void buttonsByColumn();
    void buttonClicksAreReported();
    void checkBoxPictures_data();
    void checkBoxPictures();
    void nameRule_data();
    void nameRule();
    void ruleIsDecidedWhenRowsChange();
    void deletegaInstallsRuleForUnwatchedModel();
    void grabDelegateTables();
};

void tst_table_delegates::noDelegateOpensAnEditor()
{
    QStandardItemModel model(2, 16);
    for (int column = 0; column < 16; ++column)
        model.setData(model.index(0, column), QStringLiteral("text"));
    QTableView view;
    view.setModel(&model);
    // The view asks for an editor on every occasion, so where none appears it is the delegate that
    // refused.
    view.setEditTriggers(QAbstractItemView::AllEditTriggers);
    // Wide enough for the clicked cells, up to column 10, to lie inside the viewport; a click
    // outside it would reach no cell.
    view.resize(1600, 200);

    // The view does not take ownership of delegates set on it, so they get it as parent to be
    // deleted with it.
    QList<QAbstractItemDelegate*> delegates{new ReadOnlyDelegate(&view), new RODelegate(&view),
                                            new my_delegate(&view), new Check_box_deletega("0", &view),
                                            new Linedeletega(&view), new deletega("上传", &view)};
    for (int i = 0; i < delegates.size(); ++i)
        view.setItemDelegateForColumn(i, delegates.at(i));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    for (int column = 0; column < delegates.size(); ++column) {
        // The delegate is asked directly first, then through the view with a click, a double click
        // and F2, the usual edit key.
        QVERIFY(!delegates.at(column)->createEditor(view.viewport(), cellOption(QRect()), model.index(0, column)));
        const QPoint centre = view.visualRect(model.index(0, column)).center();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        QTest::keyClick(view.viewport(), Qt::Key_F2);
        QVERIFY2(view.findChildren<QLineEdit*>().isEmpty(), qPrintable(QString::number(column)));
    }
    // The control: a plain column does open an editor.
    const QPoint plain = view.visualRect(model.index(0, 10)).center();
    // Without this control the loop above would also pass if the clicks never arrived or if
    // editors were not QLineEdits. The check after it keeps handling events until the editor turns
    // up.
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, plain);
    QTRY_VERIFY(!view.findChildren<QLineEdit*>().isEmpty());
}

void tst_table_delegates::linkageStateTexts_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<qint64>("sent");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("text");
    const qint64 mb = 1024 * 1024;
    QTest::newRow("0") << 0 << qint64(0) << qint64(0) << "等待上传";
    QTest::newRow("1") << 1 << qint64(0) << qint64(0) << "禁止上传";
    // One of four megabytes is 25.00%. The share is shown with two decimals, except for the
    // finished upload two rows down, which reads 100% without any.
    QTest::newRow("2 quarter") << 2 << mb << 4 * mb << "上传中 25.00%";
    QTest::newRow("2 three eighths") << 2 << qint64(3) << qint64(8) << "上传中 37.50%";
    QTest::newRow("2 all") << 2 << 4 * mb << 4 * mb << "上传中 100%";
    // With a total of zero there is no share to work out, so the text stops after the state and
    // nothing is divided by zero.
    QTest::newRow("2 no total") << 2 << mb << qint64(0) << "上传中";
    // Both sizes exceed 2147483647, the largest 32-bit int, so the counts have to stay 64 bits
    // wide all the way: 3 of 4 thousand million is 75.00%.
    QTest::newRow("2 big") << 2 << qint64(3'000'000'000LL) << qint64(4'000'000'000LL) << "上传中 75.00%";
    QTest::newRow("3") << 3 << qint64(0) << qint64(0) << "上传完成";
    QTest::newRow("4") << 4 << qint64(0) << qint64(0) << "上传失败";
    QTest::newRow("5") << 5 << qint64(0) << qint64(0) << "加固中";
    QTest::newRow("6") << 6 << qint64(0) << qint64(0) << "加固完成";
    QTest::newRow("7") << 7 << qint64(0) << qint64(0) << "加固失败";
    QTest::newRow("8") << 8 << qint64(0) << qint64(0) << "分包中";
    QTest::newRow("9") << 9 << qint64(0) << qint64(0) << "分包完成";
    QTest::newRow("10") << 10 << qint64(0) << qint64(0) << "分包失败";
    QTest::newRow("11") << 11 << qint64(0) << qint64(0) << "热更完成";
    QTest::newRow("12") << 12 << qint64(0) << qint64(0) << "热更失败";
    QTest::newRow("13") << 13 << qint64(0) << qint64(0) << "热更中";
    // State 14 is a gap in the middle of the numbers. It gives an empty text, as do the values
    // past either end.
    QTest::newRow("14 has none") << 14 << qint64(0) << qint64(0) << "";
    QTest::newRow("15") << 15 << qint64(0) << qint64(0) << "联动失败";
    QTest::newRow("16") << 16 << qint64(0) << qint64(0) << "合并完成";
    QTest::newRow("17 has none") << 17 << qint64(0) << qint64(0) << "";
    QTest::newRow("-1 has none") << -1 << qint64(0) << qint64(0) << "";
}

void tst_table_delegates::linkageStateTexts()
{
    QFETCH(int, state);
    QFETCH(qint64, sent);
    QFETCH(qint64, total);
    QFETCH(QString, text);
    // The same expected text is checked along three paths: from plain numbers, from the cells of a
    // row, and by whether painting leaves any mark.
    QCOMPARE(Linedeletega::stateText(state, sent, total), text);

    // Read from the row as the delegate reads it.
    QStandardItemModel model;
    model.appendRow(linkageRow(QStringLiteral("/a.apk"), state, false, false, false));
    // linkageRow sets both counts to zero, so the row's own numbers go in afterwards.
    model.setData(model.index(0, Linedeletega::kSentColumn), sent);
    model.setData(model.index(0, Linedeletega::kTotalColumn), total);
    QCOMPARE(Linedeletega::textFor(model.index(0, 3)), text);
    const Linedeletega delegate;
    // A state without a text must paint nothing at all, not even a background.
    QCOMPARE(isBlank(paintCell(delegate, model.index(0, 3))), text.isEmpty());
}

// A row whose result did not come says so after its state, in red where the
// selection's blue does not drown it.
void tst_table_delegates::linkageResultThatDidNotCome()
{
    QStandardItemModel model;
    model.appendRow(linkageRow(QStringLiteral("/a.apk"), 9, true, false, false));
    const QModelIndex state = model.index(0, 3);
    const Linedeletega delegate;
    // Counts clearly red pixels. Pure red (255, 0, 0) counts, while white fails on green and blue,
    // and black fails on red. The alpha limit leaves out faint edges of the letters.
    const auto reddish = [](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = QColor::fromRgba(image.pixel(x, y));
                count += pixel.alpha() > 128 && pixel.red() > 150 && pixel.green() < 90 && pixel.blue() < 90 ? 1 : 0;
            }
        }
        return count;
    };
    QCOMPARE(Linedeletega::textFor(state), QStringLiteral("分包完成"));
    QCOMPARE(reddish(paintCell(delegate, state)), 0);

    model.setData(state, true, Linedeletega::kDownloadFailedRole);
    QCOMPARE(Linedeletega::textFor(state), QStringLiteral("分包完成，下载失败"));
    // Asking for more than 20 pixels and not for an exact number leaves room for differences
    // between fonts.
    QVERIFY(reddish(paintCell(delegate, state)) > 20);
    QCOMPARE(reddish(paintCell(delegate, state, true)), 0);
    // The model may name whose result it was.
    model.setData(state, QStringLiteral("加固下载失败"), Linedeletega::kDownloadFailedTextRole);
    QCOMPARE(Linedeletega::textFor(state), QStringLiteral("分包完成，加固下载失败"));
    // The flag alone decides: the text set above is still in the model, yet the failure is no
    // longer mentioned.
    model.setData(state, false, Linedeletega::kDownloadFailedRole);
    QCOMPARE(Linedeletega::textFor(state), QStringLiteral("分包完成"));
}

void tst_table_delegates::buttonsByColumn()
{
    QCOMPARE(my_delegate::buttonText(3), QStringLiteral("编辑"));
    QCOMPARE(my_delegate::buttonText(4), QStringLiteral("删除"));
    QCOMPARE(my_delegate::buttonText(2), QString());

    // One column more than the button needs, so that both neighbours of column 15, 14 and 16, can
    // be shown to stay empty.
    QStandardItemModel model(1, 17);
    for (int column = 0; column < 17; ++column)
        model.setData(model.index(0, column), QStringLiteral("text"));

    // deletage_button draws only in column 15, and nothing elsewhere.
    const deletage_button view;
    QVERIFY(!isBlank(paintCell(view, model.index(0, 15))));
    for (int column : {0, 3, 14, 16})
        QVERIFY(isBlank(paintCell(view, model.index(0, column))));

    // The others draw their button wherever they are set.
    const deletedelegate remove;
    QVERIFY(!isBlank(paintCell(remove, model.index(0, 2))));
    // An invalid index must be accepted without drawing anything.
    QVERIFY(isBlank(paintCell(remove, QModelIndex())));
    const deletega upload(QStringLiteral("上传"));
    QVERIFY(!isBlank(paintCell(upload, model.index(0, 5))));
    const my_delegate merge;
    // Painted as selected, so the button has to show on the selection as well.
    QVERIFY(!isBlank(paintCell(merge, model.index(0, 3), true)));
}

void tst_table_delegates::buttonClicksAreReported()
{
    // The cells are left empty on purpose: the reported text comes from the delegate and not from
    // the model.
    QStandardItemModel model(1, 17);
    // The middle of the 160 by 36 cell that clickCell uses.
    const QPoint centre(80, 18);
    const QPoint inset(3, 18);   // beside the button, inside the cell

    my_delegate merge;
    QCOMPARE(clickCell(merge, model, model.index(0, 3), centre), QStringList{"编辑"});
    QCOMPARE(clickCell(merge, model, model.index(0, 4), centre), QStringList{"删除"});
    QCOMPARE(clickCell(merge, model, model.index(0, 4), inset), QStringList());
    // Column 5 has no button text, so a click in its middle reports nothing, although the same
    // point works in columns 3 and 4.
    QCOMPARE(clickCell(merge, model, model.index(0, 5), centre), QStringList());

    deletage_button view;
    QCOMPARE(clickCell(view, model, model.index(0, 15), centre), QStringList{"查看"});
    QCOMPARE(clickCell(view, model, model.index(0, 14), centre), QStringList());

    deletedelegate remove;
    // The two points fix the left edge of this button somewhere after x = 2 and no later than x =
    // 10.
    QCOMPARE(clickCell(remove, model, model.index(0, 2), QPoint(10, 18)), QStringList{"删除"});
    QCOMPARE(clickCell(remove, model, model.index(0, 2), QPoint(2, 18)), QStringList());

    deletega detail(QStringLiteral("详情"));
    QCOMPARE(clickCell(detail, model, model.index(0, 7), centre), QStringList{"详情"});
    // The cell's rows run from 0 to 35, so this is its lowest line, below the button.
    QCOMPARE(clickCell(detail, model, model.index(0, 7), QPoint(80, 35)), QStringList());

    // The check box reports the value it showed; the page toggles it.
    model.setData(model.index(0, 4), true);
    Check_box_deletega check(QStringLiteral("0"));
    QSignalSpy checks(&check, &Check_box_deletega::checkClicked);
    // No press is sent before it, so the release alone has to bring the report.
    QMouseEvent release(QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    check.editorEvent(&release, &model, cellOption(QRect(0, 0, 160, 36)), model.index(0, 4));
    QCOMPARE(checks.count(), 1);
    QCOMPARE(checks.first().at(1).toBool(), true);
    // The delegate must not write to the model. If it toggled the value too, the page's own toggle
    // would undo it.
    QCOMPARE(model.data(model.index(0, 4)).toBool(), true);
}

void tst_table_delegates::checkBoxPictures_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("picture");
    QTest::newRow("check on") << "0" << true << ":ui_image/check_ok.png";
    QTest::newRow("check off") << "0" << false << ":ui_image/check_cannel.png";
    QTest::newRow("radio on") << "1" << true << ":ui_image/radio_on.png";
    QTest::newRow("radio off") << "1" << false << ":ui_image/radio_off.png";
    // "0" is the one mode with check pictures here; anything else falls back to the radio pair.
    QTest::newRow("other mode is radio") << "x" << false << ":ui_image/radio_off.png";
}

void tst_table_delegates::checkBoxPictures()
{
    QFETCH(QString, mode);
    QFETCH(bool, checked);
    QFETCH(QString, picture);
    const Check_box_deletega delegate(mode);
    QCOMPARE(delegate.picturePath(checked), picture);
    // Both spellings of the resource path find the picture.
    QVERIFY(!QPixmap(picture).isNull());
    QVERIFY(!QPixmap(QString(picture).replace(":ui_image", ":/ui_image")).isNull());

    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), checked);
    QVERIFY(!isBlank(paintCell(delegate, model.index(0, 0))));
}

void tst_table_delegates::nameRule_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("unsafe");
    QTest::newRow("plain") << "D:/包/game_v1.apk" << false;   // the folder does not count
    QTest::newRow("chinese") << "D:/pkg/游戏.apk" << true;
    QTest::newRow("blank") << "D:/pkg/my game.apk" << true;
    QTest::newRow("tab") << "D:/pkg/my\tgame.apk" << true;
    // A check of the part before the first dot would see just "game" and miss the blank, so the
    // rest of the name has to be looked at too.
    QTest::newRow("after the first dot") << "D:/pkg/game.v1 final.apk" << true;
    QTest::newRow("chinese after the first dot") << "D:/pkg/game.测试.apk" << true;
    // Built from the code point so that the edge is exact. The range runs from 0x4e00 to 0x9fa5
    // with both ends included; 0x9fa6 two rows down is already outside.
    QTest::newRow("first ideograph") << QString("D:/pkg/a") + QChar(0x4e00) + ".apk" << true;
    QTest::newRow("last ideograph") << QString("D:/pkg/a") + QChar(0x9fa5) + ".apk" << true;
    QTest::newRow("beyond the range") << QString("D:/pkg/a") + QChar(0x9fa6) + ".apk" << false;
    // Being outside ASCII is not enough to be refused: these letters lie beyond the ideograph
    // range.
    QTest::newRow("fullwidth letters") << "D:/pkg/ａｐｋ.apk" << false;
}

void tst_table_delegates::nameRule()
{
    QFETCH(QString, path);
    QFETCH(bool, unsafe);
    QCOMPARE(LinkageUploadRule::nameIsUnsafe(path), unsafe);
    // Only the subpackaging choice alone (or with the third) forbids, and only a waiting row.
    for (int mask = 0; mask < 8; ++mask) {
        for (int state : {0, 1, 2, 3}) {
            // The first choice counts 1, the second 2 and the third 4. Mask 2 is the second alone
            // and 6 is the second with the third; 3 and 7 include the first, which lifts the ban.
            const bool expected = unsafe && (mask == 2 || mask == 6) && state == 0;
            QCOMPARE(LinkageUploadRule::forbids(path, mask, state), expected);
        }
    }
    QCOMPARE(LinkageUploadRule::choiceMask(true, false, false), 1);
    QCOMPARE(LinkageUploadRule::choiceMask(false, true, true), 6);
}

void tst_table_delegates::ruleIsDecidedWhenRowsChange()
{
    QStandardItemModel model;
    model.appendRow(linkageRow(QStringLiteral("D:/a/游戏.apk"), 0, false, true, false));   // forbidden once watched
    model.appendRow(linkageRow(QStringLiteral("D:/a/游戏.apk"), 0, true, true, false));    // hardening too: allowed
    model.appendRow(linkageRow(QStringLiteral("D:/a/my game.apk"), 2, false, true, false)); // already uploading
    model.appendRow(linkageRow(QStringLiteral("D:/a/game.apk"), 0, false, true, true));    // plain name

    // No view anywhere: the model holds the verdict.
    LinkageUploadRule* rule = LinkageUploadRule::install(&model);
    QVERIFY(rule);
    // A second call finds the rule already on the model and returns it, so callers need not keep
    // track of whether one was installed.
    QCOMPARE(LinkageUploadRule::install(&model), rule);
    // Rows present before the install are decided at once, without an event loop. Row 0 has mask 2
    // and state 0 and becomes 1; row 1 has mask 3, row 2 is no longer waiting and row 3 has a
    // plain name, so they keep their states.
    QCOMPARE(stateOf(model, 0), 1);
    QCOMPARE(stateOf(model, 1), 0);
    QCOMPARE(stateOf(model, 2), 2);
    QCOMPARE(stateOf(model, 3), 0);

    // A row added later, and a row whose choices change.
    model.appendRow(linkageRow(QStringLiteral("D:/a/新 包.apk"), 0, false, true, true));
    QCOMPARE(stateOf(model, 4), 1);
    // Clearing the first choice turns mask 3 into 2, so a row that was allowed until now becomes
    // forbidden.
    model.setData(model.index(1, LinkageUploadRule::FirstChoiceColumn), false);
    QCOMPARE(stateOf(model, 1), 1);
    // A page resetting a forbidden row to waiting gets it forbidden again.
    model.setData(model.index(1, LinkageUploadRule::StateColumn), 0);
    QCOMPARE(stateOf(model, 1), 1);
    // A renamed file with a plain name stays as it is.
    model.setData(model.index(3, LinkageUploadRule::PathColumn), QStringLiteral("D:/a/game2.apk"));
    QCOMPARE(stateOf(model, 3), 0);

    // Rows inserted in the middle and a reset model are decided too.
    model.insertRow(0, linkageRow(QStringLiteral("D:/x/中.apk"), 0, false, true, false));
    QCOMPARE(stateOf(model, 0), 1);
    model.removeRows(0, model.rowCount());
    QCOMPARE(model.rowCount(), 0);
}

void tst_table_delegates::deletegaInstallsRuleForUnwatchedModel()
{
    QStandardItemModel model;
    model.appendRow(linkageRow(QStringLiteral("D:/a/游戏.apk"), 0, false, true, false));
    model.appendRow(linkageRow(QStringLiteral("D:/a/其它.apk"), 0, false, true, false));

    // Nobody has told this delegate about the model; it learns of it from the index it is asked to
    // paint.
    deletega upload(QStringLiteral("上传"));
    // Painting the first row's button does not change the model during the paint ...
    paintCell(upload, model.index(0, 9));
    // Changing data while a view is painting would call for another paint in the middle of the
    // first, so the verdict has to wait.
    QCOMPARE(stateOf(model, 0), 0);
    // ... but right after it, and for every row, painted or not.
    QTRY_COMPARE(stateOf(model, 0), 1);
    QCOMPARE(stateOf(model, 1), 1);
    // The rule is a child of the model, so it is found there and deleted together with it.
    QCOMPARE(model.findChildren<LinkageUploadRule*>().size(), 1);

    // A page that watches its model explicitly gets one rule as well.
    QStandardItemModel watched;
    upload.watchModel(&watched);
    upload.watchModel(&watched);
    QCOMPARE(watched.findChildren<LinkageUploadRule*>().size(), 1);
    watched.appendRow(linkageRow(QStringLiteral("D:/a/a b.apk"), 0, false, true, false));
    // Checked without running the event loop: with watchModel the rule is in place before the row
    // arrives, unlike after a first paint.
    QCOMPARE(stateOf(watched, 0), 1);
}

void tst_table_delegates::grabDelegateTables()
{
    QFile sheet(testpaths::sourceDir() + QStringLiteral("/resources/qss/white.css"));
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    // This sets the style for the whole application, so it is taken off again at the end of the
    // test.
    qApp->setStyleSheet(QString::fromLatin1(sheet.readAll()));

    QWidget page;
    page.resize(1100, 560);
    auto* layout = new QVBoxLayout(&page);

    // The iOS hot-update table: channel rows, heading rows and version rows.
    QStandardItemModel ios(6, 15);
    // The kind of each row, stored in column 14: "1" is a channel, "2" a heading and "3" a
    // version.
    const QStringList kinds{"1", "2", "3", "3", "1", "2"};
    for (int row = 0; row < kinds.size(); ++row) {
        ios.setData(ios.index(row, 0), kinds.at(row) == "1" ? QStringLiteral("渠道 9000%1").arg(row)
                                                          : (kinds.at(row) == "2" ? QStringLiteral("版本号")
                                                                                    : QStringLiteral("1.0.%1").arg(row)));
        for (int column = 6; column < 12; ++column)
            ios.setData(ios.index(row, column), kinds.at(row) == "2" ? QStringLiteral("操作") : QString());
        // Has to follow the loop, because it overwrites what the loop put in column 9, in the
        // heading rows as well. Row 0 alone gets "0".
        ios.setData(ios.index(row, 9), row == 0 ? QStringLiteral("0") : QStringLiteral("1"));
        ios.setData(ios.index(row, 14), kinds.at(row));
    }
    auto* iosTable = new QTableView;
    iosTable->setModel(&ios);
    // The values are the six columns the delegate is set on below; each key is its column plus 6.
    const QMap<int, int> roles{{12, 6}, {13, 7}, {14, 8}, {15, 9}, {16, 10}, {17, 11}};
    auto* coloured = new progressbar(roles, iosTable);
    for (int column = 6; column < 12; ++column) {
        iosTable->setItemDelegateForColumn(column, coloured);
        iosTable->setColumnWidth(column, 110);
    }
    // Hiding a column takes it out of the picture but leaves its data readable, such as the row
    // kinds in column 14.
    for (int column : {1, 2, 3, 4, 5, 12, 13, 14})
        iosTable->setColumnHidden(column, true);
    iosTable->selectRow(3);
    layout->addWidget(iosTable);

    // The linkage table: file, state with progress, check boxes, buttons; and
    // the batch update page's delete and view columns.
    QStandardItemModel linkage;
    linkage.appendRow(linkageRow(QStringLiteral("D:/pkg/game_v1.apk"), 2, true, true, false));
    // 3 of 8 bytes in state 2 makes the state cell read 37.50%.
    linkage.setData(linkage.index(0, 12), 3);
    linkage.setData(linkage.index(0, 13), 8);
    // An unsafe name with the second choice alone in a waiting row: this is the row that the rule
    // must turn to state 1.
    linkage.appendRow(linkageRow(QStringLiteral("D:/pkg/游戏.apk"), 0, false, true, false));
    linkage.appendRow(linkageRow(QStringLiteral("D:/pkg/game_v2.apk"), 0, false, false, true));
    linkage.appendRow(linkageRow(QStringLiteral("D:/pkg/game_v3.apk"), 16, true, false, true));
    // linkageRow fills columns 0 to 13, so the model is widened to give the view button its column
    // 15.
    linkage.setColumnCount(16);
    auto* linkTable = new QTableView;
    linkTable->setModel(&linkage);
    linkTable->setItemDelegateForColumn(3, new Linedeletega(linkTable));
    linkTable->setItemDelegateForColumn(4, new Check_box_deletega(QStringLiteral("0"), linkTable));
    linkTable->setItemDelegateForColumn(6, new Check_box_deletega(QStringLiteral("1"), linkTable));
    linkTable->setItemDelegateForColumn(8, new Check_box_deletega(QStringLiteral("0"), linkTable));
    auto* upload = new deletega(QStringLiteral("上传"), linkTable);
    // Called before anything is painted, so row 1 is already decided when its state is checked
    // below.
    upload->watchModel(&linkage);
    linkTable->setItemDelegateForColumn(9, upload);
    linkTable->setItemDelegateForColumn(10, new deletedelegate(linkTable));
    linkTable->setItemDelegateForColumn(11, new my_delegate(linkTable));   // draws nothing in 11
    linkTable->setItemDelegateForColumn(15, new deletage_button(linkTable));
    // The byte counts in 12 and 13 are hidden, yet the state column still works out its progress
    // from them.
    for (int column : {1, 2, 5, 7, 11, 12, 13, 14})
        linkTable->setColumnHidden(column, true);
    linkTable->setColumnWidth(0, 200);
    linkTable->setColumnWidth(3, 130);
    linkTable->setColumnWidth(9, 100);
    linkTable->setColumnWidth(10, 110);
    linkTable->setColumnWidth(15, 100);
    linkTable->selectRow(0);
    layout->addWidget(linkTable);

    QCOMPARE(stateOf(linkage, 1), 1);
    page.show();
    // The path comes back empty if no picture could be saved. Otherwise it is logged so that the
    // picture can be found and looked at.
    const QString path = grabs::grabToPng(&page, QStringLiteral("delegate_tables"));
    QVERIFY(!path.isEmpty());
    qInfo("grab: %s", qPrintable(path));
    qApp->setStyleSheet(QString());
}

QTEST_MAIN(tst_table_delegates)
#include "tst_table_delegates.moc"
