/*
 * Shows the release's notes in a two-column table, captions left and entries right, and asks for
 * OK or cancel. The constructor lays out the form, then writes the notes from the top down, with
 * m_row as the next free row; putText() fills each cell. OK goes through repost(), cancel only
 * closes.
 */
#include "versions/update_lack.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int kMinimumRows = 10;

} // namespace

update_lack::update_lack(QMap<QString, QString> request, QStringList notes, QWidget* parent)
    : ConflictDialog(request, QStringLiteral("update_lack"), 729, 401, parent)
{
    qDebug() << "update_lack start";
    auto* column = new QVBoxLayout(content());
    column->setContentsMargins(24, 12, 24, 14);
    column->setSpacing(8);

    auto* headline = new QLabel(QStringLiteral("当前版本信息如下,确定Or取消更新"), content());
    headline->setObjectName(QStringLiteral("label"));
    QFont headlineFont(QStringLiteral("Agency FB"));
    headlineFont.setPointSize(11);
    headlineFont.setBold(true);
    headline->setFont(headlineFont);
    column->addWidget(headline);

    m_table = new QTableWidget(kMinimumRows, 2, content());
    m_table->setObjectName(QStringLiteral("tableWidget"));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->setColumnWidth(0, 100);
    m_table->horizontalHeader()->setStretchLastSection(true);
    column->addWidget(m_table, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ok = new QPushButton(QStringLiteral("确定"), content());
    m_ok->setObjectName(QStringLiteral("pushButton"));
    m_cancel = new QPushButton(QStringLiteral("取消"), content());
    m_cancel->setObjectName(QStringLiteral("pushButton_2"));
    for (QPushButton* button : {m_ok, m_cancel}) {
        button->setFixedSize(90, 32);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);

    // Written with or without a signature note. Without one m_row stays 0, and the next caption
    // replaces this one in the same cell.
    putText(0, 0, QStringLiteral("签名:"), true);

    // value() gives an empty string for an index past the end, so a shorter list just leaves out
    // those parts.
    const QString signature = notes.value(0);
    const QString libraries = notes.value(1);
    const QString permissions = notes.value(2);
    if (!signature.isEmpty()) {
        putText(0, 1, signature, false);
        ++m_row;
    }
    // Each entry ends in "&": the last part is empty and keeps a blank row.
    // A table with more entries than rows grows, so that nothing is cut off.
    const auto fill = [this](const QString& caption, const QString& entries) {
        // The caption shares the first entry's row. With a signature in row 0, "a.so&b.so&" fills
        // rows 1 and 2, leaves row 3 blank and m_row at 4.
        putText(m_row, 0, caption, true);
        for (const QString& part : entries.split(QLatin1Char('&'))) {
            putText(m_row, 1, part, false);
            ++m_row;
        }
    };
    // Splitting an empty string still gives one empty part, so without this check the caption
    // would stand beside a blank row.
    if (!libraries.isEmpty())
        fill(QStringLiteral("缺少So库:"), libraries);
    if (!permissions.isEmpty())
        fill(QStringLiteral("增加权限:"), permissions);
    // Hides the unused rows; with no notes at all that includes row 0 and its caption.
    for (int row = m_row; row < m_table->rowCount(); ++row)
        m_table->setRowHidden(row, true);

    connect(m_ok, SIGNAL(clicked()), this, SLOT(slot_ok()));
    connect(m_cancel, SIGNAL(clicked()), this, SLOT(slot_cancel()));
    qDebug() << "update_lack end";
}

update_lack::~update_lack()
{
    qDebug() << "update_lack start";
    qDebug() << "update_lack end";
}

void update_lack::putText(int row, int column, const QString& text, bool caption)
{
    // setItem() does not take a cell outside the table, so the row must exist first.
    if (row >= m_table->rowCount())
        m_table->setRowCount(row + 1);
    auto* item = new QTableWidgetItem(text);
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(9);
    item->setFont(font);
    if (caption)
        item->setTextAlignment(Qt::AlignCenter);
    m_table->setItem(row, column, item);
}

void update_lack::slot_cancel()
{
    close();
}

void update_lack::slot_ok()
{
    qDebug() << "slot_ok start";
    // Keeps a second click from reposting the same request; the button comes back only when
    // repost() returns false, for another try.
    m_ok->setEnabled(false);
    if (repost(QStringLiteral("Update_Lack"), true))
        qDebug() << "slot_ok end";
    else
        m_ok->setEnabled(true);
}
