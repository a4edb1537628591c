// The channel table's delegate: which cells it draws as buttons and in which
// colours, the scheduled-release cell, the pager frames and the page-number
// spin box, and the editor it gives (only the page numbers are edited).

#include "channels/ChListDelegate.h"
#include "channels/ChListModel.h"
#include "foundation/LoginValues.h"
#include "support/ConsoleLook.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QtTest>

#include <memory>

namespace {

// Pixels of `image` within `tolerance` of `color` in each channel.
int pixelsNear(const QImage& image, const QColor& color, int tolerance = 40)
{
    // The bounds are inclusive and tested channel by channel. With a tolerance of 12 around (111,
    // 126, 149), a pixel of (123, 114, 149) counts and one of (124, 126, 149) does not. An empty
    // image gives 0.
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (qAbs(pixel.red() - color.red()) <= tolerance && qAbs(pixel.green() - color.green()) <= tolerance
                && qAbs(pixel.blue() - color.blue()) <= tolerance)
                ++count;
        }
    }
    return count;
}

} // namespace

// Qt Test pairs each test with the slot of the same name ending in _data and calls init() before
// each data row, so a case starts from an empty model while the one delegate serves them all.
class tst_chlistdelegate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void cells_data();
    void cells();
    void editorOnlyForPageNumbers_data();
    void editorOnlyForPageNumbers();
    void downloadSignal();

private:
    // One row of `kind` with `cells` (column -> text).
    QModelIndex row(int kind, const QMap<int, QString>& cells, int column);
    QImage paint(const QModelIndex& index, const QSize& size = QSize(200, 40));

    // Owns the model behind the indexes row() returns. They go stale once init() replaces it, so
    // an index must not be kept from one case to the next.
    std::unique_ptr<QStandardItemModel> m_model;
    ChListDelegate m_delegate;
};

void tst_chlistdelegate::initTestCase()
{
    // paint() copies the application palette into its option, so the look has to be applied before
    // the first cell is drawn.
    applyConsoleLook();
}

void tst_chlistdelegate::init()
{
    m_model = std::make_unique<QStandardItemModel>(0, chlist::ColumnCount);
}

QModelIndex tst_chlistdelegate::row(int kind, const QMap<int, QString>& cells, int column)
{
    // The row count before the insertion is the number of the new row, so in a fresh model the
    // first call gives row 0.
    const int r = m_model->rowCount();
    m_model->insertRow(r);
    m_model->setItem(r, chlist::KindColumn, new QStandardItem(QString::number(kind)));
    // The model takes ownership of the items. The kind is written first, so an entry for
    // KindColumn in `cells` would replace it.
    for (auto it = cells.cbegin(); it != cells.cend(); ++it)
        m_model->setItem(r, it.key(), new QStandardItem(it.value()));
    // The column needs no item of its own: "delete channel" asks for column 8 with no cells at all
    // and still gets a valid index.
    return m_model->index(r, column);
}

QImage tst_chlistdelegate::paint(const QModelIndex& index, const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. The white ground keeps chance colours out of the pixel
    // counts.
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(QPoint(0, 0), size);
    option.state = QStyle::State_Enabled | QStyle::State_HasFocus;
    option.palette = QApplication::palette();
    option.font = QFont(QStringLiteral("微软雅黑"), 10);
    // The option stores its metrics apart from its font, so changing the font alone would leave
    // text measured with the old one.
    option.fontMetrics = QFontMetrics(option.font);
    m_delegate.paint(&painter, option, index);
    painter.end();
    return image;
}

void tst_chlistdelegate::cells_data()
{
    // `present` must show up in the painted cell and `absent` must not. `cells` holds the
    // neighbouring columns the drawing depends on: the text in column 31 colours the button in
    // column 10, the one in column 32 the button in column 12.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("column");
    QTest::addColumn<QMap<int, QString>>("cells");
    QTest::addColumn<QColor>("present");
    QTest::addColumn<QColor>("absent");

    const QColor slate(111, 126, 149);
    const QColor grey(180, 180, 180);
    const QColor darkCyan(Qt::darkCyan);
    const QColor red(255, 0, 0);
    const QColor calendarOn(22, 164, 250);
    const QColor calendarOff(150, 160, 175);
    // A default QColor is invalid, which makes cells() skip that half of the check.
    const QColor none;
    using Cells = QMap<int, QString>;

    QTest::newRow("delete channel") << 1 << 8 << Cells {} << slate << red;
    QTest::newRow("revert set: dark cyan") << 1 << 10 << Cells {{31, "已设回退"}} << darkCyan << red;
    QTest::newRow("no revert: plain") << 1 << 10 << Cells {{31, "版本回退"}} << slate << darkCyan;
    QTest::newRow("bring online: red") << 1 << 12 << Cells {{32, "上线"}} << red << darkCyan;
    QTest::newRow("take offline: plain") << 1 << 12 << Cells {{32, "下线"}} << slate << red;
    QTest::newRow("scheduled release") << 1 << 13 << Cells {{32, "上线"}, {27, "2025-07-01 10:00:00"}} << calendarOn
                                       << calendarOff;
    QTest::newRow("offline without a schedule") << 1 << 13 << Cells {{32, "上线"}} << calendarOff << calendarOn;
    QTest::newRow("online: no calendar") << 1 << 13 << Cells {{32, "下线"}, {27, "2025-07-01 10:00:00"}} << none
                                         << calendarOn;
    QTest::newRow("delete version") << 2 << 13 << Cells {} << slate << none;
    QTest::newRow("download version") << 2 << 14 << Cells {} << slate << none;
    QTest::newRow("channel pager button") << 7 << 10 << Cells {{10, "上一页"}} << slate << none;
    QTest::newRow("channel page number") << 7 << 14 << Cells {{14, "3"}} << grey << none;
    QTest::newRow("main page number") << 8 << 13 << Cells {{13, "3"}} << grey << none;
    QTest::newRow("sub page number") << 9 << 10 << Cells {{10, "3"}} << grey << none;
    QTest::newRow("sub pager jump") << 9 << 11 << Cells {{11, "跳转"}} << slate << none;
    QTest::newRow("plain channel cell") << 1 << 2 << Cells {{2, "官方渠道"}} << none << slate;
}

void tst_chlistdelegate::cells()
{
    QFETCH(int, kind);
    QFETCH(int, column);
    using Cells = QMap<int, QString>;
    QFETCH(Cells, cells);
    QFETCH(QColor, present);
    QFETCH(QColor, absent);

    // The tolerance is 12 and not the default 40, because slate (111, 126, 149) and calendarOff
    // (150, 160, 175) differ by at most 39 in a channel and would pass for each other.
    const QImage image = paint(row(kind, cells, column));
    if (present.isValid())
        QVERIFY2(pixelsNear(image, present, 12) > 0, qPrintable(present.name()));
    if (absent.isValid())
        QCOMPARE(pixelsNear(image, absent, 12), 0);
}

void tst_chlistdelegate::editorOnlyForPageNumbers_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("edits");

    // The page number sits in another column for each pager kind: 14 for kind 7, 13 for kind 8, 10
    // for kind 9. The rows for kinds 2 and 4 reuse columns 13 and 14 to show that the column alone
    // does not decide.
    QTest::newRow("channel pager page") << 7 << 14 << true;
    QTest::newRow("main pager page") << 8 << 13 << true;
    QTest::newRow("sub pager page") << 9 << 10 << true;
    QTest::newRow("channel pager jump") << 7 << 15 << false;
    QTest::newRow("channel name") << 1 << 2 << false;
    QTest::newRow("main version cell 13") << 2 << 13 << false;
    QTest::newRow("title row") << 4 << 14 << false;
}

void tst_chlistdelegate::editorOnlyForPageNumbers()
{
    QFETCH(int, kind);
    QFETCH(int, column);
    QFETCH(bool, edits);

    const QModelIndex index = row(kind, {{column, "7"}}, column);
    QWidget parent;
    // Declared after `parent`, the pointer deletes the editor first. That takes it out of the
    // parent's children, so it is not deleted twice.
    std::unique_ptr<QWidget> editor(m_delegate.createEditor(&parent, QStyleOptionViewItem(), index));
    QCOMPARE(editor != nullptr, edits);
    if (edits) {
        auto* spin = qobject_cast<QSpinBox*>(editor.get());
        QVERIFY(spin);
        QCOMPARE(spin->minimum(), 1);
        QCOMPARE(spin->maximum(), 10000);
        // The value comes from createEditor() itself, since setEditorData() is not called here.
        QCOMPARE(spin->value(), 7);
    }
    // Mouse presses reach the view's editing only on the page numbers.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // A result of true means the delegate has consumed the press, so the view does not go on to
    // open an editor; false lets it.
    QCOMPARE(m_delegate.editorEvent(&press, m_model.get(), QStyleOptionViewItem(), index), !edits);
    QVERIFY(!m_delegate.createEditor(&parent, QStyleOptionViewItem(), QModelIndex()));
}

void tst_chlistdelegate::downloadSignal()
{
    QSignalSpy downloads(&m_delegate, &ChListDelegate::sgn_download);
    const QModelIndex cell = row(2, {}, 13);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The login value is read at the time of the press: the same cell and event emit nothing with
    // "0" and one signal with "1".
    setLoginValue("subpack", "0");
    m_delegate.editorEvent(&press, m_model.get(), QStyleOptionViewItem(), cell);
    QCOMPARE(downloads.size(), 0);
    setLoginValue("subpack", "1");
    m_delegate.editorEvent(&press, m_model.get(), QStyleOptionViewItem(), cell);
    QCOMPARE(downloads.size(), 1);
    // Login values are shared by the whole process, so they are cleared for whatever test comes
    // next.
    clearLoginValues();
}

QTEST_MAIN(tst_chlistdelegate)
#include "tst_chlistdelegate.moc"
