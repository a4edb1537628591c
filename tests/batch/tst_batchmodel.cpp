// The batch update page's rows without the network: the model, the state
// painter, the channel-name editor and the queue's rules.

#include "batch/BatchDelegate.h"
#include "batch/BatchModel.h"
#include "batch/BatchQueue.h"
#include "batch/LineTextDelegate.h"
#include "support/ConsoleLook.h"
#include "support/ModalAnswerer.h"

#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QStandardItem>
#include <QTableView>
#include <QtTest>

namespace {

// Builds a record for the tests to put into the model or hand to the queue. The defaults give a
// waiting row with SDK version 0 and version code 1, so a test names just the values it depends
// on.
batch_item_data row(const QString& file, int state = BatchState::Waiting, int sdk = 0, int version = 1)
{
    batch_item_data r;
    r.filePath = QStringLiteral("/in/") + file;
    r.fileName = file;
    // Not a real digest, but the file name padded with zeros to 32 characters: "a.apk" becomes
    // those five characters and 27 zeros. The same name gives the same key again, which the lookup
    // by MD5 relies on.
    r.md5 = QString(file).leftJustified(32, QLatin1Char('0'));
    r.state = state;
    r.sdkVersionCode = sdk;
    r.versionCode = version;
    return r;
}

} // namespace

// Qt Test finds the tests through the private slots. A slot with a partner ending in _data runs
// once for each row the partner adds, and each of those runs builds its own model.
class tst_batchmodel : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the other slots, so the look is in place before a cell is
    // painted or an editor is made.
    void initTestCase() { applyConsoleLook(); }

    void rolesOfTheModel();
    void setData_data();
    void setData();
    void stateTexts_data();
    void stateTexts();
    void selectedStateCellIsHighlighted();
    void channelNameLockedByTheRowState_data();
    void channelNameLockedByTheRowState();

    void nextRow_data();
    void nextRow();
    void permissionText();
    void metaReply_data();
    void metaReply();
    void uploadReply_data();
    void uploadReply();
};

void tst_batchmodel::rolesOfTheModel()
{
    BatchModel model;
    // The header checks below read the texts set here, so this has to come first.
    model.setHeaderTexts();
    QCOMPARE(model.columnCount(), 16);
    QCOMPARE(model.headerData(8, Qt::Horizontal).toString(), QStringLiteral("状态"));
    QCOMPARE(model.headerData(15, Qt::Horizontal).toString(), QStringLiteral("详情"));
    batch_item_data r = row(QStringLiteral("a.apk"));
    r.packageName = QStringLiteral("com.a");
    r.versionCode = 25;
    model.appendRecord(r);
    QCOMPARE(model.rowCount(), 1);
    // 132 is Qt::AlignCenter, 128 for the vertical centre plus 4 for the horizontal one. Every one
    // of the 16 columns has to report it.
    for (int column = 0; column < 16; ++column)
        QCOMPARE(model.index(0, column).data(Qt::TextAlignmentRole).toInt(), 132);
    QCOMPARE(model.index(0, BatchModel::PackageName).data().toString(), QStringLiteral("com.a"));
    QCOMPARE(model.index(0, BatchModel::VersionCode).data().toInt(), 25);
    QCOMPARE(model.index(0, BatchModel::Delete).data().toString(), QString());
    QCOMPARE(model.index(0, BatchModel::Details).data().toString(), QString());
    // The tooltip must be absent, not just empty, until somebody sets one on the item; after that
    // the model hands it out through the tooltip role.
    QVERIFY(!model.index(0, BatchModel::State).data(Qt::ToolTipRole).isValid());
    model.item(0, BatchModel::State)->setToolTip(QStringLiteral("敏感权限"));
    QCOMPARE(model.index(0, BatchModel::State).data(Qt::ToolTipRole).toString(), QStringLiteral("敏感权限"));
    QVERIFY(!model.data(QModelIndex()).isValid());

    model.appendRecord(row(QStringLiteral("b.apk")));
    // The key is rebuilt from the file name, so this finds the second record by value and expects
    // row 1.
    QCOMPARE(model.rowOfMd5(row(QStringLiteral("b.apk")).md5), 1);
    // Removing row 0 has to shrink both the table and the record list, and "b.apk" moves up to row
    // 0. If just one of them shrank, row numbers would point at the wrong record.
    model.removeRecord(0);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.records().size(), 1);
    QCOMPARE(model.index(0, BatchModel::FileName).data().toString(), QStringLiteral("b.apk"));
}

// The column "taken" is both the expected return value and whether a change is signalled; "shown"
// is what the cell gives back afterwards under the edit role.
void tst_batchmodel::setData_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QVariant>("shown");

    const int edit = Qt::EditRole;
    QTest::newRow("channel name") << 6 << QVariant("官方渠道") << edit << true << QVariant("官方渠道");
    QTest::newRow("progress") << 7 << QVariant("37.50%") << edit << true << QVariant("37.50%");
    QTest::newRow("state") << 8 << QVariant(4) << edit << true << QVariant(4);
    // A state beyond eight bits stays itself instead of wrapping into 44.
    QTest::newRow("state 300") << 8 << QVariant(300) << edit << true << QVariant(300);
    QTest::newRow("message") << 9 << QVariant("网络错误") << edit << true << QVariant("网络错误");
    // Text goes in and a number comes out: "77" is stored as the version code 77.
    QTest::newRow("version code") << 3 << QVariant("77") << edit << true << QVariant(77);
    QTest::newRow("obb md5") << 14 << QVariant("abc") << edit << true << QVariant("abc");
    QTest::newRow("delete column") << 13 << QVariant("x") << edit << false << QVariant("");
    QTest::newRow("details column") << 15 << QVariant("x") << edit << false << QVariant("");
    // Column 6 accepts the edit role in the first row, so here it is the role alone that makes the
    // model refuse.
    QTest::newRow("display role") << 6 << QVariant("x") << int(Qt::DisplayRole) << false << QVariant("");
}

void tst_batchmodel::setData()
{
    QFETCH(int, column);
    QFETCH(QVariant, value);
    QFETCH(int, role);
    QFETCH(bool, taken);
    QFETCH(QVariant, shown);
    BatchModel model;
    batch_item_data r = row(QStringLiteral("a.apk"));
    // The helper would leave the version code at 1. The record starts from 0 here.
    r.versionCode = 0;
    model.appendRecord(r);
    // The spy is attached after the record is added, so it counts just the signals of the write
    // under test.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QCOMPARE(model.setData(model.index(0, column), value, role), taken);
    // A refused write must stay silent: one signal for a value taken, none otherwise.
    QCOMPARE(changed.size(), taken ? 1 : 0);
    QCOMPARE(model.index(0, column).data(Qt::EditRole), shown);
    QVERIFY(!model.setData(QModelIndex(), value, Qt::EditRole));
}

void tst_batchmodel::stateTexts_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    // The position in this list is the state number, so the order matters: index 3 is the text for
    // state 3.
    const QStringList texts {"等待中", "准备中", "上传中", "热更完成", "热更失败", "下载成功", "下载失败", "下载中"};
    for (int state = 0; state < texts.size(); ++state)
        QTest::addRow("state %d", state) << state << "game.apk" << texts.at(state);
    // Numbers outside 0 to 7, negative ones included, get the text for an unknown state.
    QTest::newRow("state 8") << 8 << "game.apk" << "未知";
    QTest::newRow("state 300") << 300 << "game.apk" << "未知";
    QTest::newRow("state -1") << -1 << "game.apk" << "未知";
    // For an OBB file the name decides before the state does: states 0 and 4 show the same text.
    QTest::newRow("obb file, waiting") << 0 << "main.3.com.a.obb" << "obb文件";
    QTest::newRow("obb file, failed") << 4 << "main.3.com.a.obb" << "obb文件";
}

void tst_batchmodel::stateTexts()
{
    QFETCH(int, state);
    QFETCH(QString, file);
    QFETCH(QString, text);
    QCOMPARE(BatchDelegate::shownText(state, file), text);
    // A null editor keeps the cells this delegate serves from being edited by hand.
    QCOMPARE(BatchDelegate().createEditor(nullptr, QStyleOptionViewItem(), QModelIndex()), nullptr);
}

void tst_batchmodel::selectedStateCellIsHighlighted()
{
    BatchModel model;
    model.appendRecord(row(QStringLiteral("a.apk"), BatchState::Done));
    BatchDelegate delegate;
    QImage image(150, 30, QImage::Format_ARGB32);
    // The image starts white, so a highlight colour found later can only come from the delegate.
    image.fill(Qt::white);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 150, 30);
    option.state = QStyle::State_Selected | QStyle::State_Enabled;
    // The colour is set in the option's palette, so the test does not depend on the palette of the
    // desktop it runs on.
    option.palette.setColor(QPalette::Highlight, QColor(21, 164, 252));
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    {
        // The inner block ends the painter before the pixels are read, so that painting on the
        // image is finished.
        QPainter painter(&image);
        delegate.paint(&painter, option, model.index(0, BatchModel::State));
    }
    // The two points lie two pixels in from opposite corners of the 150 by 30 cell, which shows
    // that the highlight fills the cell and not just the area behind the text.
    QCOMPARE(image.pixelColor(2, 2), QColor(21, 164, 252));
    QCOMPARE(image.pixelColor(147, 27), QColor(21, 164, 252));
}

void tst_batchmodel::channelNameLockedByTheRowState_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("editable");
    // The name itself never locks the row, whatever number it looks like.
    QTest::newRow("waiting, abc") << 0 << "abc" << true;
    QTest::newRow("waiting, 5") << 0 << "5" << true;
    QTest::newRow("waiting, 300") << 0 << "300" << true;
    // From state 1 on the name is locked, even when it is still empty as in the next row.
    QTest::newRow("preparing") << 1 << "abc" << false;
    QTest::newRow("uploading") << 2 << "" << false;
    QTest::newRow("done") << 3 << "abc" << false;
    QTest::newRow("failed") << 4 << "-3" << false;
}

void tst_batchmodel::channelNameLockedByTheRowState()
{
    QFETCH(int, state);
    QFETCH(QString, name);
    QFETCH(bool, editable);
    BatchModel model;
    batch_item_data r = row(QStringLiteral("a.apk"), state);
    r.channelName = name;
    model.appendRecord(r);
    // The view is declared after the model and so is destroyed before it. Its viewport serves as
    // the parent of the editor.
    QTableView view;
    view.setModel(&model);
    LineTextDelegate delegate;
    const QModelIndex cell = model.index(0, BatchModel::ChannelName);

    ModalAnswerer answer;
    // The answer has to be prepared before createEditor, because a locked row brings up a modal
    // box that would otherwise hold the test until somebody pressed a button.
    answer.press(QMessageBox::Ok);
    QWidget* editor = delegate.createEditor(view.viewport(), QStyleOptionViewItem(), cell);
    QCOMPARE(editor != nullptr, editable);
    if (!editable) {
        // On a locked row the null editor is not enough: the user must also have been told why,
        // with exactly this text.
        QVERIFY2(answer.done(), qPrintable(answer.error()));
        QCOMPARE(answer.text(), QStringLiteral("配置已确认无法修改"));
        return;
    }
    // An editable row must open its editor without any message box.
    QCOMPARE(answer.toldCount(), 0);
    auto* line = qobject_cast<QLineEdit*>(editor);
    QVERIFY(line);
    QCOMPARE(int(line->alignment()), 132);
    // From here the test plays the view's part in an edit: fill the editor from the cell, change
    // the text, write it back. The result is read from the record, not just from the cell.
    delegate.setEditorData(line, cell);
    QCOMPARE(line->text(), name);
    line->setText(QStringLiteral("华为渠道"));
    delegate.setModelData(line, &model, cell);
    QCOMPARE(model.record(0).channelName, QStringLiteral("华为渠道"));
    QStyleOptionViewItem option;
    option.rect = QRect(5, 6, 100, 30);
    delegate.updateEditorGeometry(line, option, cell);
    QCOMPARE(line->geometry(), option.rect);
    // The editor is deleted here, while the delegate and the view that hosts it still exist.
    delete editor;
}

// The expected value is the index of the row to take next, or -1 when no row qualifies.
void tst_batchmodel::nextRow_data()
{
    QTest::addColumn<QList<batch_item_data>>("rows");
    QTest::addColumn<int>("next");
    using Rows = QList<batch_item_data>;
    QTest::newRow("empty") << Rows {} << -1;
    // Both rows have version code 1, so only the SDK versions 30 and 20 can decide, and row 1
    // wins.
    QTest::newRow("smaller SDK version first") << Rows {row("a.apk", 0, 30), row("b.apk", 0, 20)} << 1;
    // The third row has SDK version 0, so its version code 25 is compared instead. The keys are
    // 30, 20 and 25, and 20 still wins.
    QTest::newRow("version code stands in for no SDK version")
        << Rows {row("a.apk", 0, 30), row("b.apk", 0, 20), row("c.apk", 0, 0, 25)} << 1;
    // Row 1 has the smallest key but is in state 3, so it drops out. Of 30 and 25 the latter is
    // smaller, which gives row 2.
    QTest::newRow("between them")
        << Rows {row("a.apk", 0, 30), row("b.apk", 3, 20), row("c.apk", 0, 0, 25)} << 2;
    QTest::newRow("equal keys in table order") << Rows {row("a.apk", 0, 7), row("b.apk", 0, 7)} << 0;
    // Both rows are waiting, yet OBB files are never picked on their own.
    QTest::newRow("only OBB files") << Rows {row("main.1.a.obb"), row("main.2.b.obb")} << -1;
    // States 1 to 4 are passed over although their key 1 is below 9; only the waiting row 4 is
    // left.
    QTest::newRow("taken rows are not taken again")
        << Rows {row("a.apk", 1, 1), row("b.apk", 2, 1), row("c.apk", 3, 1), row("d.apk", 4, 1), row("e.apk", 0, 9)} << 4;
}

void tst_batchmodel::nextRow()
{
    QFETCH(QList<batch_item_data>, rows);
    QFETCH(int, next);
    QCOMPARE(BatchQueue::nextRow(rows), next);
}

// Each line end turns into one semicolon, the last one included. The pair of carriage return and
// line feed counts as a single end, so both kinds of input give the same form.
void tst_batchmodel::permissionText()
{
    QCOMPARE(BatchQueue::permissionText("package: com.a\r\nuses-permission: name='android.permission.CAMERA'\r\n"),
             QStringLiteral("package: com.a;uses-permission: name='android.permission.CAMERA';"));
    QCOMPARE(BatchQueue::permissionText("package: com.a\nuses-permission: name='x'\n"),
             QStringLiteral("package: com.a;uses-permission: name='x';"));
}

void tst_batchmodel::metaReply_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("road");
    QTest::addColumn<QString>("message"); // "*": any non-empty text
    QTest::addColumn<QString>("pmsg");
    using R = BatchQueue::MetaReply;
    // The data field is a JSON string that itself holds JSON text, hence the escaped quotes. A
    // reader has to parse twice to reach pmsg.
    const QByteArray data = R"("{\"id\":7,\"ver\":3,\"pkg\":\"com.a\",\"pmsg\":\"敏感权限\",\"meta\":\"m\"}")";
    QTest::newRow("code 0") << QByteArray(R"({"code":"0","msg":"success","data":)" + data + "}") << int(R::Whole)
                            << "" << "敏感权限";
    QTest::newRow("code 0 as a number") << QByteArray(R"({"code":0,"msg":"","data":)" + data + "}") << int(R::Whole)
                                        << "" << "敏感权限";
    // Code 10 is no refusal: it leads to the upload in pieces, and the msg of the reply is not
    // passed on as a message.
    QTest::newRow("code 10") << QByteArray(R"({"code":"10","msg":"分片","data":""})") << int(R::Pieces) << "" << "";
    QTest::newRow("refused") << QByteArray(R"({"code":"3","msg":"没有对应的渠道","data":""})") << int(R::Refused)
                             << "没有对应的渠道" << "";
    // With an empty msg the reader must supply some text of its own, so that a refusal never
    // reaches the user blank.
    QTest::newRow("refused without msg") << QByteArray(R"({"code":7,"msg":"","data":""})") << int(R::Refused) << "*" << "";
    // 1e300 fits no integer type, so it must be recognised as a code other than 0 or 10 without a
    // plain conversion to int, which C++ leaves undefined for such values.
    QTest::newRow("code beyond range") << QByteArray(R"({"code":1e300,"msg":"x","data":""})") << int(R::Refused)
                                       << "x" << "";
    // A missing msg is not the same as an empty one: the row with the number 0 has an empty msg
    // and is accepted.
    QTest::newRow("msg missing") << QByteArray(R"({"code":"0","data":""})") << int(R::Unreadable) << "返回内容丢失" << "";
    QTest::newRow("not JSON") << QByteArray("<html>502</html>") << int(R::Unreadable) << "服务器返回的数据无法识别"
                              << "";
    // The outer reply is valid here; it is the text inside data that fails the second parse.
    QTest::newRow("data is no JSON text") << QByteArray(R"({"code":"0","msg":"","data":"{id:"})") << int(R::Unreadable)
                                          << "服务器返回的数据无法识别" << "";
}

void tst_batchmodel::metaReply()
{
    QFETCH(QByteArray, body);
    QFETCH(int, road);
    QFETCH(QString, message);
    QFETCH(QString, pmsg);
    const BatchQueue::MetaReply reply = BatchQueue::readMetaReply(body);
    QCOMPARE(int(reply.road), road);
    if (message == QLatin1String("*"))
        QVERIFY(!reply.message.isEmpty());
    else
        QCOMPARE(reply.message, message);
    // Only a reply read as Whole carries a pmsg in these rows; for the others it has to stay
    // empty.
    QCOMPARE(reply.pmsg, pmsg);
}

void tst_batchmodel::uploadReply_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("fileid");
    QTest::addColumn<QString>("message");
    // Unlike the reply above, data is a plain object here and not a string to be parsed again.
    QTest::newRow("code 0") << QByteArray(R"({"code":0,"msg":"","data":{"fileid":"71","part":"3"}})") << true << "71" << "";
    // The code may come as text and the file id as a number; 72 is handed on as the text "72".
    QTest::newRow("code \"0\", number id") << QByteArray(R"({"code":"0","msg":"","data":{"fileid":72}})") << true
                                           << "72" << "";
    // A refusal in a text code is a refusal, not a success.
    QTest::newRow("code \"5\"") << QByteArray(R"({"code":"5","msg":"合并后的文件与原文件不符","data":""})") << false << ""
                                << "合并后的文件与原文件不符";
    QTest::newRow("code 4") << QByteArray(R"({"code":4,"msg":"分片不完整","data":""})") << false << "" << "分片不完整";
    // Code 0 alone is not success: without a file id the upload counts as failed.
    QTest::newRow("no file id") << QByteArray(R"({"code":0,"msg":"","data":{}})") << false << ""
                                << "服务器返回参数缺失";
    // The file id is present but msg is not, so the whole reply is rejected and the id is not
    // handed out.
    QTest::newRow("msg missing") << QByteArray(R"({"code":0,"data":{"fileid":"1"}})") << false << ""
                                 << "服务器返回参数缺失";
    QTest::newRow("not JSON") << QByteArray("oops") << false << "" << "服务器返回参数缺失";
}

void tst_batchmodel::uploadReply()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(QString, fileid);
    QFETCH(QString, message);
    const BatchQueue::UploadReply reply = BatchQueue::readUploadReply(body);
    QCOMPARE(reply.ok, ok);
    QCOMPARE(reply.fileid, fileid);
    QCOMPARE(reply.message, message);
}

// Supplies main() with the application object that the view and the editor need. The moc file is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(tst_batchmodel)
#include "tst_batchmodel.moc"
