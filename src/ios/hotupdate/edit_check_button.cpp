/*
 * Lays out one check box per item in a scrolling area and turns the ticked ones into a single
 * text. The constructor builds the boxes in item order and ticks them from the current value; the
 * three buttons then clear them, tick them or collect them. m_boxes is the shared state: its order
 * is the item order, and its size is what the result is compared with to tell a full choice.
 */
#include "ios/hotupdate/edit_check_button.h"

#include "ios/hotupdate/IosDialogFrame.h"

#include <QCheckBox>
#include <QPushButton>
#include <QScrollArea>

namespace {

constexpr int kColumns = 3;
constexpr int kRowStep = 40;
// Room for 25 rows; a longer list makes the content taller so that every
// box stays reachable.
constexpr int kContentHeight = 1000;

const QString& allText()
{
    static const QString text = QStringLiteral("全部");
    return text;
}

} // namespace

edit_check_button::edit_check_button(const QString& title, const QStringList& items, const QString& current,
                                     QWidget* parent)
    : QDialog(parent)
    , m_items(items)
{
    setObjectName(QStringLiteral("edit_check_button"));
    m_titleBar = IosDialogFrame::install(this, title, 713, 454);

    scrollArea = new QScrollArea(this);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setGeometry(30, 60, 661, 341);
    scrollArea->setWidgetResizable(true);
    scrollAreaWidgetContents = new QWidget;
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    // Rounds up, so a last row with fewer than three boxes still counts: 7 items give (7 + 2) / 3
    // = 3 rows.
    const int rows = (items.size() + kColumns - 1) / kColumns;
    scrollAreaWidgetContents->setMinimumSize(0, qMax(kContentHeight, 15 + rows * kRowStep + 20));

    for (int i = 0; i < items.size(); ++i) {
        auto* box = new QCheckBox(items.at(i), scrollAreaWidgetContents);
        box->setObjectName(QStringLiteral("checkBox_%1").arg(i));
        box->setFixedWidth(160);
        // Item 4 stands in column 1 of row 1, at x = 30 + 220 = 250 and y = 15 + 40 = 55.
        box->setGeometry(30 + (i % kColumns) * 220, 15 + (i / kColumns) * kRowStep, 160, 55);
        box->setToolTip(items.at(i));
        box->setChecked(initiallyTicked(items.at(i), current));
        m_boxes.append(box);
    }
    scrollArea->setWidget(scrollAreaWidgetContents);

    auto button = [this](const char* name, const QString& text, int x) {
        auto* pushButton = new QPushButton(text, this);
        pushButton->setObjectName(QLatin1String(name));
        pushButton->setGeometry(x, 416, 75, 23);
        return pushButton;
    };
    pushButton_cannel = button("pushButton_cannel", QStringLiteral("取消"), 30);
    pushButton_all = button("pushButton_all", QStringLiteral("全选"), 120);
    pushButton_ok = button("pushButton_ok", QStringLiteral("确定"), 210);
    connect(pushButton_cannel, &QPushButton::clicked, this, &edit_check_button::slot_cannel);
    connect(pushButton_all, &QPushButton::clicked, this, &edit_check_button::slot_all);
    connect(pushButton_ok, &QPushButton::clicked, this, &edit_check_button::slot_ok);
}

edit_check_button::~edit_check_button() = default;

bool edit_check_button::initiallyTicked(const QString& item, const QString& current)
{
    if (current.isEmpty() || current == allText())
        return true;
    // Whole parts are compared, so "iPhone 6" in the current text does not tick an item "iPhone
    // 6s".
    return current.split(QLatin1Char('+')).contains(item, Qt::CaseSensitive);
}

QString edit_check_button::choiceText(const QStringList& ticked, int itemCount)
{
    // Ticking 5 of 5 gives "全部"; ticking none of 5 falls through to the join, which gives an empty
    // text.
    if (ticked.size() == itemCount)
        return allText();
    return ticked.join(QLatin1Char('+'));
}

void edit_check_button::slot_all()
{
    for (QCheckBox* box : m_boxes)
        box->setChecked(true);
}

void edit_check_button::slot_cannel()
{
    // Clears the choice; the dialog stays open for a new one.
    for (QCheckBox* box : m_boxes)
        box->setChecked(false);
}

void edit_check_button::slot_ok()
{
    QStringList ticked;
    for (QCheckBox* box : m_boxes) {
        if (box->isChecked())
            ticked.append(box->text());
    }
    // Set before accept(), because that ends the caller's exec() and the caller reads selectedText
    // right after.
    selectedText = choiceText(ticked, m_boxes.size());
    accept();
}
