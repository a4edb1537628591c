/*
 * Shows one account's hardening records as a paged table and lets the user act on a row by
 * clicking one of its cells. getList empties the table, posts the list query through postRequest
 * and rebuilds a row from each record; postRequest also keeps the page total and page code that
 * the paging row and later reloads rely on. The cells double as storage: a click reads the MD5,
 * the download address and the state text back from the row it hit. The constructor loads nothing,
 * so the owner has to call setMainChid before the first getList.
 */
#include "jobs/hardening/FastenHistory.h"

#include "foundation/ServerUrls.h"
#include "foundation/net/FormPost.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/widgets/ExternalLink.h"
#include "foundation/widgets/MsgDialog.h"
#include "foundation/widgets/msg_box_widget.h"
#include "jobs/FastenScript.h"
#include "jobs/JobReply.h"
#include "jobs/Set_Fun.h"
#include "jobs/hardening/FastenHistoryDelegage.h"

#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>

namespace {

// The order is tied to the cell list in getList and to the column constants that on_view_click
// switches on; moving a label means moving all three.
const QStringList kHeaders {QStringLiteral("状态"),     QStringLiteral("Md5"),  QStringLiteral("包名"),
                            QStringLiteral("创建时间"), QStringLiteral("加密时间"), QStringLiteral("下载"),
                            QStringLiteral("设置"),     QStringLiteral("删除"), QStringLiteral("重新制作")};
const int kWidths[] = {150, 300, 350, 200, 200, 85, 85, 200};

// A field that is missing or is not a JSON string, a number for instance, comes out as an empty
// text. The two state fields go through JobReply::stateText instead.
QString fastenText(const QJsonObject& record, const char* key)
{
    return record.value(QLatin1String(key)).toString();
}

} // namespace

FastenHistory::FastenHistory(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FastenHistory"));
    setWindowTitle(QStringLiteral("Form"));
    resize(771, 611);
    // A plain child widget does not paint its palette's window colour by itself; without this flag
    // the colour set below would not show.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(216, 222, 228));
    setPalette(background);

    // The paging row of the form.
    widget_page = new QWidget;
    widget_page->setObjectName(QStringLiteral("widget_page"));
    // The rule selects by object name, so it stops matching if widget_page is renamed, and it does
    // not spread to the label and buttons inside.
    widget_page->setStyleSheet(QStringLiteral("QWidget#widget_page{\nbackground-color: rgb(255, 255, 255);\n}"));
    horizontalLayout_2 = new QHBoxLayout(widget_page);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    label_page = new QLabel;
    label_page->setObjectName(QStringLiteral("label_page"));
    label_page->setMinimumWidth(70);
    label_page->setMaximumWidth(70);
    spinBox = new QSpinBox;
    spinBox->setObjectName(QStringLiteral("spinBox"));
    spinBox->setFixedSize(90, 30);
    // A provisional upper bound: getList lowers it to the real number of pages after its request.
    spinBox->setRange(1, 10000);
    pushButton_skip = new QPushButton(QStringLiteral("跳转"));
    pushButton_skip->setObjectName(QStringLiteral("pushButton_skip"));
    pushButton_skip->setFixedSize(70, 30);
    horizontalLayout_2->addWidget(label_page);
    horizontalLayout_2->addSpacerItem(new QSpacerItem(350, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    horizontalLayout_2->addWidget(spinBox);
    horizontalLayout_2->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    horizontalLayout_2->addWidget(pushButton_skip);
    horizontalLayout_2->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    connect(pushButton_skip, &QPushButton::clicked, this, &FastenHistory::on_pushButton_skip_clicked);

    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("tableView"));
    m_model = new QStandardItemModel(m_table);
    m_table->setModel(m_model);
    // A view does not take ownership of its delegate, so the page is its parent.
    m_delegate = new FastenHistoryDelegage(this);
    m_table->setItemDelegate(m_delegate);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    connect(m_table, &QTableView::clicked, this, &FastenHistory::on_view_click);

    auto* location = new QHBoxLayout;
    auto* marker = new QLabel;
    marker->setPixmap(QPixmap(QStringLiteral(":/ui_image/pos.png")));
    auto* where = new QLabel(QStringLiteral("您的位置：加固管理 » <font color='#16A5FD'>加固记录</font>"));
    where->setFont(QFont(QStringLiteral("微软雅黑"), 10));
    location->addWidget(marker);
    location->addWidget(where);
    location->addStretch();

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(20);
    layout->addLayout(location, 0, 0);
    layout->addWidget(m_table, 1, 0);
    layout->addWidget(widget_page, 2, 0);
    m_model->setHorizontalHeaderLabels(kHeaders);
    // Has to follow the header labels: they create the columns, and a width set for a column that
    // does not exist yet is lost.
    setWidths();
}

// Takes effect with the next request; rows already shown stay until getList is called.
void FastenHistory::setMainChid(int mainChid)
{
    m_mainChid = mainChid;
}

// A chanstate of "0" means the record is about the hardening itself, anything else about a hot
// update. So "0" with "3" gives 加固完成, while "1" with "3" gives the record's own note.
// on_view_click compares these texts literally, so a changed wording has to be changed there too.
QString FastenHistory::stateText(const QString& chanstate, const QString& apkstate, const QString& note)
{
    if (chanstate == QLatin1String("0")) {
        if (apkstate == QLatin1String("1"))
            return QStringLiteral("加固中");
        if (apkstate == QLatin1String("2"))
            return QStringLiteral("加固失败");
        if (apkstate == QLatin1String("3"))
            return QStringLiteral("加固完成");
        if (apkstate == QLatin1String("6"))
            return QStringLiteral("极速 apk 加固完成");
        return QStringLiteral("未知");
    }
    if (apkstate == QLatin1String("1"))
        return QStringLiteral("热更中");
    if (apkstate == QLatin1String("2") || apkstate == QLatin1String("3"))
        return note;
    return QStringLiteral("未知");
}

void FastenHistory::setWidths()
{
    for (int column = 0; column < int(sizeof kWidths / sizeof kWidths[0]); ++column)
        m_table->setColumnWidth(column, kWidths[column]);
}

QString FastenHistory::cellText(int row, int column) const
{
    return m_model->data(m_model->index(row, column)).toString();
}

void FastenHistory::getList(int pagecode, int pagesize)
{
    qDebug() << "FastenHistory--------";
    // clear() drops the header labels and the columns along with the rows, which is why labels and
    // widths are set again on each load. It runs before the request, so a failed load leaves an
    // empty table.
    m_model->clear();
    m_model->setHorizontalHeaderLabels(kHeaders);
    const QJsonArray list = postRequest(FastenScript::form(FastenScript::listQuery(m_mainChid, pagecode, pagesize), m_mainChid));
    for (int row = 0; row < list.size(); ++row) {
        const QJsonObject record = list.at(row).toObject();
        const QStringList cells {
            stateText(JobReply::stateText(record, QStringLiteral("chanstate")),
                      JobReply::stateText(record, QStringLiteral("apkstate")), fastenText(record, "note")),
            fastenText(record, "apkmd5"),
            fastenText(record, "apkname"),
            fastenText(record, "fastenstime"),
            fastenText(record, "fastenetime"),
            fastenText(record, "apkdloadpath"),
            QString(),
            QString(),
        };
        // The last header has no cell here. Its index is still valid, so a click on it reaches
        // on_view_click all the same.
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QStandardItem(cells.at(column));
            item->setTextAlignment(Qt::AlignCenter);
            // The size of the other records pages: an MD5 fits its column.
            item->setFont(QFont(QStringLiteral("微软雅黑"), 9));
            if (column == StateColumn)
                item->setToolTip(item->text()); // a note may be longer than the cell
            m_model->setItem(row, column, item);
        }
    }
    setWidths();
    label_page->setText(QStringLiteral("%1/%2页").arg(pagecode).arg(m_totalPages));
    // Lowering the maximum also pulls the current value down: with 9 entered and 5 pages reported,
    // the box shows 5. After a failed load the earlier total still applies.
    spinBox->setMaximum(m_totalPages);
}

// Returns the reply's "list", which is empty both on failure and when there is nothing to list; a
// caller that must tell these apart passes `succeeded`. Failures are shown to the user here, so
// callers add no message.
QJsonArray FastenHistory::postRequest(const QByteArray& body, bool* succeeded)
{
    if (succeeded)
        *succeeded = false;
    qDebug() << "fastenhistory-------------" << g_urlSdkFasten;
    const PostResult posted = FormPost::postBody(g_urlSdkFasten, body, QStringLiteral("FastenHistory"), kLimitMs);
    // "Timed out" only when it did: an answer of the server names its HTTP status.
    if (!posted.ok()) {
        // A post given up because the console is ending has nothing to tell.
        if (!FormPost::cancelled(posted))
            show_information_box(nullptr, QStringLiteral("提示"), FormPost::failureNotice(posted), QMessageBox::Ok);
        return {};
    }
    // An unreadable reply (no JSON object, no code) is told like a refusal:
    // the user learns why the table stays empty or the record is still there.
    const ServiceReply reply(posted, QStringLiteral("FastenHistory"));
    if (!reply.isSuccess()) {
        show_information_box(nullptr, QStringLiteral("提示"), reply.message(), QMessageBox::Ok);
        return {};
    }
    // Set before the data is looked at: a success that carries no data object still counts, and
    // leaves the paging values as they were.
    if (succeeded)
        *succeeded = true;
    if (!reply.data().isObject())
        return {};
    const QJsonObject data = reply.dataObject();
    const QJsonObject bar = data.value(QLatin1String("pagebar")).toObject();
    const int total = JobReply::stateText(bar, QStringLiteral("totalpage")).toInt();
    // Text that is not a number converts to 0, which becomes one page; a maximum of 0 would drag
    // the spin box's minimum of 1 down with it.
    m_totalPages = total > 0 ? total : 1;
    m_replyPage = JobReply::stateText(bar, QStringLiteral("pagecode")).toInt();
    return data.value(QLatin1String("list")).toArray();
}

// The outcome comes through the flag, since the returned array does not tell a deletion from a
// refusal.
bool FastenHistory::deleteRecord(const QString& md5)
{
    bool deleted = false;
    postRequest(FastenScript::form(FastenScript::deleteQuery(m_mainChid, md5), m_mainChid), &deleted);
    return deleted;
}

void FastenHistory::on_pushButton_skip_clicked()
{
    getList(spinBox->value(), kPageSize);
}

void FastenHistory::on_view_click(QModelIndex index)
{
    if (!index.isValid())
        return;
    const int row = index.row();
    switch (index.column()) {
    case DownloadColumn:
        // Only a web address is opened, whatever the record holds.
        openWebAddress(cellText(row, DownloadColumn));
        return;
    case LinkColumn: {
        const QString state = cellText(row, StateColumn);
        if (state == QStringLiteral("加固中") || state == QStringLiteral("加固失败")) {
            msg_box_information(QStringLiteral("加固成功状态下,进行联动"), QMessageBox::Ok, 500, 300);
            return;
        }
        // stateText has no such text of its own; it can reach the cell only as the note of a
        // hot-update record.
        if (state == QStringLiteral("热更完成")) {
            msg_box_information(QStringLiteral("热更已完成,请勿重新制作"), QMessageBox::Ok, 500, 300);
            return;
        }
        orderFurther(row, false);
        return;
    }
    case DeleteColumn:
        if (!msg_box_confirm(QStringLiteral("删除后不可恢复！确认删除？"), 500, 300))
            return;
        // A refused deletion leaves the table as it is.
        if (deleteRecord(cellText(row, Md5Column)))
            getList(m_replyPage, kPageSize);
        return;
    case RedoColumn:
        orderFurther(row, true);
        return;
    default:
        return;
    }
}

// Lets the user pick an option, then orders either a redo or a linkage for the row's package.
// Cancelling the picker sends nothing, and a refusal shows the service's message and keeps the
// table as it is.
void FastenHistory::orderFurther(int row, bool redo)
{
    Set_Fun picker(400, 250, redo ? 4 : 2);
    if (picker.exec() != QDialog::Accepted)
        return;
    const QString chid = QString::number(m_mainChid);
    const QString md5 = cellText(row, Md5Column);
    if (redo)
        qDebug() << "Set_Fun--------";
    const JobRequest request = redo ? FastenScript::redoFasten(chid, md5, picker.chosenOption)
                                    : FastenScript::linkage(chid, md5, picker.chosenOption);
    const ServiceReply reply(request.post(g_urlSdkFasten), request.tag);
    if (redo)
        qDebug() << "Set_Fun--------" << reply.post().errorCode;
    if (!reply.isSuccess()) {
        msg_box_warning(reply.message(), QMessageBox::Ok, 500, 300);
        return;
    }
    msg_box_information(reply.object().value(QLatin1String("msg")).toString(), QMessageBox::Ok, 500, 300);
    // Reloads the page number standing in the spin box, which may differ from the page shown if
    // the user changed it without jumping.
    getList(spinBox->value(), kPageSize);
}
