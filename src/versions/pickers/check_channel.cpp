/*
 * Serves two kinds of choice in one dialog, set by the mode text: "channel" gives a column of
 * check boxes, "ver" a grid of radio buttons of which one can be chosen. The constructor builds
 * the form, adjusts title and buttons to the mode, and then lets buildButtons create the items and
 * record their joined text in m_allItems. OK joins the checked texts and compares the result with
 * that record to recognise a full choice. Any other mode creates no items, so OK then just shows
 * the notice.
 */
#include "versions/pickers/check_channel.h"

#include "foundation/widgets/TitleBar.h"
#include "versions/pickers/PickList.h"
#include "versions/pickers/PickListFrame.h"

#include <QCheckBox>
#include <QFont>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <utility>

namespace {

const QString kChannel = QStringLiteral("channel");
const QString kVersion = QStringLiteral("ver");
const QString kChannelSeparator = QStringLiteral("+");
// Starting width of the content, and the right-hand limit for the version columns.
constexpr int kContentWidth = 542;

QFont itemFont()
{
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(9);
    return font;
}

} // namespace

check_channel::check_channel(QString mode, QJsonArray items, QString current, QWidget* parent)
    : QDialog(parent)
    , m_mode(std::move(mode))
    , m_items(PickList::texts(items))
    , m_current(std::move(current))
{
    setupForm();
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);

    QString title;
    if (m_mode == kChannel) {
        title = QStringLiteral("选择渠道");
    } else if (m_mode == kVersion) {
        title = QStringLiteral("选择版本");
        // Radio buttons exclude each other, so checking all or none has no meaning here. The two
        // slots test the mode as well.
        ui.pushButton_all->setEnabled(false);
        ui.pushButton_cannel->setEnabled(false);
    }
    // The title bar alone, held at the top by the bottom margin.
    auto* layout = new QVBoxLayout;
    layout->addWidget(PickListFrame::newTitleBar(title));
    // setupForm has already set the height to 454, so the margin is 439 and 15 remain for the bar.
    // Taken before the resize, height() would give another margin.
    layout->setContentsMargins(0, 0, 0, height() - 15);

    buildButtons();

    // Connected by hand because these slot names don't follow the on_<name>_clicked pattern.
    connect(ui.pushButton_all, &QPushButton::clicked, this, &check_channel::slot_check_all);
    connect(ui.pushButton_cannel, &QPushButton::clicked, this, &check_channel::slot_check_cannel);
    connect(ui.pushButton_ok, &QPushButton::clicked, this, &check_channel::slot_check_ok);
    setLayout(layout);
}

void check_channel::setupForm()
{
    setObjectName(QStringLiteral("check_channel"));
    setWindowTitle(QStringLiteral("Dialog"));
    resize(600, 454);

    ui.scrollArea = new QScrollArea(this);
    ui.scrollArea->setObjectName(QStringLiteral("scrollArea"));
    ui.scrollArea->setGeometry(17, 79, 561, 371);
    ui.scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ui.scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui.scrollArea->setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    ui.scrollArea->setWidgetResizable(true);
    ui.scrollAreaWidgetContents = new QWidget;
    ui.scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    ui.scrollAreaWidgetContents->setGeometry(0, 0, kContentWidth, 371);
    ui.scrollAreaWidgetContents->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // The content was made without a parent; the scroll area takes ownership here.
    ui.scrollArea->setWidget(ui.scrollAreaWidgetContents);

    ui.pushButton_all = PickListFrame::formButton(this, "pushButton_all", QStringLiteral("全部"), QRect(20, 40, 61, 23));
    ui.pushButton_cannel = PickListFrame::formButton(this, "pushButton_cannel", QStringLiteral("取消"), QRect(100, 40, 61, 23));
    ui.pushButton_ok = PickListFrame::formButton(this, "pushButton_ok", QStringLiteral("确定"), QRect(180, 40, 61, 23));
}

void check_channel::buildButtons()
{
    QWidget* content = ui.scrollAreaWidgetContents;
    // Split once for the whole loop; the "ver" branch doesn't use it and compares against the full
    // m_current.
    const QStringList currentParts = PickList::parts(m_current, kChannelSeparator);
    int bottom = 0;
    for (int i = 0; i < m_items.size(); ++i) {
        const QString& text = m_items.at(i);
        if (m_mode == kChannel) {
            auto* box = new QCheckBox(text, content);
            // The font is set before place, which measures the text to find the height.
            box->setFont(itemFont());
            // "全部" must be the whole of m_current here, not just its first part. An empty text
            // never matches, so an empty m_current checks nothing.
            box->setChecked(m_current == PickList::kAll
                            || (!text.isEmpty() && currentParts.contains(text, Qt::CaseSensitive)));
            // One box to a row, 30 apart: item 10 lies at y = 15 + 300 = 315.
            PickListFrame::place(box, 40, 15 + i * 30, 400, 20);
            bottom = box->geometry().bottom();
        } else if (m_mode == kVersion) {
            PickList::Grid g;
            g.x = 50;
            g.y = 15;
            g.columnStep = 180;
            g.perRow = 3;
            g.rowStep = 30;
            // Item 5 lands at (50 + 2 * 180, 15 + 30) = (410, 45) and gets min(180, 542 - 10 -
            // 410) = 122 of width; the first two columns get 180.
            const QPoint at = PickList::position(i, g);
            auto* radio = new QRadioButton(text, content);
            radio->setFont(itemFont());
            // Siblings under one parent are exclusive, so if two items equal m_current, the later
            // one ends up checked.
            radio->setChecked(!text.isEmpty() && text == m_current);
            // The third column would run past the content's right edge at 180.
            PickListFrame::place(radio, at.x(), at.y(), qMin(180, kContentWidth - 10 - at.x()), 20);
            bottom = radio->geometry().bottom();
        }
        // Grows to "A+B+" for items A and B; slot_check_ok drops the last separator before it
        // compares. Separator and item order must match those of the checked texts.
        m_allItems += text + kChannelSeparator;
    }
    // Tall enough for every item, however long the list.
    content->setMinimumHeight(bottom + 15);
}

void check_channel::slot_check_all()
{
    // setAllChecked also reaches radio buttons, so the mode test keeps a version choice untouched.
    if (m_mode == kChannel)
        PickListFrame::setAllChecked(ui.scrollAreaWidgetContents, true);
}

void check_channel::slot_check_cannel()
{
    if (m_mode == kChannel)
        PickListFrame::setAllChecked(ui.scrollAreaWidgetContents, false);
}

void check_channel::slot_check_ok()
{
    // Overwritten on every press, so a refused OK leaves it empty.
    selectedText = PickListFrame::checkedTexts(ui.scrollAreaWidgetContents).join(kChannelSeparator);
    if (selectedText.isEmpty()) {
        PickListFrame::showNothingChosen(QStringLiteral("注意"), QStringLiteral("请至少选择一个"));
        return;
    }
    // With A and B offered, checking both gives "A+B", equal to "A+B+" without its last character,
    // and becomes "全部"; checking A alone stays "A". left() cuts one character, which relies on a
    // separator of length one.
    if (selectedText == m_allItems.left(m_allItems.size() - 1))
        selectedText = PickList::kAll;
    accept();
}
