/*
 * Builds a table of check boxes from NotifySwitch::all(), ticks them from the login flags and
 * enables them only if NotifySwitch::editableBy agrees. A click runs slot_click, which asks the
 * operator, posts the request and puts the box back unless the service confirms the change. Except
 * after a transport failure, which gets a message box, showResult then displays the outcome in a
 * table cell while a local event loop waits. The page can disappear during these waits, so
 * QPointer checks guard the code that follows them.
 */
#include "versions/mhot_contrl.h"

#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/widgets/LocationHeader.h"
#include "foundation/widgets/MsgDialog.h"
#include "foundation/widgets/msg_box_widget.h"
#include "versions/NotifySwitch.h"

#include <QCheckBox>
#include <QDebug>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QFont pageFont(int pointSize, int weight = QFont::Normal)
{
    return QFont(QStringLiteral("微软雅黑"), pointSize, weight);
}

constexpr int kDemiBold = 63;

// Shared by all pages of the process, not kept per page.
int g_resultShownMs = mhot_contrl::kResultShownMs;

} // namespace

mhot_contrl::mhot_contrl(QWidget* parent)
    : QWidget(parent)
{
    QPalette background = palette();
    background.setBrush(QPalette::All, QPalette::Window, QBrush(QColor(216, 222, 228)));
    setPalette(background);
    // A child widget does not paint its own Window brush by default; without this the colour set
    // above would not show.
    setAutoFillBackground(true);

    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("switchTable"));
    m_table->setRowCount(6);
    m_table->setColumnCount(4);
    m_table->setRowHeight(1, 50);
    m_table->setRowHeight(kResultRow, 50);
    const int widths[] = {30, 100, 250, 450};
    for (int column = 0; column < 4; ++column)
        m_table->setColumnWidth(column, widths[column]);
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setShowGrid(false);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);

    const struct {
        int row;
        const char* text;
    } rowLabels[] = {{2, "网络限制:"}, {3, "更新前提示:"}, {4, "更新后提示:"}};
    for (const auto& rowLabel : rowLabels) {
        auto* label = new QLabel(QString::fromUtf8(rowLabel.text));
        label->setFont(pageFont(10));
        m_table->setCellWidget(rowLabel.row, 1, label);
    }

    for (const NotifySwitch& notifySwitch : NotifySwitch::all()) {
        auto* box = new QCheckBox(notifySwitch.text);
        box->setObjectName(QStringLiteral("checkBox_") + notifySwitch.option);
        box->setFont(pageFont(10));
        m_table->setCellWidget(notifySwitch.row, notifySwitch.column, box);
        // m_boxes must keep the order of NotifySwitch::all(): the constructor and slot_click use a
        // box's index to look up its switch.
        m_boxes.append(box);
    }

    // The note covers columns 1 to 3, which are 100 + 250 + 450 = 800 pixels wide.
    m_table->setSpan(1, 1, 1, 3);
    auto* note = new QLabel(
        QStringLiteral("以下选项是作用于新增渠道时的默认设置，具体渠道可以通过渠道列表的“编辑”修改"));
    note->setObjectName(QStringLiteral("noteLabel"));
    note->setAlignment(Qt::AlignTop);
    note->setFont(pageFont(11, kDemiBold));
    m_table->setCellWidget(1, 1, note);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(addLocationHeader(
        QStringLiteral("  您的位置：热更管理 » <font color='#16A5FD'>热更控制</font>")));
    layout->addSpacing(20);
    layout->addWidget(m_table);

    const qint32 flags = NotifySwitch::parseFlags(loginValue(QStringLiteral("flag_")));
    const bool editable = NotifySwitch::editableBy(g_userRole, g_userRights);
    for (int i = 0; i < m_boxes.size(); ++i) {
        QCheckBox* box = m_boxes.at(i);
        box->setChecked(NotifySwitch::all().at(i).isSetIn(flags));
        box->setEnabled(editable);
        // clicked, unlike toggled, is not emitted by setChecked, so putting a box back in
        // slot_click does not start another request.
        connect(box, &QCheckBox::clicked, this, &mhot_contrl::slot_click);
    }
}

void mhot_contrl::setResultShownForTesting(int milliseconds)
{
    // Zero is accepted and lets the text go as soon as the event loop runs; only a negative value
    // falls back to the default.
    g_resultShownMs = milliseconds < 0 ? kResultShownMs : milliseconds;
}

void mhot_contrl::slot_click(bool checked)
{
    const int index = m_boxes.indexOf(qobject_cast<QCheckBox*>(sender()));
    if (index < 0)
        return;
    const NotifySwitch& notifySwitch = NotifySwitch::all().at(index);
    QPointer<QCheckBox> box = m_boxes.at(index);
    QPointer<mhot_contrl> self(this);

    QMap<QString, QString> request;
    request.insert(QStringLiteral("action"), QStringLiteral("notifyctrl"));
    request.insert(QStringLiteral("chid"), loginValue(QStringLiteral("main_chid")));

    const bool agreed = show_confirm_box(this, QStringLiteral("提示"), notifySwitch.confirmation(checked));
    if (!self || !box)
        return;
    if (!agreed) {
        // The box has already changed when clicked arrives, so !checked is its state before the
        // click.
        box->setChecked(!checked);
        return;
    }

    request.insert(QStringLiteral("option"), notifySwitch.option);
    const ServiceReply reply(Http::Post(g_urlMvbasic2, request, QStringLiteral("NotifyCtrl"), false),
                             QStringLiteral("NotifyCtrl"));
    if (!self || !box)
        return;

    // The box shows the service's state: only a confirmed change keeps it.
    if (reply.isTransportFailure()) {
        box->setChecked(!checked);
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        return;
    }
    // A refusal is logged and undone, then goes on to showResult with the failure text.
    if (!reply.isSuccess()) {
        qWarning() << "mhot_contrl: switch" << notifySwitch.option << "not changed:" << reply.message();
        box->setChecked(!checked);
    }
    showResult(reply.isSuccess() ? QStringLiteral("操作成功") : QStringLiteral("操作失败"));
}

void mhot_contrl::showResult(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFont(pageFont(11, kDemiBold));
    item->setForeground(QBrush(Qt::red));
    // The table takes ownership of the item and deletes the one that was in this cell.
    m_table->setItem(kResultRow, kResultColumn, item);

    // The wait runs a local event loop, so the window stays responsive; the
    // loop also ends when the page goes away in the meantime.
    QPointer<mhot_contrl> self(this);
    QEventLoop loop;
    connect(&m_resultTimer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // m_resultTimer is destroyed with the page and can no longer fire then, so this connection is
    // what ends the loop in that case.
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    // Another change can enter showResult from inside this loop. Starting the shared timer again
    // gives the newer text its full time: with 2000 ms, a text set at 1500 stays until 3500, and
    // that timeout ends both loops.
    m_resultTimer.start(g_resultShownMs);
    loop.exec();
    if (!self)
        return;
    m_table->setItem(kResultRow, kResultColumn, new QTableWidgetItem);
    // The timer repeats by default and would go on firing after the text is gone.
    m_resultTimer.stop();
}
