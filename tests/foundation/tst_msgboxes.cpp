/*
 * Opens the console's message boxes in the ways its pages do and checks what the user sees and
 * what the caller gets back. A box that blocks its caller is answered by a ModalAnswerer scripted
 * beforehand; its callback inspects the open box, then the test checks done() and the returned
 * code. Boxes shown through QueueFailureBox do not block, so the answerer is told to leave them
 * and the test clicks them itself. Other tests call from worker threads, where the box has to move
 * to the GUI thread. A code is the value of the pressed QMessageBox button, or 0 when no button
 * was pressed.
 */
#include "foundation/Permission.h"
#include "foundation/widgets/MsgDialog.h"
#include "foundation/widgets/QueueFailureBox.h"
#include "foundation/widgets/QueuedMsgBox.h"
#include "foundation/widgets/msg_box_widget.h"
#include "support/ConsoleEnd.h"
#include "support/ModalAnswerer.h"
#include "support/Patience.h"
#include "support/WidgetGrab.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <functional>

namespace {

// A box under test: shows a text in the format asked for, answers the button.
// Registered under this name: Qt asserts that a metatype's name is normalized
// ("std::function<int(const QString&, Qt::TextFormat)>" is not).
using BoxFunction = std::function<int(const QString&, Qt::TextFormat)>;

// Gives null both for a button that does not exist and for one that is hidden, since the tests
// only care about what the user sees. A child counts as visible only once its dialog is shown, so
// call this on an open box.
QPushButton* visibleButton(QWidget* dialog, const char* name)
{
    auto* b = dialog->findChild<QPushButton*>(QLatin1String(name));
    return b && b->isVisible() ? b : nullptr;
}

// A thread that runs `work` once, away from the GUI thread.
class WorkerThread : public QThread
{
public:
    explicit WorkerThread(std::function<void()> work)
        : m_work(std::move(work))
    {
    }
    // Joins the thread first, because destroying a QThread that still runs is fatal and the work
    // may use references to the test's locals.
    ~WorkerThread() override { wait(); }

protected:
    // Does not call exec(), so the thread has no event loop and ends as soon as the work returns.
    void run() override { m_work(); }

private:
    std::function<void()> m_work;
};

} // namespace

// Has to stand outside the unnamed namespace, as the macro specializes a Qt template at global
// scope. The test table needs it to carry a BoxFunction in a column.
Q_DECLARE_METATYPE(BoxFunction)

class tst_msgboxes : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order declared and calls a test's _data slot first, to fill
    // the rows that QFETCH reads.
    void msgBoxReturnCodes_data();
    void msgBoxReturnCodes();
    void msgBoxShowsTitleIconTextAndButtons_data();
    void msgBoxShowsTitleIconTextAndButtons();
    void msgBoxTextIsSelectable();
    void outsideTextIsShownAsItIs_data();
    void outsideTextIsShownAsItIs();
    void msgDialogReturnCodes_data();
    void msgDialogReturnCodes();
    void msgDialogButtonsInOrder();
    void msgDialogAcceptAndClose();
    void longTextShowsEveryLine_data();
    void longTextShowsEveryLine();
    void gatheringBoxShowsAllItIsTold();
    void queueFailureBoxShowsOneAtATime();
    void queuedBoxFromWorkerThread();
    void queuedAnswerDroppedWithItsContext();
    void boxesCalledOffTheGuiThreadGoToIt();
    void checkPermission_data();
    void checkPermission();
    void answererClosesABoxWithoutTheWantedButton();
    void onlyTheYesButtonConfirms_data();
    void onlyTheYesButtonConfirms();
    void acknowledgedOnlyByTheUser_data();
    void acknowledgedOnlyByTheUser();
    void boxesOpenApartFromThoseStanding();
};

void tst_msgboxes::msgBoxReturnCodes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("press");   // 0 closes the box from its title bar
    QTest::addColumn<int>("expected");
    const int ok = QMessageBox::Ok;
    const int okCancel = QMessageBox::Ok | QMessageBox::Cancel;
    // The expected codes are spelled out as numbers: 1024 is QMessageBox::Ok (0x400) and 4194304
    // is QMessageBox::Cancel (0x400000). Callers compare against the enum, so the boxes must
    // return exactly these.
    QTest::newRow("information ok") << "information" << ok << ok << 1024;
    QTest::newRow("information closed") << "information" << ok << 0 << 0;
    QTest::newRow("warning ok") << "warning" << okCancel << ok << 1024;
    QTest::newRow("warning cancel") << "warning" << okCancel << int(QMessageBox::Cancel) << 4194304;
    // Closing gives 0 even where Cancel is offered, so a caller that tests only for Cancel would
    // miss a closed box.
    QTest::newRow("warning closed") << "warning" << okCancel << 0 << 0;
    QTest::newRow("error ok") << "error" << ok << ok << 1024;
    QTest::newRow("error cancel") << "error" << okCancel << int(QMessageBox::Cancel) << 4194304;
}

void tst_msgboxes::msgBoxReturnCodes()
{
    QFETCH(QString, kind);
    QFETCH(int, buttons);
    QFETCH(int, press);
    QFETCH(int, expected);
    // Scripted before the box opens, because the msg_box calls below do not return until the box
    // is gone.
    ModalAnswerer answer;
    if (press)
        answer.press(press);
    else
        answer.close();
    int code = -1;
    if (kind == "information")
        code = msg_box_information(QStringLiteral("正文"), buttons, 500, 300);
    else if (kind == "warning")
        code = msg_box_warning(QStringLiteral("正文"), buttons, 500, 300);
    else
        code = msg_box_error(QStringLiteral("正文"), buttons, 500, 300);
    // Checked before the code, so that a box which was not answered as planned reports the
    // answerer's reason and not just a wrong number.
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(code, expected);
}

void tst_msgboxes::msgBoxShowsTitleIconTextAndButtons_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("buttons");
    // The call is given no icon: the title alone decides it, and a title other than the three
    // known ones shows none.
    QTest::addColumn<QString>("icon");   // empty: no icon
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("cancel");
    const int ok = QMessageBox::Ok;
    QTest::newRow("提示") << "提示" << ok << ":/ui_image/information.png" << true << false;
    QTest::newRow("警告") << "警告" << (ok | QMessageBox::Cancel) << ":/ui_image/warning.png" << true << true;
    QTest::newRow("错误") << "错误" << ok << ":/ui_image/error.png" << true << false;
    QTest::newRow("other title") << "注意" << int(QMessageBox::Cancel) << "" << false << true;
}

void tst_msgboxes::msgBoxShowsTitleIconTextAndButtons()
{
    QFETCH(QString, title);
    QFETCH(int, buttons);
    QFETCH(QString, icon);
    QFETCH(bool, ok);
    QFETCH(bool, cancel);
    ModalAnswerer answer;
    // Runs while the box is open. A failed check in here leaves only this lambda; the test is
    // marked as failed and the code after the box still runs.
    answer.close([&](QWidget* dialog) {
        QVERIFY(dialog->minimumSize() == QSize(500, 300));
        QVERIFY(dialog->windowFlags() & Qt::FramelessWindowHint);
        const QPixmap shown = dialog->findChild<QLabel*>(QStringLiteral("iconLabel"))->pixmap(Qt::ReturnByValue);
        // QImage counts two pictures of different pixel formats as unequal, so the file's image is
        // first brought to the format that the label's pixmap gives back.
        if (icon.isEmpty())
            QVERIFY(shown.isNull());
        else
            QCOMPARE(shown.toImage(), QImage(icon).convertToFormat(shown.toImage().format()));
        // Compared in both directions: a button that was not asked for must stay hidden, just as
        // one asked for must show.
        QCOMPARE(visibleButton(dialog, "okButton") != nullptr, ok);
        QCOMPARE(visibleButton(dialog, "cancelButton") != nullptr, cancel);
        if (ok)
            QCOMPARE(visibleButton(dialog, "okButton")->text(), QStringLiteral("确定"));
        if (cancel)
            QCOMPARE(visibleButton(dialog, "cancelButton")->text(), QStringLiteral("取消"));
        QCOMPARE(dialog->styleSheet(), QStringLiteral("QDialog{background-color: #F5F5F5; border: 1px solid  #CCCCCC}"
                                                      "QLable{background-color: #F5F5F5; border: 1px solid  #CCCCCC}"));
    });
    // The answerer closes the box without a button, hence 0 whichever buttons the row asked for.
    QCOMPARE(msg_box_exec(title, QStringLiteral("正文内容"), buttons, 500, 300), 0);
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.title(), title);
    QCOMPARE(answer.text(), QStringLiteral("正文内容"));
}

void tst_msgboxes::msgBoxTextIsSelectable()
{
    // Built but never shown, so it needs no answerer; the label's settings are complete once the
    // constructor is done.
    msg_box_widget box(QStringLiteral("提示"), QStringLiteral("可以复制的内容"), QMessageBox::Ok, 500, 300);
    auto* text = box.findChild<QLabel*>(QStringLiteral("textLabel"));
    QCOMPARE(text->textInteractionFlags(), Qt::TextSelectableByMouse);
    QCOMPARE(text->toolTip(), QStringLiteral("鼠标双击内容,右键可复制"));
    QCOMPARE(text->font().family(), QStringLiteral("微软雅黑"));
    QCOMPARE(text->font().weight(), int(QFont::DemiBold));
}

void tst_msgboxes::outsideTextIsShownAsItIs_data()
{
    // Each box with a text as a service might send it, and the format asked for.
    QTest::addColumn<BoxFunction>("box");
    QTest::addColumn<QString>("label");  // object name of the text label
    QTest::addColumn<int>("format");     // what the caller asks for
    const int plain = Qt::PlainText;
    const int rich = Qt::RichText;
    // The lambda is wrapped in BoxFunction explicitly, because a table cell must have exactly the
    // type of its column.
    QTest::newRow("msg_box_error") << BoxFunction([](const QString& t, Qt::TextFormat f) {
        return msg_box_error(t, QMessageBox::Ok, 500, 300, f);
    }) << "textLabel" << plain;
    // The format asked for is not passed on here, so this row checks that the box shows plain text
    // by default. The row for show_error_box does the same.
    QTest::newRow("msg_box_information") << BoxFunction([](const QString& t, Qt::TextFormat) {
        return msg_box_information(t, QMessageBox::Ok, 500, 300);
    }) << "textLabel" << plain;
    // Markup is rendered only when the caller asks for it, as this row and the last one do.
    QTest::newRow("msg_box_warning, markup of the caller") << BoxFunction([](const QString& t, Qt::TextFormat f) {
        return msg_box_warning(t, QMessageBox::Ok, 500, 300, f);
    }) << "textLabel" << rich;
    QTest::newRow("show_error_box") << BoxFunction([](const QString& t, Qt::TextFormat) {
        return show_error_box(nullptr, QStringLiteral("错误"), t, QMessageBox::Ok);
    }) << "label_content" << plain;
    QTest::newRow("show_information_box") << BoxFunction([](const QString& t, Qt::TextFormat f) {
        return show_information_box(nullptr, QStringLiteral("提示"), t, QMessageBox::Ok, f);
    }) << "label_content" << plain;
    QTest::newRow("show_warning_box, markup of the caller") << BoxFunction([](const QString& t, Qt::TextFormat f) {
        return show_warning_box(nullptr, QStringLiteral("警告"), t, QMessageBox::Ok, f);
    }) << "label_content" << rich;
}

void tst_msgboxes::outsideTextIsShownAsItIs()
{
    QFETCH(BoxFunction, box);
    QFETCH(QString, label);
    QFETCH(int, format);
    // Rendered as rich text, this would try to load a local file as an image and hide a word in
    // white. As plain text, the user sees every tag.
    const QString text = QStringLiteral("<b>渠道</b> <img src=\"/etc/hostname\"><font color=white>隐藏</font>");
    ModalAnswerer answer;
    answer.press(QMessageBox::Ok, [&](QWidget* dialog) {
        auto* shown = dialog->findChild<QLabel*>(label);
        QVERIFY(shown);
        QCOMPARE(shown->text(), text);
        // A label's text() returns the same source in either format, so only textFormat() tells
        // whether the markup is rendered.
        QCOMPARE(int(shown->textFormat()), format);
    });
    QCOMPARE(box(text, Qt::TextFormat(format)), int(QMessageBox::Ok));
    QVERIFY2(answer.done(), qPrintable(answer.error()));
}

void tst_msgboxes::msgDialogReturnCodes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("press");   // 0 closes the box from its title bar
    QTest::addColumn<int>("expected");
    const int ok = QMessageBox::Ok;
    QTest::newRow("information ok") << "information" << ok << ok << 1024;
    // 65536 is QMessageBox::No (0x10000), and 16384 further down is QMessageBox::Yes (0x4000).
    QTest::newRow("information no") << "information" << (ok | QMessageBox::No) << int(QMessageBox::No) << 65536;
    // Closing is not the same as answering No: it gives 0 although a No button stands there.
    QTest::newRow("information closed") << "information" << (ok | QMessageBox::No) << 0 << 0;
    QTest::newRow("warning cancel") << "warning" << (ok | QMessageBox::Cancel) << int(QMessageBox::Cancel)
                                    << 4194304;
    QTest::newRow("warning yes") << "warning" << int(QMessageBox::Yes | QMessageBox::No) << int(QMessageBox::Yes)
                                 << 16384;
    QTest::newRow("error ok") << "error" << ok << ok << 1024;
}

void tst_msgboxes::msgDialogReturnCodes()
{
    QFETCH(QString, kind);
    QFETCH(int, buttons);
    QFETCH(int, press);
    QFETCH(int, expected);
    // The resource name follows from the row's kind, so "warning" expects the picture
    // ":/ui_image/warning.png".
    const QString icon = QStringLiteral(":/ui_image/%1.png").arg(kind);
    ModalAnswerer answer;
    // Given to the answerer for pressing and for closing alike, so the icon and the missing frame
    // are checked in every row.
    auto inspect = [&](QWidget* dialog) {
        const QPixmap shown = dialog->findChild<QLabel*>(QStringLiteral("label_img"))->pixmap(Qt::ReturnByValue);
        QCOMPARE(shown.toImage(), QImage(icon).convertToFormat(shown.toImage().format()));
        QVERIFY(dialog->windowFlags() & Qt::FramelessWindowHint);
    };
    if (press)
        answer.press(press, inspect);
    else
        answer.close(inspect);
    // Serves the information rows, which thus run with a parent; the other two kinds run with
    // none.
    QWidget parent;
    int code = -1;
    if (kind == "information")
        code = show_information_box(&parent, QStringLiteral("提示"), QStringLiteral("正文"), buttons);
    else if (kind == "warning")
        code = show_warning_box(nullptr, QStringLiteral("警告"), QStringLiteral("正文"), buttons);
    else
        code = show_error_box(nullptr, QStringLiteral("错误"), QStringLiteral("正文"), buttons);
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(code, expected);
}

void tst_msgboxes::msgDialogButtonsInOrder()
{
    // The flags form one set of bits, so the order they are written in means nothing. The box
    // itself fixes the order OK, YES, NO, Cancel.
    MsgDialog box(QStringLiteral("提示"), QStringLiteral(":/ui_image/information.png"), QStringLiteral("正文"),
                  QMessageBox::Ok | QMessageBox::No | QMessageBox::Yes | QMessageBox::Cancel);
    // Both boxes are shown here to be looked at, not answered.
    ModalAnswerer shown;
    // One step for each of the two boxes shown in this test; the answerer would otherwise have no
    // instruction for the second.
    shown.leave().leave();
    // show() returns at once where exec() would hold the test in the box's own loop.
    box.show();
    QStringList order;
    for (const char* name : {"pushButton_ok", "pushButton_yes", "pushButton_no", "pushButton_cancel"}) {
        QPushButton* b = visibleButton(&box, name);
        QVERIFY(b);
        QCOMPARE(b->size(), QSize(100, 35));
        order << b->text();
    }
    QCOMPARE(order, (QStringList{"OK", "YES", "NO", "Cancel"}));
    // The texts gathered above follow the loop's own list of names and say nothing about the
    // layout; only the x positions show how the buttons stand from left to right.
    QVERIFY(visibleButton(&box, "pushButton_ok")->x() < visibleButton(&box, "pushButton_yes")->x());
    QVERIFY(visibleButton(&box, "pushButton_yes")->x() < visibleButton(&box, "pushButton_no")->x());
    QVERIFY(visibleButton(&box, "pushButton_no")->x() < visibleButton(&box, "pushButton_cancel")->x());

    // Only the buttons asked for show; the text cannot be selected.
    MsgDialog okNo(QStringLiteral("提示"), QStringLiteral(":/ui_image/information.png"), QStringLiteral("正文"),
                   QMessageBox::Ok | QMessageBox::No);
    okNo.show();
    // With YES and Cancel hidden, the two buttons left must still keep their order.
    QVERIFY(visibleButton(&okNo, "pushButton_ok") && visibleButton(&okNo, "pushButton_no"));
    QVERIFY(!visibleButton(&okNo, "pushButton_yes") && !visibleButton(&okNo, "pushButton_cancel"));
    QVERIFY(visibleButton(&okNo, "pushButton_ok")->x() < visibleButton(&okNo, "pushButton_no")->x());
    auto* text = okNo.findChild<QLabel*>(QStringLiteral("label_content"));
    QCOMPARE(text->text(), QStringLiteral("正文"));
    QVERIFY(!(text->textInteractionFlags() & Qt::TextSelectableByMouse));
}

void tst_msgboxes::msgDialogAcceptAndClose()
{
    // Offers Cancel alone, so the Ok result checked at the end cannot have come from a click; it
    // comes from acceptAndClose().
    MsgDialog box(QStringLiteral("提示"), QStringLiteral(":/ui_image/information.png"), QStringLiteral("下载中"),
                  QMessageBox::Cancel);
    ModalAnswerer answer;
    answer.leave();
    // The timer fires inside exec()'s loop, when the box is already open. Waiting for the answerer
    // first makes sure that it has seen the box before the code takes it down.
    QTimer::singleShot(0, &box, [&] {
        QTRY_VERIFY(answer.done());
        box.acceptAndClose();
    });
    box.exec();
    QCOMPARE(box.resultCode(), int(QMessageBox::Ok));
    QVERIFY(!box.isVisible());
}

void tst_msgboxes::longTextShowsEveryLine_data()
{
    QTest::addColumn<QString>("text");
    // One line and a text of several paragraphs with tabs go through the same checks, so the box
    // must fit both.
    QTest::newRow("short") << QStringLiteral("网络请求超时!");
    // A post's failure as the pages show it, the server's message included.
    QTest::newRow("post failure") << QStringLiteral(
        "请求功能:\tFastenHistory\n\n错误信息:\t服务器内部出错（HTTP 500 Internal Server Error）：数据库不可用\n\n"
        "错误代码:\t401（服务器返回 HTTP 500）");
}

void tst_msgboxes::longTextShowsEveryLine()
{
    QFETCH(QString, text);
    MsgDialog box(QStringLiteral("提示"), QStringLiteral(":/ui_image/information.png"), text, QMessageBox::Ok);
    // Shown here to be looked at, not answered.
    ModalAnswerer looked;
    looked.leave();
    box.show();
    // Sizes are read only after the window is on the screen, when the layout has given the label
    // its final width and height.
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    auto* label = box.findChild<QLabel*>(QStringLiteral("label_content"));
    QVERIFY(label);
    // The width is the same for both texts; a longer one may only add height.
    QCOMPARE(box.width(), 495);
    // heightForWidth() is the height the wrapped text needs at the label's real width. A lower
    // label would cut off its last lines.
    QVERIFY2(label->height() >= label->heightForWidth(label->width()),
             qPrintable(QStringLiteral("%1 < %2").arg(label->height()).arg(label->heightForWidth(label->width()))));
    // Mapped into the box's coordinates, since a widget's own position counts from its direct
    // parent and could not be compared with the box's rectangle.
    const QRect shown(label->mapTo(&box, QPoint(0, 0)), label->size());
    QVERIFY(box.rect().contains(shown));
    const QRect ok(visibleButton(&box, "pushButton_ok")->mapTo(&box, QPoint(0, 0)),
                   visibleButton(&box, "pushButton_ok")->size());
    // A text that grew without pushing the buttons down would pass the height check and still run
    // under the OK button.
    QVERIFY(!shown.intersects(ok));
    QVERIFY(box.rect().contains(ok));
    grabs::grabToPng(&box, QStringLiteral("msgdialog-") + QTest::currentDataTag());
}

void tst_msgboxes::gatheringBoxShowsAllItIsTold()
{
    // Opened with its first line, modal to the user; the caller goes on at once.
    // The box, and the next one once it was answered, are driven here.
    ModalAnswerer looked;
    // Two steps: one for the gathering box and one for the box opened after it.
    looked.leave().leave();
    QueueFailureBox boxes;
    const QString more = QStringLiteral("另有 %1 个文件无法上传，原因见各行的详情");
    // The 5 is how many lines are named in full, and the text after it is the line that counts the
    // rest, with %1 for their number.
    boxes.gather(QStringLiteral("提示"), QStringLiteral("第一个文件不存在"), 5, more, nullptr);
    QVERIFY(boxes.isOpen());
    // A QPointer turns null when its box is deleted, which is how the test later sees that the box
    // is really gone.
    QPointer<MsgDialog> box = qobject_cast<MsgDialog*>(QApplication::activeModalWidget());
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QCOMPARE(box->text(), QStringLiteral("第一个文件不存在"));
    QVERIFY(visibleButton(box, "pushButton_ok"));
    // Taken with a single line shown, to compare with the size after the growth.
    const int width = box->width();
    const int height = box->height();

    // Told more while it is open, it grows downwards until every line shows;
    // the first five are named, the others counted.
    QStringList lines;
    for (int i = 1; i <= 7; ++i) {
        const QString line = QStringLiteral("/home/用户/游戏包/第%1个安装包.apk 不存在 请确定是否已经被改名或者删除").arg(i);
        lines << line;
        boxes.gather(QStringLiteral("提示"), line, 5, more, nullptr);
    }
    // Still the same box: the seven further lines went into it and opened none of their own.
    QCOMPARE(QApplication::activeModalWidget(), box.data());
    const QStringList all = QStringList {QStringLiteral("第一个文件不存在")} + lines;
    // One line at the opening and seven after it make eight. The first five are named, and the
    // closing line counts the other 8 - 5 = 3.
    QCOMPARE(box->text(), (all.mid(0, 5) + QStringList {more.arg(3)}).join(QLatin1Char('\n')));
    auto* label = box->findChild<QLabel*>(QStringLiteral("label_content"));
    QVERIFY(label);
    // Only the height may change, so the text keeps its line breaks while the user reads it.
    QCOMPARE(box->width(), width);
    QVERIFY(box->height() > height);
    QVERIFY2(label->height() >= label->heightForWidth(label->width()),
             qPrintable(QStringLiteral("%1 < %2").arg(label->height()).arg(label->heightForWidth(label->width()))));
    const QRect shown(label->mapTo(box, QPoint(0, 0)), label->size());
    QVERIFY(box->rect().contains(shown));
    const QRect ok(visibleButton(box, "pushButton_ok")->mapTo(box, QPoint(0, 0)), visibleButton(box, "pushButton_ok")->size());
    QVERIFY(!shown.intersects(ok));
    grabs::grabToPng(box, QStringLiteral("gathering_box"));

    // OK takes it down for good; the next line opens a box of its own.
    visibleButton(box, "pushButton_ok")->click();
    // The box is not deleted within the click but by a later event, so the test runs the event
    // loop until the pointer is null.
    QTRY_VERIFY(!box);
    QVERIFY(!boxes.isOpen());
    boxes.gather(QStringLiteral("提示"), QStringLiteral("又一个文件"), 5, more, nullptr);
    QPointer<MsgDialog> next = qobject_cast<MsgDialog*>(QApplication::activeModalWidget());
    QVERIFY(next);
    // The count starts afresh with the new box: nothing of the eight earlier lines is carried
    // over.
    QCOMPARE(next->text(), QStringLiteral("又一个文件"));
    next->close();
    QTRY_VERIFY(!next);
}

void tst_msgboxes::queueFailureBoxShowsOneAtATime()
{
    // Shown modal to the user, the caller goes on at once. A second box
    // while it is open would fail the test as soon as it came.
    // Every box is left for the test to drive: first, in turn, last, the one
    // closed, next.
    ModalAnswerer boxes;
    // Five steps for the five boxes that open. The two failures turned away below never show a box
    // and use up none.
    boxes.leave().leave().leave().leave().leave();
    QueueFailureBox failures;
    failures.showError(QStringLiteral("第一个文件上传失败"), nullptr);
    QVERIFY(failures.isOpen());
    QPointer<QWidget> first = QApplication::activeModalWidget();
    QVERIFY(first);
    QVERIFY(first->isVisible());
    QVERIFY(visibleButton(first, "okButton"));
    // A failure has nothing to choose, so OK is the only button.
    QVERIFY(!visibleButton(first, "cancelButton"));
    grabs::grabToPng(first, QStringLiteral("queue_failure_box"));

    // While it is open, later failures are not boxed: a box of the caller's
    // own making is deleted at once.
    failures.showError(QStringLiteral("第二个文件上传失败"), nullptr);
    // Held in a QPointer because show() takes the box over: if refused, it is deleted before the
    // call returns, and a plain pointer would dangle.
    QPointer<QMessageBox> other =
        new QMessageBox(QMessageBox::NoIcon, QStringLiteral("error"), QStringLiteral("第三个"), QMessageBox::Ok);
    // False tells the caller that its box was not shown. The next line checks the deletion without
    // running the event loop, so it must have happened at once.
    QVERIFY(!failures.show(other));
    QVERIFY(!other);
    QCOMPARE(QApplication::activeModalWidget(), first.data());
    auto* text = first->findChild<QLabel*>(QStringLiteral("textLabel"));
    QVERIFY(text);
    // The refused failures did not touch the text of the open box either; unlike gather(), this
    // way of showing adds nothing to it.
    QCOMPARE(text->text(), QStringLiteral("第一个文件上传失败"));

    // A box shown in turn waits for the open one instead, and opens once it
    // is answered; its answer comes from its finished signal.
    QList<int> answers;
    // Comes from the other family of boxes than the open one, to show that both kinds wait in the
    // same queue.
    QPointer<MsgDialog> inTurn = new_warning_box(nullptr, QStringLiteral("警告"), QStringLiteral("轮到我了"),
                                                 QMessageBox::Ok | QMessageBox::No);
    failures.showInTurn(inTurn, [&answers](int code) { answers << code; });
    QPointer<QWidget> last = new_msg_box(QStringLiteral("提示"), QStringLiteral("最后一个"),
                                         QMessageBox::Ok | QMessageBox::Cancel, 500, 300);
    failures.showInTurn(static_cast<QDialog*>(last.data()), [&answers](int code) { answers << code; });
    // Counts the boxes that wait, without the one that is open.
    QCOMPARE(failures.waiting(), 2);
    QVERIFY(!inTurn->isVisible());

    // The next box opens within the click, before any event loop runs, which is why it can be
    // checked on the very next line.
    visibleButton(first, "okButton")->click();
    QVERIFY(inTurn->isVisible());
    QCOMPARE(QApplication::activeModalWidget(), inTurn.data());
    QCOMPARE(failures.waiting(), 1);
    visibleButton(inTurn, "pushButton_no")->click();
    QVERIFY(last->isVisible());
    visibleButton(last, "cancelButton")->click();
    // The answers arrive in the order of the queue. The first box added none, since showError()
    // was given no function to call.
    QCOMPARE(answers, (QList<int> {QMessageBox::No, QMessageBox::Cancel}));
    // All three are deleted by later events; only then does the test go on with an empty queue.
    QTRY_VERIFY(!first && !inTurn && !last);
    QVERIFY(!failures.isOpen());

    // Closed without a button: 0. The next failure gets a box again.
    failures.showInTurn(new_msg_box(QStringLiteral("提示"), QStringLiteral("关掉"), QMessageBox::Ok, 500, 300),
                        [&answers](int code) { answers << code; });
    // With nothing open, a box shown in turn does not wait, so it is already the active one here.
    QPointer<QWidget> closed = QApplication::activeModalWidget();
    QVERIFY(closed);
    closed->close();
    QCOMPARE(answers.last(), 0);
    QPointer<QMessageBox> next =
        new QMessageBox(QMessageBox::NoIcon, QStringLiteral("error"), QStringLiteral("第四个"), QMessageBox::Ok);
    // True this time: with no box standing, the caller's own QMessageBox is accepted and shown.
    QVERIFY(failures.show(next));
    QVERIFY(next && next->isVisible());
    QVERIFY(failures.isOpen());
    next->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(!next);
}

void tst_msgboxes::queuedBoxFromWorkerThread()
{
    // Written in the worker's thread and read in this one, hence atomic. The -1 is no button and
    // not the 0 of a closed box, so it means "not answered yet".
    std::atomic<int> answered{-1};
    std::atomic<bool> answerInWorker{false};
    QThread* boxThread = nullptr;
    QObject* receiver = nullptr;

    QThread worker;
    worker.start();
    // Made without a parent, because Qt refuses to move an object that has one to another thread.
    receiver = new QObject;
    receiver->moveToThread(&worker);

    ModalAnswerer answer(QMessageBox::Ok, [&](QWidget* dialog) { boxThread = dialog->thread(); });
    // The receiver lives in the worker, so this lambda is queued and runs there. The box is thus
    // asked for from outside the GUI thread.
    QMetaObject::invokeMethod(receiver, [&] {
        msg_box_queued(QStringLiteral("提示"), QStringLiteral("因网络问题上传失败，请关闭工具后重新打开上传"),
                       QMessageBox::Ok, 500, 300, receiver, [&](int code) {
                           // Set before the code is stored: once the test sees the code, this flag
                           // is already valid.
                           answerInWorker = QThread::currentThread() == receiver->thread();
                           answered = code;
                       });
    });
    // Waits with the event loop running. The box has to open in this thread, and a blocking wait
    // would keep it from ever doing so.
    QVERIFY2(answer.waitDone(30000), qPrintable(answer.error()));
    QCOMPARE(boxThread, qApp->thread());
    QCOMPARE(answer.title(), QStringLiteral("提示"));
    QCOMPARE(answer.text(), QStringLiteral("因网络问题上传失败，请关闭工具后重新打开上传"));
    // The answerer is done when the button is pressed, but the code still has to travel to the
    // worker as an event, so it is polled for.
    QTRY_COMPARE_WITH_TIMEOUT(answered.load(), int(QMessageBox::Ok), 30000);
    QVERIFY(answerInWorker);

    // Handed to the receiver's own thread, because an object should not be deleted from a thread
    // it does not live in.
    QMetaObject::invokeMethod(receiver, &QObject::deleteLater);
    worker.quit();
    // The worker is a local and must have ended before it is destroyed at the end of the test.
    QVERIFY(worker.wait(30000));
}

void tst_msgboxes::queuedAnswerDroppedWithItsContext()
{
    bool called = false;
    auto* context = new QObject;
    // Deletes the context while the box is open and before OK is pressed, so the answer finds
    // nobody left to receive it.
    ModalAnswerer answer(QMessageBox::Ok, [&](QWidget*) { delete context; });
    // Returns before the user answers, even when called from the GUI thread; the wait below is
    // what lets the box run.
    msg_box_queued(QStringLiteral("提示"), QStringLiteral("正文"), QMessageBox::Ok, 500, 300, context,
                   [&](int) { called = true; });
    QVERIFY2(answer.waitDone(30000), qPrintable(answer.error()));
    // An answer handed on by event would have been delivered now.
    QCoreApplication::sendPostedEvents();
    QVERIFY(!called);
}

void tst_msgboxes::boxesCalledOffTheGuiThreadGoToIt()
{
    std::atomic<int> fromMsgBox{-1};
    std::atomic<int> fromMsgDialog{-1};
    ModalAnswerer answer;
    QThread* firstThread = nullptr;
    QThread* secondThread = nullptr;
    QPointer<QWidget> first;
    QStringList texts;
    // Both answers are planned before the worker starts, since the boxes open one after the other
    // within a single wait.
    answer
        .press(QMessageBox::Ok,
               [&](QWidget* d) {
                   firstThread = d->thread();
                   // A QPointer, because the first box may already be deleted when the second one
                   // asks whether it is still visible.
                   first = d;
                   texts << answer.text();
               })
        .press(QMessageBox::Ok, [&](QWidget* d) {
            secondThread = d->thread();
            texts << answer.text();
            // One box at a time: the first is gone before the second opens.
            QVERIFY(!first || !first->isVisible());
        });
    // The two calls follow each other without a pause, so the second box is asked for while the
    // first cannot have been answered yet.
    WorkerThread worker([&] {
        fromMsgBox = msg_box_warning(QStringLiteral("线程里的警告"), QMessageBox::Ok, 500, 300);
        fromMsgDialog = show_error_box(nullptr, QStringLiteral("错误"), QStringLiteral("线程里的错误"), QMessageBox::Ok);
    });
    worker.start();
    // This blocks the GUI thread, so no box can open meanwhile. The worker can finish only if its
    // calls return without waiting for one; otherwise both threads would stand still until the
    // time is up.
    QVERIFY(worker.wait(30000));
    // The worker did not wait for the user: it got "closed without a button".
    QCOMPARE(fromMsgBox.load(), 0);
    QCOMPARE(fromMsgDialog.load(), 0);
    // The event loop runs from here on, and the two boxes that were put off now open and are
    // answered.
    QVERIFY2(answer.waitDone(30000), qPrintable(answer.error()));
    QCOMPARE(firstThread, qApp->thread());
    QCOMPARE(secondThread, qApp->thread());
    // The boxes come in the order the worker asked for them.
    QCOMPARE(texts, (QStringList{QStringLiteral("线程里的警告"), QStringLiteral("线程里的错误")}));
}

void tst_msgboxes::checkPermission_data()
{
    QTest::addColumn<int>("allowed");
    QTest::newRow("refused") << 0;
    QTest::newRow("allowed") << 1;
    // The flag is a number and not a bool: anything other than 0 allows, not just 1.
    QTest::newRow("any other flag") << 0x20;
}

void tst_msgboxes::checkPermission()
{
    QFETCH(int, allowed);
    ModalAnswerer answer;
    // Where no box should come, the answerer gives up after 300 ms; a refusal gets the full time
    // to open one.
    answer.setTimeout(allowed ? 300 : 30000);
    answer.press(QMessageBox::Ok, [](QWidget* dialog) {
        QVERIFY(visibleButton(dialog, "pushButton_ok"));
        QVERIFY(!visibleButton(dialog, "pushButton_no"));
        QVERIFY(!visibleButton(dialog, "pushButton_cancel"));
        QVERIFY(!dialog->parentWidget());
    });
    // The :: is needed, because inside the class this name means the test slot, which hides the
    // function under test.
    const bool result = ::checkPermission(allowed, QStringLiteral("您的账号没有权限进行此项操作!"));
    QCOMPARE(result, allowed != 0);
    if (allowed) {
        // The wait is longer than the answerer's own 300 ms, so it ends through the answerer's
        // error, which the next line checks.
        QVERIFY(!answer.waitDone(2000));   // no box at all
        QVERIFY(answer.error().startsWith(QStringLiteral("no modal dialog")));
    } else {
        QVERIFY2(answer.done(), qPrintable(answer.error()));
        QCOMPARE(answer.title(), QStringLiteral("提示"));
        QCOMPARE(answer.text(), QStringLiteral("您的账号没有权限进行此项操作!"));
    }
}

void tst_msgboxes::answererClosesABoxWithoutTheWantedButton()
{
    // The test helper must never leave a test hanging on a box it cannot answer.
    ModalAnswerer answer(QMessageBox::Yes);
    // The box offers only OK while Yes is wanted. The answerer closes it, so the call returns 0
    // and the test goes on.
    QCOMPARE(msg_box_information(QStringLiteral("只有确定"), QMessageBox::Ok, 500, 300), 0);
    // Closing in an emergency does not count as done, and the error names the title so that the
    // box can be found.
    QVERIFY(!answer.done());
    QVERIFY(answer.error().contains(QStringLiteral("提示")));
}

void tst_msgboxes::onlyTheYesButtonConfirms_data()
{
    QTest::addColumn<QString>("question"); // which of the question helpers
    QTest::addColumn<QString>("ending");   // "press" of the button, "close", or "console ends"
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("yes");

    // Three ways of asking with four endings each give twelve rows, and only the OK rows may yield
    // true.
    for (const char* question : {"msg_box_confirm", "show_confirm_box", "show_confirm_box with No"}) {
        // The refusing button differs: the question whose name ends in "No" offers No, the other
        // two offer Cancel.
        const int no = QString(question).endsWith("No") ? QMessageBox::No : QMessageBox::Cancel;
        QTest::newRow(qPrintable(QStringLiteral("%1, OK").arg(question))) << question << "press" << int(QMessageBox::Ok) << true;
        QTest::newRow(qPrintable(QStringLiteral("%1, the other button").arg(question))) << question << "press" << no << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, closed").arg(question))) << question << "close" << 0 << false;
        // Ctrl-C, TERM or a closed terminal end every loop: the box returns without a click.
        QTest::newRow(qPrintable(QStringLiteral("%1, the console ends").arg(question)))
            << question << "console ends" << 0 << false;
    }
}

void tst_msgboxes::onlyTheYesButtonConfirms()
{
    QFETCH(QString, question);
    QFETCH(QString, ending);
    QFETCH(int, button);
    QFETCH(bool, yes);
    // Starts as the opposite of what is expected, so a question that returned nothing could not
    // pass by chance.
    bool answer = !yes;
    const auto ask = [&] {
        if (question == "msg_box_confirm")
            answer = msg_box_confirm(QStringLiteral("确认删除?"), 500, 300);
        else if (question == "show_confirm_box")
            answer = show_confirm_box(nullptr, QStringLiteral("提示"), QStringLiteral("确认删除?"));
        else
            answer = show_confirm_box(nullptr, QStringLiteral("提示"), QStringLiteral("确认删除?"), QMessageBox::No);
    };
    if (ending == "console ends") {
        QString shown;
        // Runs the question itself and ends the console at the first box it meets. The text comes
        // back so the test can tell that it was the right box.
        QVERIFY(endConsoleAtFirstBox(ask, &shown));
        QVERIFY2(shown.contains(QStringLiteral("确认删除?")), qPrintable(shown));
    } else {
        ModalAnswerer answerer;
        // The script depends on the row but is complete before ask(), which blocks until the box
        // is gone.
        if (ending == "press")
            answerer.press(button);
        else
            answerer.close();
        ask();
        QVERIFY2(answerer.done(), qPrintable(answerer.error()));
    }
    QCOMPARE(answer, yes);
}

void tst_msgboxes::acknowledgedOnlyByTheUser_data()
{
    QTest::addColumn<QString>("ending"); // "OK", "close", "Escape" or "console ends"
    QTest::addColumn<bool>("acknowledged");
    QTest::newRow("OK") << "OK" << true;
    // Here closing counts as true, unlike for the confirm boxes: the user has seen the message,
    // and there was nothing to refuse.
    QTest::newRow("the title bar's close") << "close" << true;
    QTest::newRow("Escape") << "Escape" << true;
    // Ctrl-C, TERM or a closed terminal end every loop: nobody saw the box.
    QTest::newRow("the console ends") << "console ends" << false;
}

// The box after which the caller acts however the user closed it: only the
// console's end, which returns it without a click, is no acknowledgement.
void tst_msgboxes::acknowledgedOnlyByTheUser()
{
    QFETCH(QString, ending);
    QFETCH(bool, acknowledged);
    // The opposite of the expected value again, so that the call has to set it.
    bool answer = !acknowledged;
    const auto tell = [&answer] { answer = msg_box_acknowledged(QStringLiteral("发现新版本"), 500, 300); };
    if (ending == "console ends") {
        QString shown;
        QVERIFY(endConsoleAtFirstBox(tell, &shown));
        QCOMPARE(shown, QStringLiteral("发现新版本"));
    } else {
        ModalAnswerer answerer;
        if (ending == "OK")
            answerer.press(QMessageBox::Ok);
        else if (ending == "close")
            answerer.close();
        else
            answerer.leave([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
        tell();
        QVERIFY2(answerer.done(), qPrintable(answerer.error()));
        QCOMPARE(answerer.title(), QStringLiteral("提示"));
    }
    QCOMPARE(answer, acknowledged);
}

// Boxes of different owners that stand together: the first opens where Qt
// centres it, each later one down and right of the one it would cover by the
// title bar's height, whichever kind of box it is and however it is run.
void tst_msgboxes::boxesOpenApartFromThoseStanding()
{
    ModalAnswerer boxes;
    // The steps are used in the order the boxes open: three are left standing, and the fourth, run
    // by a blocking call, gets its OK.
    boxes.leave().leave().leave();
    QPoint ranBy;
    boxes.press(QMessageBox::Ok, [&ranBy](QWidget* box) { ranBy = box->pos(); });
    // Three owners, because a single QueueFailureBox shows one box at a time and would turn the
    // others away.
    QueueFailureBox page;
    QueueFailureBox otherPage;
    QueueFailureBox thirdPage;

    page.showError(QStringLiteral("第一个文件上传失败"), nullptr);
    QPointer<QWidget> first = QApplication::activeModalWidget();
    QVERIFY(first);
    // Qt's own place for it: a box opened alone takes it too (below).
    const QPoint centre = first->pos();

    otherPage.showError(QStringLiteral("第二个文件上传失败"), nullptr);
    QPointer<QWidget> second = QApplication::activeModalWidget();
    QVERIFY(second && second != first);
    // The offset is measured from where the first box really stands, so the check holds on any
    // screen size.
    QCOMPARE(second->pos(), centre + QPoint(30, 30));

    // The other kind of box, a few pixels smaller, centred nearly where the first stands.
    thirdPage.show(new_error_box(nullptr, QStringLiteral("错误"), QStringLiteral("第三个文件上传失败"), QMessageBox::Ok));
    QPointer<QWidget> third = QApplication::activeModalWidget();
    QVERIFY(third && third != second);
    // Moving by one step would put it on the second box, so it moves on to the next free place: 2
    // x 30 = 60 each way.
    QCOMPARE(third->pos(), centre + QPoint(60, 60));

    // A picture of the three standing together, as the screen shows them.
    QImage picture(QGuiApplication::primaryScreen()->geometry().size(), QImage::Format_RGB32);
    picture.fill(QColor(0x3a, 0x6e, 0xa5));
    {
        // The inner block ends the painter before the picture is saved, as an image should not be
        // used while it is being painted on.
        QPainter painter(&picture);
        // Drawn in the order they opened, so that later boxes cover earlier ones.
        for (QWidget* box : {first.data(), second.data(), third.data()})
            painter.drawPixmap(box->pos(), box->grab());
    }
    QVERIFY(picture.save(grabs::folder() + QStringLiteral("/boxes_apart.png")));

    // A box run for the user's own click opens apart from them too.
    QCOMPARE(msg_box_information(QStringLiteral("第四个"), QMessageBox::Ok, 500, 300), int(QMessageBox::Ok));
    // Three boxes stand, so the fourth is 3 x 30 = 90 away. The position was noted in the
    // callback, because the box is gone once the call returns.
    QCOMPARE(ranBy, centre + QPoint(90, 90));

    for (QWidget* box : {third.data(), second.data(), first.data()})
        box->close();
    // Waits for the deletion too, so that no old box is left to push the next one aside.
    QTRY_VERIFY(!first && !second && !third);
    QVERIFY2(boxes.done(), qPrintable(boxes.error()));

    // Nothing stands: the next box opens where Qt centres it.
    ModalAnswerer alone;
    QPoint aloneAt;
    alone.press(QMessageBox::Ok, [&aloneAt](QWidget* box) { aloneAt = box->pos(); });
    msg_box_error(QStringLiteral("第五个"), QMessageBox::Ok, 500, 300);
    QVERIFY2(alone.done(), qPrintable(alone.error()));
    // Back at the first place: the shift depends on the boxes that stand at the moment, not on how
    // many were opened before.
    QCOMPARE(aloneAt, centre);
}

QTEST_MAIN(tst_msgboxes)
#include "tst_msgboxes.moc"
