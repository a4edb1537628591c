/*
 * Runs the channel merge dialog: a form for a main channel and the channels merged into it, above
 * a table of existing merges that can be edited or deleted. The form and the table's edit cell
 * both open a pick popup, and both save through the same check against names the service has
 * offered. The popups share m_pickMode, m_pickPopup and m_pickView, so they are meant to be open
 * one at a time. After a successful save or delete the merges are fetched again and the table is
 * rebuilt.
 */
#include "channels/combin_channel.h"

#include "foundation/Helpers.h"
#include "foundation/ServerUrls.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/widgets/Check_box_deletega.h"
#include "foundation/widgets/MsgDialog.h"
#include "foundation/widgets/msg_box_widget.h"
#include "foundation/widgets/my_delegate.h"
#include "foundation/widgets/mywidget.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

const QString kNoticeTitle = QStringLiteral("提示");
const QString kNoMain = QStringLiteral("主渠道不能为空");
const QString kNoMembers = QStringLiteral("合并渠道不能为空");

QFont formFont(int pointSize = 10)
{
    return QFont(QStringLiteral("微软雅黑"), pointSize);
}

// Entries that are not strings are skipped, and a value that is not an array gives an empty list.
QStringList texts(const QJsonValue& value)
{
    QStringList result;
    for (const QJsonValue& entry : value.toArray()) {
        if (entry.isString())
            result.append(entry.toString());
    }
    return result;
}

// Trims the parts and drops empty ones and repeats, keeping first-seen order: "a + b++a" gives a,
// b.
QStringList splitMembers(const QString& text)
{
    QStringList members;
    for (const QString& part : text.split(QLatin1Char('+'))) {
        const QString name = part.trimmed();
        if (!name.isEmpty() && !members.contains(name))
            members.append(name);
    }
    return members;
}

} // namespace

// Sets up the models and the table view only; rows are filled in buildLayout and the form's
// signals are connected in prepare. The models are children of this object, so they are still
// alive when the destructor body deletes the kit.
combin_channel::combin_channel(QJsonArray merges, QString chid, QWidget* parent)
    : QDialog(parent)
    , m_chid(std::move(chid))
    , m_merges(std::move(merges))
{
    m_kit = new mywidget;
    m_mergeModel = new QStandardItemModel(this);
    m_mergeModel->setHorizontalHeaderLabels(
        {QStringLiteral("主渠道"), QStringLiteral("合并渠道"), QStringLiteral("包名"), QStringLiteral("编辑"),
         QStringLiteral("删除")});
    m_mergeView = new QTableView;
    m_mergeView->setObjectName(QStringLiteral("mergeView"));
    m_mergeView->setModel(m_mergeModel);
    // Without mouse tracking the view reports entered only while a button is held, and hovering
    // would show no tooltip.
    m_mergeView->setMouseTracking(true);
    m_mergeView->verticalHeader()->hide();
    m_mergeView->setItemDelegate(new my_delegate(m_mergeView));
    m_mergeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const int widths[] = {180, 180, 180, 100, 100};
    for (int column = 0; column < 5; ++column)
        m_mergeView->setColumnWidth(column, widths[column]);
    // Each pick popup has its own model; the matching ok slot reads the marks from it while the
    // popup is still open.
    m_mainPick = new QStandardItemModel(this);
    m_mergePick = new QStandardItemModel(this);
    m_editPick = new QStandardItemModel(this);
    connect(m_mergeView, &QTableView::clicked, this, &combin_channel::slot_view);
    connect(m_mergeView, &QTableView::entered, this, &combin_channel::slot_tooltip);
}

combin_channel::~combin_channel()
{
    // The kit frees its inner dialog, and with it the form and the table.
    delete m_kit;
}

// The request path for calls whose failure the user should see: the error box is shown here, so
// callers simply return on false. *reply is filled in both cases.
bool combin_channel::post(const QMap<QString, QString>& map, const QString& tag, ServiceReply* reply)
{
    *reply = ServiceReply(Http::Post(g_urlMergeUnion, map, tag, false), tag);
    if (reply->isSuccess())
        return true;
    msg_box_error(reply->message(), QMessageBox::Ok, 500, 300);
    return false;
}

// Gives an empty array when the request fails, after post has shown the error, and also when the
// data is not an array.
QJsonArray combin_channel::getMergeList(const QString& chid)
{
    ServiceReply reply;
    if (!post({{QStringLiteral("action"), QStringLiteral("get_mergelist")}, {QStringLiteral("chid"), chid}},
              QStringLiteral("Get_MergeList"), &reply))
        return QJsonArray();
    return reply.data().toArray();
}

// ---- The merge table ----

void combin_channel::fillMergeTable()
{
    // removeRows keeps the header labels set in the constructor; clear() would drop them.
    m_mergeModel->removeRows(0, m_mergeModel->rowCount());
    m_mergeIds.clear();
    m_mergePackages.clear();
    for (int i = 0; i < m_merges.size(); ++i) {
        const QJsonObject merge = m_merges.at(i).toObject();
        QList<QStandardItem*> row;
        // The keys follow the column order of the header: main channel, merged channels, package.
        for (const char* key : {"mixcpmeta", "ch_cpmeta", "pkgname"}) {
            auto* item = new QStandardItem(jsonValueToString(merge.value(QLatin1String(key))));
            item->setTextAlignment(Qt::AlignCenter);
            row.append(item);
        }
        row.append(new QStandardItem);
        row.append(new QStandardItem);
        m_mergeModel->appendRow(row);
        // The table does not show the id, so it is kept by row number for slot_view to look up
        // when that row is deleted.
        m_mergeIds.insert(i, jsonValueToString(merge.value(QLatin1String("id"))));
        // Maps main channel to package, the fallback for a main channel that m_mainPackages does
        // not hold.
        m_mergePackages.insert(row.at(0)->text(), row.at(2)->text());
    }
}

void combin_channel::reloadMerges()
{
    // The whole list is fetched again instead of patching rows, so the ids and packages kept
    // beside the table stay in step with it.
    m_merges = getMergeList(m_chid);
    fillMergeTable();
}

QLayout* combin_channel::buildLayout()
{
    // Gives the kit's numbered widgets their roles, which the slots rely on: lineEdit1 and
    // pushButton1 hold and pick the main channel, lineEdit2 and pushButton2 the merged ones, and
    // pushButton3 saves. Meant to run once, since each call adds to the kit's layouts.
    fillMergeTable();
    mywidget* k = m_kit;
    const auto fixed = [](QWidget* widget, int width, int height) {
        widget->setFont(formFont());
        widget->setFixedSize(width, height);
    };
    k->label1->setText(QStringLiteral("主渠道:"));
    fixed(k->label1, 60, 30);
    fixed(k->lineEdit1, 250, 27);
    k->lineEdit1->setObjectName(QStringLiteral("mainChannelEdit"));
    k->pushButton1->setText(QStringLiteral("选择渠道"));
    fixed(k->pushButton1, 75, 25);
    k->label2->setText(QStringLiteral("#只允许选择一个渠道"));
    k->label2->setFont(formFont());
    k->hBoxLayout1->setSpacing(15);
    k->hBoxLayout1->addWidget(k->label1);
    k->hBoxLayout1->addWidget(k->lineEdit1);
    k->hBoxLayout1->addWidget(k->pushButton1);
    k->hBoxLayout1->addWidget(k->label2);
    k->hBoxLayout1->addStretch();

    k->label3->setText(QStringLiteral("合并渠道:"));
    fixed(k->label3, 60, 30);
    fixed(k->lineEdit2, 250, 27);
    k->lineEdit2->setObjectName(QStringLiteral("mergeChannelEdit"));
    k->pushButton2->setText(QStringLiteral("选择渠道"));
    fixed(k->pushButton2, 75, 25);
    k->label4->setText(QStringLiteral("#默认无选中"));
    k->label4->setFont(formFont());
    k->hBoxLayout2->setSpacing(15);
    k->hBoxLayout2->addWidget(k->label3);
    k->hBoxLayout2->addWidget(k->lineEdit2);
    k->hBoxLayout2->addWidget(k->pushButton2);
    k->hBoxLayout2->addWidget(k->label4);
    k->hBoxLayout2->addStretch();

    k->pushButton3->setText(QStringLiteral("保存信息"));
    k->pushButton3->setFont(formFont(11));
    k->pushButton3->setFixedSize(80, 30);
    k->hBoxLayout3->addWidget(k->pushButton3);
    // The expanding spacer takes up the rest of the row and keeps the save button at the left.
    k->hBoxLayout3->addSpacerItem(new QSpacerItem(300, 5, QSizePolicy::Expanding, QSizePolicy::Minimum));

    m_mergeView->setFont(formFont());
    k->vBoxLayout1->setSpacing(10);
    k->vBoxLayout1->setContentsMargins(15, 15, 15, 15);
    k->vBoxLayout1->addLayout(k->hBoxLayout1);
    k->vBoxLayout1->addLayout(k->hBoxLayout2);
    k->vBoxLayout1->addSpacerItem(new QSpacerItem(5, 20));
    k->vBoxLayout1->addWidget(m_mergeView);
    k->vBoxLayout1->addLayout(k->hBoxLayout3);
    m_layout = k->vBoxLayout1;
    return m_layout;
}

// Call this once per object: a second call would connect the slots again, and one click would then
// run its slot twice.
void combin_channel::prepare()
{
    QLayout* layout = buildLayout();
    m_kit->initDialog(QStringLiteral("合并渠道"), layout, QMargins(10, 0, 10, 0), QSize(800, 550));
    connect(m_kit->pushButton1, &QPushButton::clicked, this, &combin_channel::slot_button1);
    connect(m_kit->pushButton2, &QPushButton::clicked, this, &combin_channel::slot_button2);
    connect(m_kit->pushButton3, &QPushButton::clicked, this, &combin_channel::slot_button3);
    connect(m_kit->lineEdit1, &QLineEdit::textChanged, this, &combin_channel::slot_edit_change);
    connect(m_kit->lineEdit2, &QLineEdit::textChanged, this, &combin_channel::slot_edit1_change);
}

// What is executed is the kit's dialog, not this QDialog, so run takes the place of exec.
int combin_channel::run()
{
    prepare();
    return m_kit->execDialog();
}

void combin_channel::slot_tooltip(QModelIndex index)
{
    // The edit and delete columns hold no text, so there is nothing to show for them.
    if (!index.isValid() || index.column() > 2)
        return;
    QToolTip::showText(QCursor::pos(), index.data().toString());
}

// ---- Pick lists ----

QLayout* combin_channel::buildPickList(const QStringList& names, const QString& mode, QStandardItemModel* model,
                                       const QStringList& premarked)
{
    // Clearing drops the marks of an earlier opening, so the popup starts from premarked alone.
    model->clear();
    model->setColumnCount(4);
    // Two names share a row, laid out as mark, name, mark, name. Five names need (5 + 1) / 2 = 3
    // rows, and the fifth, index 4, lands in row 2 on the left.
    model->setRowCount((names.size() + 1) / 2);
    for (int i = 0; i < names.size(); ++i) {
        const int row = i / 2;
        const int nameColumn = i % 2 == 0 ? 1 : 3;
        auto* name = new QStandardItem(names.at(i));
        name->setEditable(false);
        model->setItem(row, nameColumn, name);
        auto* mark = new QStandardItem;
        // A mark is the number 1 or 0 under EditRole; slot_view_3 changes it and joinMarked reads
        // it, so the three must agree on role and values.
        mark->setData(premarked.contains(names.at(i)) ? 1 : 0, Qt::EditRole);
        mark->setEditable(false);
        model->setItem(row, nameColumn - 1, mark);
    }
    // The empty right half of an odd last row.
    if (names.size() % 2 == 1) {
        auto* mark = new QStandardItem;
        mark->setData(0, Qt::EditRole);
        model->setItem(model->rowCount() - 1, 2, mark);
        // The empty name is what makes slot_view_3 and joinMarked pass over this half.
        model->setItem(model->rowCount() - 1, 3, new QStandardItem);
    }

    auto* view = new QTableView;
    view->setObjectName(QStringLiteral("pickView"));
    view->setModel(model);
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setFocusPolicy(Qt::NoFocus);
    view->setFont(formFont());
    const int widths[] = {30, 230, 30, 230};
    for (int column = 0; column < 4; ++column)
        view->setColumnWidth(column, widths[column]);
    // One delegate instance serves both mark columns; setItemDelegateForColumn does not take
    // ownership of it.
    auto* marks = new Check_box_deletega(mode, view);
    view->setItemDelegateForColumn(0, marks);
    view->setItemDelegateForColumn(2, marks);
    connect(view, &QTableView::clicked, this, &combin_channel::slot_view_3);
    m_pickView = view;

    auto* row = new QHBoxLayout;
    row->setContentsMargins(10, 10, 10, 10);
    row->addWidget(view);
    return row;
}

void combin_channel::openPick(const QStringList& names, const QString& delegateMode, QStandardItemModel* model,
                              const QStringList& premarked, PickLayout layout, const char* cancelSlot,
                              const char* okSlot)
{
    // The popup lives on the stack and execDialog blocks, so the cancel and ok slots run while
    // this frame is still active. Nothing is returned to the caller: the ok slot itself takes over
    // the marked names.
    mywidget popup;
    popup.pushButton1->setText(QStringLiteral("取消"));
    popup.pushButton2->setText(QStringLiteral("确定"));
    QLayout* list = buildPickList(names, delegateMode, model, premarked);
    popup.hBoxLayout2->addWidget(popup.pushButton1);
    if (layout == PickLayout::MainChannel) {
        popup.hBoxLayout2->setSpacing(300);
    } else {
        popup.pushButton1->setFixedWidth(100);
        popup.pushButton2->setFixedWidth(100);
        popup.hBoxLayout2->setSpacing(60);
        popup.hBoxLayout2->addSpacerItem(new QSpacerItem(50, 30, QSizePolicy::Expanding, QSizePolicy::Minimum));
    }
    popup.hBoxLayout2->addWidget(popup.pushButton2);
    popup.vBoxLayout2->setSpacing(15);
    popup.vBoxLayout2->setContentsMargins(10, 10, 10, 20);
    popup.vBoxLayout2->addLayout(list);
    popup.vBoxLayout2->addLayout(popup.hBoxLayout2);
    popup.initDialog(QStringLiteral("选择渠道"), popup.vBoxLayout2, QMargins(10, 0, 10, 0), QSize(600, 400));
    // The slots arrive as strings made by SLOT(), which need this older form of connect. A name
    // that does not match a declared slot is noticed only at run time, so renaming a slot means
    // changing its string too.
    connect(popup.pushButton1, SIGNAL(clicked()), this, cancelSlot);
    connect(popup.pushButton2, SIGNAL(clicked()), this, okSlot);
    // Set before the event loop starts, because closePick ends the popup through this pointer.
    m_pickPopup = &popup;
    // This object may be deleted while the popup's event loop runs; the guard keeps the resets
    // below from writing to freed memory.
    QPointer<combin_channel> self(this);
    popup.execDialog();
    if (self) {
        // The popup is destroyed when this function returns, so the pointer must not outlive it;
        // closePick then does nothing.
        m_pickPopup = nullptr;
        m_pickView = nullptr;
    }
}

void combin_channel::closePick()
{
    if (m_pickPopup)
        m_pickPopup->closeDialog();
}

void combin_channel::slot_view_3(QModelIndex index)
{
    if (!index.isValid() || (index.column() != 0 && index.column() != 2))
        return;
    // The index gives only a const model. Casting it back lets this one slot serve the models of
    // all three popups.
    auto* model = qobject_cast<QStandardItemModel*>(const_cast<QAbstractItemModel*>(index.model()));
    if (!model)
        return;
    // A mark beside no name means nothing.
    if (model->index(index.row(), index.column() + 1).data().toString().isEmpty())
        return;
    // Single choice, for the main channel: the marks are reset before the clicked one is set, so
    // clicking a marked name leaves it marked.
    if (m_pickMode == QLatin1String("1")) {
        for (int row = 0; row < model->rowCount(); ++row) {
            for (int column : {0, 2}) {
                // item() returns null for a cell that was never given an item.
                if (QStandardItem* item = model->item(row, column))
                    item->setData(0, Qt::EditRole);
            }
        }
        model->setData(index, 1, Qt::EditRole);
        return;
    }
    // In the other modes each mark toggles on its own, so several names can be chosen.
    model->setData(index, index.data(Qt::EditRole).toInt() == 1 ? 0 : 1, Qt::EditRole);
}

// Goes row by row, left before right, so the names come out in the order buildPickList received
// them. With a and c marked among a, b, c the loop builds "a+c+", and the final "+" is cut off.
// Nothing marked gives an empty string, which the ok slots treat as no choice.
QString combin_channel::joinMarked(QStandardItemModel* model)
{
    QString joined;
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column : {0, 2}) {
            const QString name = model->index(row, column + 1).data().toString();
            if (model->index(row, column).data(Qt::EditRole).toInt() == 1 && !name.isEmpty())
                joined += name + QLatin1Char('+');
        }
    }
    joined.chop(joined.isEmpty() ? 0 : 1);
    return joined;
}

// Loads the main channels on offer into m_pickNames and their packages into m_mainPackages; a
// failed request changes neither. With showFailure false it bypasses post, so validated can look a
// name up without an error box appearing.
bool combin_channel::fetchMainChannels(bool showFailure)
{
    const QMap<QString, QString> map {{QStringLiteral("action"), QStringLiteral("get_mergeto")},
                                      {QStringLiteral("chid"), m_chid}};
    ServiceReply reply;
    if (showFailure) {
        if (!post(map, QStringLiteral("Get_Mergeto"), &reply))
            return false;
    } else {
        reply = ServiceReply(Http::Post(g_urlMergeUnion, map, QStringLiteral("Get_Mergeto"), false),
                             QStringLiteral("Get_Mergeto"));
        if (!reply.isSuccess())
            return false;
    }
    m_pickNames.clear();
    for (const QJsonValue& entry : reply.data().toArray()) {
        const QJsonObject candidate = entry.toObject();
        const QString cpmeta = jsonValueToString(candidate.value(QLatin1String("cpmeta")));
        // Within one reply the first entry for a name wins; a repeat changes neither the list nor
        // the package.
        if (cpmeta.isEmpty() || m_pickNames.contains(cpmeta))
            continue;
        m_pickNames.append(cpmeta);
        m_mainPackages.insert(cpmeta, jsonValueToString(candidate.value(QLatin1String("pkgname"))));
    }
    return true;
}

bool combin_channel::fetchMergeChannels(const QString& main, QStringList* candidates, QStringList* held,
                                        bool showFailure)
{
    // The package from the main channel list takes precedence. The table's package serves when a
    // merge is edited without that list having been fetched; a name unknown to both sends an empty
    // package.
    const QString pkg = m_mainPackages.contains(main) ? m_mainPackages.value(main) : m_mergePackages.value(main);
    const QMap<QString, QString> map {{QStringLiteral("action"), QStringLiteral("get_mergecplist")},
                                      {QStringLiteral("chid"), m_chid},
                                      {QStringLiteral("mixcpmeta"), main},
                                      {QStringLiteral("pkg"), pkg}};
    ServiceReply reply;
    if (showFailure) {
        if (!post(map, QStringLiteral("Get_MergecpList"), &reply))
            return false;
    } else {
        reply = ServiceReply(Http::Post(g_urlMergeUnion, map, QStringLiteral("Get_MergecpList"), false),
                             QStringLiteral("Get_MergecpList"));
        if (!reply.isSuccess())
            return false;
    }
    const QJsonObject data = reply.dataObject();
    *candidates = texts(data.value(QLatin1String("cpmetalist")));
    // held may be null; only the edit popup needs the channels already in the merge, to mark them
    // in advance.
    if (held)
        *held = texts(data.value(QLatin1String("mergecplist")));
    // Remembered per main channel, so validated can check picked names without another request.
    m_offered.insert(main, *candidates);
    return true;
}

// ---- The form ----

void combin_channel::slot_button1()
{
    m_pickNames.clear();
    if (!fetchMainChannels(true))
        return;
    // slot_view_3 reads this mode during the popup's event loop, so it must be set before
    // openPick, which returns only after the popup has closed. The string passed to openPick goes
    // to the mark delegate instead.
    m_pickMode = QStringLiteral("1");
    openPick(m_pickNames, QStringLiteral("1"), m_mainPick, {}, PickLayout::MainChannel,
             SLOT(slot_channel1_cannel()), SLOT(slot_channel1_ok()));
}

void combin_channel::slot_channel1_cannel()
{
    closePick();
}

void combin_channel::slot_channel1_ok()
{
    const QString joined = joinMarked(m_mainPick);
    // With nothing marked the popup stays open, so the user can still choose.
    if (joined.isEmpty()) {
        show_information_box(nullptr, kNoticeTitle, kNoMain, QMessageBox::Ok);
        return;
    }
    // If the text differs from before, this triggers slot_edit_change, which empties the merged
    // channels.
    m_kit->lineEdit1->setText(joined);
    closePick();
}

void combin_channel::slot_button2()
{
    const QString main = m_kit->lineEdit1->text().trimmed();
    // The channels on offer depend on the main channel, so there is nothing to ask for without
    // one.
    if (main.isEmpty()) {
        show_information_box(nullptr, kNoticeTitle, kNoMain, QMessageBox::Ok);
        return;
    }
    QStringList candidates;
    if (!fetchMergeChannels(main, &candidates, nullptr, true))
        return;
    m_pickMode = QStringLiteral("2");
    // No names are marked in advance, even if the field already holds some; confirming replaces
    // the field's text.
    openPick(candidates, QStringLiteral("0"), m_mergePick, {}, PickLayout::Others, SLOT(slot_channel2_cannel()),
             SLOT(slot_channel2_ok()));
}

void combin_channel::slot_channel2_cannel()
{
    closePick();
}

void combin_channel::slot_channel2_ok()
{
    const QString joined = joinMarked(m_mergePick);
    if (joined.isEmpty()) {
        show_information_box(nullptr, kNoticeTitle, QStringLiteral("至少选择一个"), QMessageBox::Ok);
        return;
    }
    m_kit->lineEdit2->setText(joined);
    closePick();
}

// Checks the main channel, then the members, and writes the cleaned list to *joined only when all
// of them pass. Requests are made only for names not yet known, and each refusal shows its reason.
bool combin_channel::validated(const QString& main, const QString& members, QString* joined)
{
    // The fields take typing too: only names the service offers go out.
    if (!m_mainPackages.contains(main) && !m_mergePackages.contains(main))
        fetchMainChannels(false);
    // Tested again because the request may have failed or may not have brought the name; in both
    // cases the save is refused.
    if (!m_mainPackages.contains(main) && !m_mergePackages.contains(main)) {
        show_information_box(nullptr, kNoticeTitle,
                             QStringLiteral("主渠道 %1 不在可选的渠道中，请通过“选择渠道”选择").arg(main),
                             QMessageBox::Ok);
        return false;
    }
    const QStringList chosen = splitMembers(members);
    QStringList offered = m_offered.value(main);
    for (const QString& member : chosen) {
        // The first member missing from the remembered offer triggers one fresh request, and the
        // break keeps it at one however many are missing. If that request fails, the remembered
        // offer still decides.
        if (!offered.contains(member)) {
            QStringList fresh;
            if (fetchMergeChannels(main, &fresh, nullptr, false))
                offered = fresh;
            break;
        }
    }
    for (const QString& member : chosen) {
        // One unknown member refuses the whole save: with a and b on offer, "a+x" stops at x and
        // nothing is sent.
        if (!offered.contains(member)) {
            show_information_box(nullptr, kNoticeTitle,
                                 QStringLiteral("渠道 %1 不能合并到主渠道 %2，请通过“选择渠道”选择").arg(member, main),
                                 QMessageBox::Ok);
            return false;
        }
    }
    *joined = chosen.join(QLatin1Char('+'));
    return true;
}

// The form and the edit popup both save through here and differ only in the tag. On false the user
// has already seen why, from validated or from post, so callers add no message.
bool combin_channel::save(const QString& main, const QString& members, const QString& tag)
{
    QString joined;
    if (!validated(main, members, &joined))
        return false;
    const QString pkg = m_mainPackages.contains(main) ? m_mainPackages.value(main) : m_mergePackages.value(main);
    ServiceReply reply;
    if (!post({{QStringLiteral("action"), QStringLiteral("save_merge_check")},
               {QStringLiteral("chid"), m_chid},
               {QStringLiteral("mixcpmeta"), main},
               {QStringLiteral("pkg"), pkg},
               {QStringLiteral("cpmeta"), joined}},
              tag, &reply))
        return false;
    msg_box_information(reply.object().value(QLatin1String("msg")).toString(), QMessageBox::Ok, 500, 300);
    return true;
}

void combin_channel::slot_button3()
{
    const QString main = m_kit->lineEdit1->text().trimmed();
    const QString members = m_kit->lineEdit2->text();
    if (main.isEmpty()) {
        show_information_box(nullptr, kNoticeTitle, kNoMain, QMessageBox::Ok);
        return;
    }
    // Tested on the split names rather than the raw text, so a field holding only "+" or blanks
    // counts as empty too.
    if (splitMembers(members).isEmpty()) {
        show_error_box(nullptr, kNoticeTitle, kNoMembers, QMessageBox::Ok);
        return;
    }
    if (!save(main, members, QStringLiteral("Get_List")))
        return;
    // Stays disabled until one of the two fields changes, so the same merge is not sent again by a
    // second click.
    m_kit->pushButton3->setEnabled(false);
    reloadMerges();
}

void combin_channel::slot_edit_change(QString)
{
    // Merged channels are offered per main channel, so a changed main channel voids them. Clearing
    // a filled field also triggers slot_edit1_change; the next line covers a field that was
    // already empty and sends no signal.
    m_kit->lineEdit2->clear();
    m_kit->pushButton3->setEnabled(true);
}

void combin_channel::slot_edit1_change(QString)
{
    m_kit->pushButton3->setEnabled(true);
}

// ---- Edit and delete from the merge table ----

void combin_channel::slot_view(QModelIndex index)
{
    if (!index.isValid())
        return;
    if (index.column() == my_delegate::kEditColumn) {
        // Kept in a member because slot_channel3_ok runs later, from the popup's button, and
        // receives no argument.
        m_editedMain = m_mergeModel->index(index.row(), 0).data().toString();
        QStringList candidates;
        QStringList held;
        if (!fetchMergeChannels(m_editedMain, &candidates, &held, true))
            return;
        m_pickMode = QStringLiteral("3");
        // The merge's current channels start out marked, so confirming sends the complete new
        // membership rather than just the changes.
        openPick(candidates, QStringLiteral("0"), m_editPick, held, PickLayout::Others, SLOT(slot_channel3_cannel()),
                 SLOT(slot_channel3_ok()));
        return;
    }
    if (index.column() == my_delegate::kDeleteColumn) {
        // Nothing is sent to the service before the user confirms.
        if (!show_confirm_box(nullptr, kNoticeTitle, QStringLiteral("确认是否删除？")))
            return;
        ServiceReply reply;
        if (!post({{QStringLiteral("action"), QStringLiteral("merge_del")},
                   {QStringLiteral("chid"), m_chid},
                   {QStringLiteral("mergeid"), m_mergeIds.value(index.row())}},
                  QStringLiteral("Merge_Del"), &reply))
            return;
        // A deletion shifts the rows below it, so the ids kept by row number must be rebuilt
        // before the next click.
        reloadMerges();
    }
}

void combin_channel::slot_channel3_cannel()
{
    closePick();
}

void combin_channel::slot_channel3_ok()
{
    const QString joined = joinMarked(m_editPick);
    if (joined.isEmpty()) {
        show_information_box(nullptr, kNoticeTitle, kNoMembers, QMessageBox::Ok);
        return;
    }
    // A refused or failed save leaves the popup open with its marks, so the user can correct the
    // choice and try again.
    if (!save(m_editedMain, joined, QStringLiteral("Save_Merge_Check")))
        return;
    reloadMerges();
    closePick();
}
