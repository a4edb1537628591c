// Every box and dialog of the frameless kit, as a user sees it: each is shown,
// grabbed to build/grabs/<name>.png and checked for clipped or overlapping
// content, Chinese text included.

#include "foundation/widgets/MsgDialog.h"
#include "foundation/widgets/TitleBar.h"
#include "foundation/widgets/msg_box_widget.h"
#include "foundation/widgets/mywidget.h"
#include "support/ConsoleLook.h"
#include "support/ModalAnswerer.h"
#include "support/WidgetGrab.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Problems a user would see: content outside the window, a text cut short,
// visible siblings on top of each other.
QStringList layoutProblems(QWidget* window)
{
    QStringList problems;
    // Window coordinates, with the top left corner at 0,0. Each child is mapped into them below,
    // because a nested widget's own geometry is relative to its parent.
    const QRect bounds = window->rect();
    QList<QWidget*> visible;
    const auto children = window->findChildren<QWidget*>();
    for (QWidget* w : children) {
        // isVisibleTo leaves out what is hidden inside this window, such as a page not shown.
        // Children that are windows themselves have their own frame and are not bound by this
        // one's edges.
        if (!w->isVisibleTo(window) || w->isWindow())
            continue;
        const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                       : w->objectName();
        // Touching the edge is allowed: in a window 500 wide, a child 100 wide may start at x 400
        // but not at 401.
        if (!bounds.contains(r))
            problems << QStringLiteral("%1 at %2,%3 %4x%5 lies outside the window")
                            .arg(name)
                            .arg(r.x())
                            .arg(r.y())
                            .arg(r.width())
                            .arg(r.height());
        // The shortened suffix catches both the minimize and the maximize button. Caption buttons
        // are held to one fixed size, and the continue below keeps them out of the text and
        // overlap checks.
        if (w->objectName().endsWith(QLatin1String("imizeButton")) || w->objectName() == "closeButton") {
            if (w->size() != QSize(27, 30))
                problems << QStringLiteral("caption button %1 is %2 x %3, not 27 x 30")
                                .arg(name)
                                .arg(w->width())
                                .arg(w->height());
            continue;
        }
        if (auto* label = qobject_cast<QLabel*>(w)) {
            // A label without text, or one that stretches its picture, has nothing that can be cut
            // short. Skipping it here also keeps it out of the overlap list, so a background
            // picture under other widgets is not reported.
            if (label->text().isEmpty() || label->hasScaledContents())
                continue;
            // A wrapped label takes its width as given, so only the height its text needs at that
            // width can fall short. An unwrapped label must have room for its size hint in both
            // directions.
            const bool clipped = label->wordWrap() ? label->heightForWidth(label->width()) > label->height()
                                                   : label->sizeHint().width() > label->width() ||
                                                         label->sizeHint().height() > label->height();
            if (clipped)
                problems << QStringLiteral("label %1 \"%2\" is clipped").arg(name, label->text());
            visible << w;
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            const int needed = button->fontMetrics().horizontalAdvance(button->text());
            // Four pixels are kept free for the button's edges: a button 60 wide passes with a
            // text of 56 and fails with one of 57.
            if (needed > button->width() - 4)
                problems << QStringLiteral("button %1 \"%2\" is clipped").arg(name, button->text());
            visible << w;
        }
    }
    for (int i = 0; i < visible.size(); ++i) {
        // Starting at i + 1 compares each pair once and no widget with itself.
        for (int j = i + 1; j < visible.size(); ++j) {
            QWidget* a = visible[i];
            QWidget* b = visible[j];
            // geometry() counts from the parent, so two rectangles can only be compared when both
            // widgets have the same one.
            if (a->parentWidget() != b->parentWidget())
                continue;
            if (a->geometry().intersects(b->geometry()))
                problems << QStringLiteral("%1 overlaps %2").arg(a->objectName(), b->objectName());
        }
    }
    return problems;
}

// Builds the callback that a ModalAnswerer is given to inspect the open dialog. The name is copied
// into it, but problems is kept as a pointer, so the caller's list must outlive the callback.
std::function<void(QWidget*)> grabAndCheck(const QString& name, QStringList* problems)
{
    return [name, problems](QWidget* dialog) {
        // QVERIFY returns only from this lambda. A failed grab is recorded against the running
        // test and skips the layout check, while the test function itself carries on.
        QVERIFY(!grabs::grabToPng(dialog, name).isEmpty());
        for (const QString& p : layoutProblems(dialog))
            problems->append(name + QStringLiteral(": ") + p);
    };
}

} // namespace

// Qt Test runs initTestCase first and then the tests in the order declared, each once per row of
// its _data function. The modal tests follow one pattern: set up the answerer, open the box, which
// blocks, then check the result code, the answerer and the collected problems.
class tst_widgetgallery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void chineseFontResolves();
    void imagesResolveWithAndWithoutSlash_data();
    void imagesResolveWithAndWithoutSlash();
    void messageBoxes_data();
    void messageBoxes();
    void msgDialogs_data();
    void msgDialogs();
    void popupKit();
    void mainTitleBar();
};

void tst_widgetgallery::initTestCase()
{
    // Done once before any widget is built, so every box below is measured under the same look.
    applyConsoleLook();
}

void tst_widgetgallery::chineseFontResolves()
{
    const QFont font(QStringLiteral("微软雅黑"), 10);
    QFontMetrics metrics(font);
    // Qt may substitute another family when the requested one is not installed, so the test asks
    // for the glyphs instead of the name. A failure prints the family really used.
    for (QChar c : QStringLiteral("提示确定取消错误警告"))
        QVERIFY2(metrics.inFont(c), qPrintable(QFontInfo(font).family()));
}

void tst_widgetgallery::imagesResolveWithAndWithoutSlash_data()
{
    QTest::addColumn<QString>("name");
    for (const char* name : {"mv", "main_title", "min", "max", "restore", "close", "error", "information",
                             "warning"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void tst_widgetgallery::imagesResolveWithAndWithoutSlash()
{
    QFETCH(QString, name);
    const QImage withSlash(QStringLiteral(":/ui_image/%1.png").arg(name));
    const QImage withoutSlash(QStringLiteral(":ui_image/%1.png").arg(name));
    // Two images that failed to load would compare equal, so the first must be proved to be real
    // before the comparison means anything.
    QVERIFY(!withSlash.isNull());
    QCOMPARE(withoutSlash, withSlash);
}

void tst_widgetgallery::messageBoxes_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("information") << "提示" << "因网络问题上传失败，请关闭工具后重新打开上传" << int(QMessageBox::Ok)
                                 << 500 << 300;
    QTest::newRow("warning") << "警告" << "请再一次进行确认" << int(QMessageBox::Ok | QMessageBox::Cancel) << 500
                             << 300;
    QTest::newRow("error-long")
        << "错误"
        << "PC工具存放路径匹配规则:字母 数字 下划线\n\n\n请您将工具的目录进行修改为符合上述规则后再重新启动工具    "
        << int(QMessageBox::Ok) << 500 << 300;
    QTest::newRow("error-server") << "错误"
                                  << QString("Host requested: mvota.example.invalid; error 3: Host "
                                             "mvota.example.invalid not found. ")
                                         .repeated(4)
                                  << int(QMessageBox::Ok) << 500 << 300;
    QTest::newRow("other-title") << "选择" << "未知标题的提示框没有图标" << int(QMessageBox::Ok) << 400 << 200;
}

void tst_widgetgallery::messageBoxes()
{
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(int, buttons);
    QFETCH(int, width);
    QFETCH(int, height);
    QStringList problems;
    // Must exist before the box opens, since msg_box_exec returns only after the box is answered.
    // The list is declared earlier still and so outlives the callback that writes to it. Every row
    // offers Ok, which makes it a valid answer throughout.
    ModalAnswerer answer(QMessageBox::Ok,
                         grabAndCheck(QStringLiteral("msg_box_") + QTest::currentDataTag(), &problems));
    QCOMPARE(msg_box_exec(title, text, buttons, width, height), int(QMessageBox::Ok));
    // An empty problem list proves nothing unless the box was really met and inspected, so the
    // answerer is checked first.
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
}

void tst_widgetgallery::msgDialogs_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("buttons");
    QTest::newRow("information-ok-no") << "information" << "确定要删除该渠道吗?"
                                       << int(QMessageBox::Ok | QMessageBox::No);
    QTest::newRow("error-ok") << "error" << "IMEI文件打开失败" << int(QMessageBox::Ok);
    // The widest button row the kit is tested with: four buttons side by side, where an overlap
    // would show first.
    QTest::newRow("warning-all") << "warning" << "四个按钮同时出现时也不能重叠。"
                                 << int(QMessageBox::Ok | QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QTest::newRow("information-long") << "information"
                                      << QString("服务器返回的消息可能很长，需要自动换行显示，不能把对话框撑得超出屏幕。")
                                             .repeated(3)
                                      << int(QMessageBox::Ok | QMessageBox::Cancel);
}

void tst_widgetgallery::msgDialogs()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(int, buttons);
    QStringList problems;
    ModalAnswerer answer(QMessageBox::Ok,
                         grabAndCheck(QStringLiteral("MsgDialog_") + QTest::currentDataTag(), &problems));
    int code = 0;
    // Rows name the function by kind, and whatever is neither information nor error goes to the
    // warning box. All rows include Ok, the answer given above.
    if (kind == "information")
        code = show_information_box(nullptr, QStringLiteral("提示"), text, buttons);
    else if (kind == "error")
        code = show_error_box(nullptr, QStringLiteral("错误"), text, buttons);
    else
        code = show_warning_box(nullptr, QStringLiteral("警告"), text, buttons);
    QCOMPARE(code, int(QMessageBox::Ok));
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
}

void tst_widgetgallery::popupKit()
{
    // The version pick list of the settings editor, built as its opener does.
    mywidget popup;
    popup.pushButton1->setText(QStringLiteral("取消"));
    popup.pushButton2->setText(QStringLiteral("确定"));
    popup.pushButton3->setText(QStringLiteral("全部"));
    auto* panel = new QWidget;
    auto* panelLayout = new QHBoxLayout;
    panelLayout->addWidget(panel);
    for (int i = 0; i < 12; ++i) {
        auto* box = new QCheckBox(QStringLiteral("1.0.%1").arg(i), panel);
        // Five columns, 100 apart, in rows 30 apart: box 7 is in column 2 of row 1, at 230,50.
        // Twelve boxes fill two rows and put two in a third. The panel has no layout of its own,
        // so these positions stand.
        box->setGeometry(30 + (i % 5) * 100, 20 + (i / 5) * 30, 100, 30);
        box->setChecked(i % 3 == 0);
    }
    // Installing the layout makes the group box the parent of panel, which was created without
    // one.
    popup.groupBox->setLayout(panelLayout);
    // The order of adding is the order from left to right: cancel, all, confirm. It differs from
    // the numbering of the buttons.
    popup.hBoxLayout1->addWidget(popup.pushButton1);
    popup.hBoxLayout1->addWidget(popup.pushButton3);
    popup.hBoxLayout1->addWidget(popup.pushButton2);
    popup.hBoxLayout1->setSpacing(60);
    popup.vBoxLayout1->addWidget(popup.groupBox);
    popup.vBoxLayout1->addLayout(popup.hBoxLayout1);
    popup.vBoxLayout1->setSpacing(15);
    popup.vBoxLayout1->setContentsMargins(5, 0, 5, 10);
    // Comes after the layouts are filled, as the finished outer layout is handed over here
    // together with the title, margins and size.
    popup.initDialog(QStringLiteral("选择版本"), popup.vBoxLayout1, QMargins(10, 0, 10, 0), QSize(650, 350));

    QStringList problems;
    ModalAnswerer answer;
    // This dialog is closed instead of answered with a button, so execDialog is expected to return
    // Rejected.
    answer.close(grabAndCheck(QStringLiteral("mywidget_versions"), &problems));
    QCOMPARE(popup.execDialog(), int(QDialog::Rejected));
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
}

void tst_widgetgallery::mainTitleBar()
{
    QMainWindow window;
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new TitleBar(QImage(QStringLiteral(":/ui_image/main_title.png")), QString(), false, 130, 500));
    // Takes up the spare height, so the title bar stays at the top instead of being spread over
    // the window.
    layout->addStretch();
    window.setCentralWidget(central);
    // Set before show(), because changing the flags of a visible window hides it again.
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.resize(1100, 400);
    window.show();
    // show() does not block like the modal boxes, so the test itself waits until the window is on
    // screen before grabbing it. No answerer is needed.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!grabs::grabToPng(&window, QStringLiteral("titlebar_main")).isEmpty());
    const QStringList problems = layoutProblems(&window);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
}

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(tst_widgetgallery)
#include "tst_widgetgallery.moc"
