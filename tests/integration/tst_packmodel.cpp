// The integration rows and their table model, the ClientChID editor and the
// orientation column.

#include "foundation/LoginValues.h"
#include "integration/merge/PackMetaDelegate.h"
#include "integration/merge/PackModel.h"
#include "integration/merge/PackOrienDelegate.h"
#include "integration/merge/PackRow.h"
#include "support/ConsoleLook.h"
#include "support/ModalAnswerer.h"
#include "support/WidgetGrab.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QtTest>

namespace {

// An editor the view opened on one of its cells.
bool openEditor(const QAbstractItemView& view)
{
    // Editors are direct children of the viewport. The test is isHidden() and not isVisible(),
    // because the caller's view is never shown: a child of an unshown window does not count as
    // visible, while an editor that the view called show() on is no longer hidden.
    for (QWidget* child : view.viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!child->isHidden())
            return true;
    return false;
}

} // namespace

// QtTest runs the private slots in order of declaration, and a slot with a matching _data slot
// once per row of that table. modelWithRow() is no slot, so it is not run as a test.
class tst_packmodel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void addedRow_data();
    void addedRow();
    void displayAndAlignment();
    void editRoleAndDetailColumn();
    void itemsAndRecordsStayTogether();
    void onlyOptionColumnsEditable();
    void clientChidEditor_data();
    void clientChidEditor();
    void editorsRefusedPastUnconfirmed_data();
    void editorsRefusedPastUnconfirmed();
    void orientationEditor();
    void orientationPaint_data();
    void orientationPaint();

private:
    // The model belongs to the given parent. The tests pass the test object, so their models live
    // until the whole run ends. The default state is the one in which the delegates agree to
    // create editors.
    static PackModel* modelWithRow(QObject* parent, int state = PackState::Unconfirmed);
};

void tst_packmodel::initTestCase()
{
    applyConsoleLook();
}

PackModel* tst_packmodel::modelWithRow(QObject* parent, int state)
{
    auto* model = new PackModel(parent);
    // The column count is set before the first row, since index() gives an invalid index for a
    // column beyond it and the checks would then read nothing.
    model->setColumnCount(PackColumn::Count);
    // The channel id 80001 lies below 800000 and subpack is "1", so the row starts with region 国内
    // and type unity分包. displayAndAlignment() relies on that type.
    PackRow row = PackRow::added("/games/a.apk", QString(), 80001, "1", "0");
    row.state = static_cast<qint8>(state);
    model->appendPackRow(row);
    return model;
}

void tst_packmodel::addedRow_data()
{
    QTest::addColumn<int>("mainChid");
    QTest::addColumn<QString>("subpack");
    QTest::addColumn<QString>("mhot");
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("typeCode");

    // This row and the next pin the limit: 799999 is still domestic and 800000 is already
    // overseas. With both switches "0", the type and its code stay empty.
    QTest::newRow("domestic, just below the limit") << 799999 << "0" << "0" << "国内" << "" << "";
    QTest::newRow("overseas from 800000") << 800000 << "0" << "0" << "大陆以外-其他地区" << "" << "";
    QTest::newRow("not 80000") << 80000 << "0" << "0" << "国内" << "" << "";
    // Subpackaging wins over hot update when both are on. The type is then unity分包 with code "1",
    // not 大包 with code "0".
    QTest::newRow("both switches") << 80001 << "1" << "1" << "国内" << "unity分包" << "1";
    QTest::newRow("hot update only") << 80001 << "0" << "1" << "国内" << "大包" << "0";
    QTest::newRow("subpackaging only") << 80001 << "1" << "" << "国内" << "unity分包" << "1";
}

void tst_packmodel::addedRow()
{
    QFETCH(int, mainChid);
    QFETCH(QString, subpack);
    QFETCH(QString, mhot);
    QFETCH(QString, region);
    QFETCH(QString, type);
    QFETCH(QString, typeCode);

    const PackRow row = PackRow::added("/games/a.apk", QString(), mainChid, subpack, mhot);
    QCOMPARE(row.region, region);
    QCOMPARE(row.type, type);
    QCOMPARE(row.typeCode, typeCode);
    QCOMPARE(row.filePath, QStringLiteral("/games/a.apk"));
    // The file name column holds the full path as it was passed in, not just the last part of it.
    QCOMPARE(row.fileName, QStringLiteral("/games/a.apk"));
    QCOMPARE(row.crashLog, QStringLiteral("是"));
    QCOMPARE(row.state, qint8(0));
    QCOMPARE(row.hasChinese, false);
    // The path holds no Chinese characters, so the flag has to come from the second argument, the
    // list of names. With the empty list above it stays false.
    QVERIFY(PackRow::added("/g/b.apk", "\t资源/a.png\t\n", mainChid, subpack, mhot).hasChinese);
}

void tst_packmodel::displayAndAlignment()
{
    PackModel* model = modelWithRow(this);
    // The record is changed through rows() without setData(). The cells read below must show the
    // change, which proves that these two columns are answered from the record and not from a
    // stored copy.
    model->rows()[0].chineseNames = "\t图.png\t\n";
    model->rows()[0].hasChinese = true;
    const auto cell = [model](int column) { return model->index(0, column); };
    // The type is checked apart from the value, because a string "80001" would pass the toInt()
    // check as well.
    QCOMPARE(cell(PackColumn::Chid).data().type(), QVariant::Int);
    QCOMPARE(cell(PackColumn::Chid).data().toInt(), 80001);
    QCOMPARE(cell(PackColumn::FileName).data().toString(), QStringLiteral("/games/a.apk"));
    QCOMPARE(cell(PackColumn::Orientation).data().type(), QVariant::Int);
    QCOMPARE(cell(PackColumn::State).data().type(), QVariant::Int);
    QCOMPARE(cell(PackColumn::HasChinese).data().type(), QVariant::Bool);
    QCOMPARE(cell(PackColumn::HasChinese).data().toBool(), true);
    QCOMPARE(cell(PackColumn::Detail).data().toString(), QString());
    QCOMPARE(cell(PackColumn::ChineseNames).data().toString(), QStringLiteral("\t图.png\t\n"));
    QCOMPARE(cell(PackColumn::Type).data().toString(), QStringLiteral("unity分包"));
    // 132 is Qt::AlignCenter: 128 for AlignVCenter plus 4 for AlignHCenter.
    for (int column = 0; column < PackColumn::Count; ++column)
        QCOMPARE(cell(column).data(Qt::TextAlignmentRole).toInt(), 132);
    QVERIFY(!cell(PackColumn::Region).data(Qt::ToolTipRole).isValid());
    // A new column needs its header text as well, or the two counts part.
    QCOMPARE(PackModel::headerTexts().size(), PackColumn::Count);
}

void tst_packmodel::editRoleAndDetailColumn()
{
    PackModel* model = modelWithRow(this);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    const QModelIndex region = model->index(0, PackColumn::Region);
    // Reading with EditRole yields nothing even in an editable column, so a delegate has to fill
    // its editor from the display value.
    QVERIFY(!region.data(Qt::EditRole).isValid());

    // Three ways to be refused: a column that holds no value of its own, a role other than
    // EditRole, and an invalid index. A refused write must not emit dataChanged either, hence the
    // count of 0 below.
    QVERIFY(!model->setData(model->index(0, PackColumn::Detail), "x", Qt::EditRole));
    QVERIFY(!model->setData(region, "大陆以外-台湾地区", Qt::DisplayRole));
    QVERIFY(!model->setData(QModelIndex(), "x", Qt::EditRole));
    QCOMPARE(changed.count(), 0);

    QVERIFY(model->setData(region, "大陆以外-台湾地区", Qt::EditRole));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex(), region);
    QCOMPARE(model->rows().at(0).region, QStringLiteral("大陆以外-台湾地区"));
    // The state can be written here although its cell carries no editable flag (see
    // onlyOptionColumnsEditable()): the flag keeps views out, not code.
    QVERIFY(model->setData(model->index(0, PackColumn::State), 3, Qt::EditRole));
    QCOMPARE(model->rows().at(0).state, qint8(3));
    // The text "1" is converted to the number that the record stores.
    QVERIFY(model->setData(model->index(0, PackColumn::Orientation), "1", Qt::EditRole));
    QCOMPARE(model->rows().at(0).orientation, qint8(1));
    QVERIFY(model->setData(model->index(0, PackColumn::ShowMode), "2", Qt::EditRole));
    QCOMPARE(model->index(0, PackColumn::ShowMode).data().toString(), QStringLiteral("2"));
}

void tst_packmodel::itemsAndRecordsStayTogether()
{
    PackModel model;
    model.setColumnCount(PackColumn::Count);
    // appendPackRow() returns the index of the new row, here 0, 1 and 2.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(model.appendPackRow(PackRow::added(QString("/g/%1.apk").arg(i), QString(), 80001, "", "")), i);
    // rowCount() counts the rows of the item model and packRowCount() the records. The two must
    // stay equal, because a row index is used for both.
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.packRowCount(), 3);
    QCOMPARE(model.index(2, PackColumn::FileName).data().toString(), QStringLiteral("/g/2.apk"));
    QVERIFY(model.item(2, PackColumn::Chid) != nullptr);
    // These two columns have no item, though data() does answer for HasChinese. Code that calls
    // item() on them has to expect null.
    QVERIFY(model.item(2, PackColumn::HasChinese) == nullptr);
    QVERIFY(model.item(2, PackColumn::Detail) == nullptr);
}

void tst_packmodel::onlyOptionColumnsEditable()
{
    // Whatever delegate a column has: a plain view opens an editor exactly
    // where the model allows one.
    PackModel* model = modelWithRow(this, PackState::MergeFailed);
    QTableView view;
    view.setModel(model);
    // The row is in state MergeFailed and these five columns are still editable. The flags do not
    // depend on the state; refusing a confirmed row is left to the delegates.
    const QList<int> editable {PackColumn::ClientChid, PackColumn::CrashLog, PackColumn::Region, PackColumn::Type,
                               PackColumn::Orientation};
    for (int column = 0; column < PackColumn::Count; ++column) {
        const QModelIndex cell = model->index(0, column);
        QCOMPARE(bool(model->flags(cell) & Qt::ItemIsEditable), editable.contains(column));
        // The remaining columns stay enabled, which setCurrentIndex() needs: a view does not make
        // a disabled cell current.
        QVERIFY(model->flags(cell) & Qt::ItemIsEnabled);
        view.setCurrentIndex(cell);
        view.edit(cell);
        QVERIFY2(openEditor(view) == editable.contains(column),
                 qPrintable(QString("column %1").arg(column)));
        // Losing the current cell makes the view commit and close its editor. Without this, an
        // editor left open would be counted for the next column.
        view.setCurrentIndex(QModelIndex());   // closes an editor that opened
    }
    QCOMPARE(int(model->rows().at(0).state), int(PackState::MergeFailed));
}

void tst_packmodel::clientChidEditor_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("letters and digits") << "abcXYZ019" << true;
    QTest::newRow("underscore") << "store_01" << true;
    QTest::newRow("dash") << "store-01" << false;
    QTest::newRow("Chinese") << "商店" << false;
    QTest::newRow("blank") << "a b" << false;
}

void tst_packmodel::clientChidEditor()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);

    PackModel* model = modelWithRow(this);
    PackMetaDelegate delegate;
    QWidget parent;
    const QModelIndex index = model->index(0, PackColumn::ClientChid);
    QWidget* editor = delegate.createEditor(&parent, QStyleOptionViewItem(), index);
    auto* line = qobject_cast<QLineEdit*>(editor);
    QVERIFY(line);
    QCOMPARE(int(line->alignment()), 132);
    // Typed one character at a time, as a keyboard (or an input method) would.
    for (const QChar c : typed) {
        // The key code is 0, so QLineEdit has only the text of the event to go by, and the
        // validator sees the characters one by one.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(line, &press);
    }
    // Both conditions are needed. A refused character can simply be dropped: "a b" would end up as
    // "ab", which is acceptable in itself but is not what was typed.
    QCOMPARE(line->text() == typed && line->hasAcceptableInput(), accepted);

    line->setText("store_01");
    delegate.setModelData(line, model, index);
    QCOMPARE(model->rows().at(0).clientChid, QStringLiteral("store_01"));
    // Cleared first, so that the text found afterwards can only have come from the model.
    line->clear();
    delegate.setEditorData(line, index);
    QCOMPARE(line->text(), QStringLiteral("store_01"));
}

void tst_packmodel::editorsRefusedPastUnconfirmed_data()
{
    QTest::addColumn<int>("state");
    QTest::newRow("waiting") << 1;
    QTest::newRow("merged") << 3;
    QTest::newRow("signed") << 6;
}

void tst_packmodel::editorsRefusedPastUnconfirmed()
{
    QFETCH(int, state);
    PackModel* model = modelWithRow(this, state);
    QWidget parent;

    PackMetaDelegate meta;
    ModalAnswerer answer;
    // Each refused createEditor() shows a modal box that blocks until it is answered, so both
    // answers are queued before the first call.
    answer.press(QMessageBox::Ok).press(QMessageBox::Ok);
    QVERIFY(!meta.createEditor(&parent, QStyleOptionViewItem(), model->index(0, PackColumn::ClientChid)));
    QCOMPARE(answer.text(), QStringLiteral("配置已确认无法修改"));
    QCOMPARE(answer.title(), QStringLiteral("错误"));
    PackOrienDelegate orientation;
    QVERIFY(!orientation.createEditor(&parent, QStyleOptionViewItem(), model->index(0, PackColumn::Orientation)));
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.text(), QStringLiteral("配置已确认无法修改"));
    // A refusal must not leave a half-made editor behind under the parent.
    QVERIFY(parent.findChildren<QWidget*>().isEmpty());
}

void tst_packmodel::orientationEditor()
{
    PackModel* model = modelWithRow(this);
    PackOrienDelegate delegate;
    QWidget parent;
    const QModelIndex index = model->index(0, PackColumn::Orientation);
    auto* combo = qobject_cast<QComboBox*>(delegate.createEditor(&parent, QStyleOptionViewItem(), index));
    QVERIFY(combo);
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), QStringLiteral("横屏"));
    // The item data, not the text, carries the value to store: 1 for 竖屏.
    QCOMPARE(combo->itemData(1).toInt(), 1);
    QVERIFY(model->setData(index, 1, Qt::EditRole));
    delegate.setEditorData(combo, index);
    QCOMPARE(combo->currentText(), QStringLiteral("竖屏"));
    combo->setCurrentIndex(0);
    delegate.setModelData(combo, model, index);
    QCOMPARE(model->rows().at(0).orientation, qint8(0));

    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 120, 30);
    delegate.updateEditorGeometry(combo, option, index);
    // The editor is inset by 10 pixels left and right and 4 above and below: 120 - 2 * 10 = 100
    // wide and 30 - 2 * 4 = 22 high.
    QCOMPARE(combo->geometry(), QRect(10, 4, 100, 22));
}

void tst_packmodel::orientationPaint_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("portrait") << 1 << "竖屏";
    QTest::newRow("landscape") << 0 << "横屏";
    // Only 1 means portrait. Another number, such as 5, falls back to landscape in the text and in
    // the icon.
    QTest::newRow("anything else") << 5 << "横屏";
}

void tst_packmodel::orientationPaint()
{
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(PackOrienDelegate::orientationText(value), text);

    PackModel* model = modelWithRow(this);
    QVERIFY(model->setData(model->index(0, PackColumn::Orientation), value, Qt::EditRole));
    QTableView view;
    view.setModel(model);
    view.setItemDelegateForColumn(PackColumn::Orientation, new PackOrienDelegate(&view));
    view.setColumnWidth(PackColumn::Orientation, 120);
    view.resize(1400, 120);
    const QString grab = grabs::grabToPng(&view, QStringLiteral("packmodel_orientation_%1").arg(value));
    QVERIFY(!grab.isEmpty());

    // The icon: taller than wide for 竖屏, wider than tall for 横屏.
    const QRect cell = view.visualRect(model->index(0, PackColumn::Orientation));
    QImage image(cell.size(), QImage::Format_ARGB32);
    // White has a blue part of 255 too. The scan below also asks for red under 100, so the
    // background is not taken for the icon.
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(QPoint(0, 0), cell.size());
    option.palette = view.palette();
    PackOrienDelegate().paint(&painter, option, model->index(0, PackColumn::Orientation));
    painter.end();
    // Starts as a null rectangle, which |= replaces by the first matching pixel and then grows to
    // enclose the others. The scan stops at x = 40, and the cell must be at least that wide; the
    // column was set to 120.
    QRect blue;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < 40; ++x)
            if (QColor(image.pixel(x, y)).blue() > 200 && QColor(image.pixel(x, y)).red() < 100)
                blue |= QRect(x, y, 1, 1);
    QVERIFY(!blue.isEmpty());
    QCOMPARE(blue.height() > blue.width(), value == 1);
}

// The moc output is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_MAIN(tst_packmodel)
#include "tst_packmodel.moc"
