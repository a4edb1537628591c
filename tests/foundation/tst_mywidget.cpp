/*
 * Drives the pop-up shell through its public widgets and layouts: a test fills a layout, hands it
 * to initDialog with a title, margins and a size, and then opens the dialog. Tests that call
 * execDialog queue their answers in a ModalAnswerer first, because that call comes back when the
 * dialog has ended, and look at answer.done() afterwards. The others show the dialog without
 * blocking, or delete the shell and follow its objects through QPointer.
 */
#include "foundation/widgets/TitleBar.h"
#include "foundation/widgets/mywidget.h"
#include "support/ModalAnswerer.h"
#include "support/MouseDrive.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtTest>

// QMargins is used as a test data column, and addColumn and QFETCH need a type the meta-type
// system knows.
Q_DECLARE_METATYPE(QMargins)

// The pop-up shell: size, title bar, the ways it ends, what it frees.
class tst_mywidget : public QObject
{
    Q_OBJECT

private slots:
    void sizeFollowsTheContent_data();
    void sizeFollowsTheContent();
    void closingFromTheTitleBarRejects();
    void callerButtonReadsTheFormAndCloses();
    void onlyCloseButtonAndNoDoubleClick();
    void shownAgainAfterClosing();
    void destructionFreesWhatWasNotPlaced();
};

void tst_mywidget::sizeFollowsTheContent_data()
{
    QTest::addColumn<QSize>("content");
    QTest::addColumn<QMargins>("margins");
    QTest::newRow("channel pick list") << QSize(600, 400) << QMargins();
    QTest::newRow("version pick list") << QSize(650, 350) << QMargins(10, 0, 10, 0);
    QTest::newRow("function configuration") << QSize(500, 300) << QMargins(5, 5, 5, 5);
}

void tst_mywidget::sizeFollowsTheContent()
{
    QFETCH(QSize, content);
    QFETCH(QMargins, margins);
    mywidget popup;
    popup.label1->setText(QStringLiteral("渠道"));
    popup.vBoxLayout1->addWidget(popup.label1);
    popup.vBoxLayout1->addWidget(popup.lineEdit1);
    popup.initDialog(QStringLiteral("选择渠道"), popup.vBoxLayout1, margins, content);

    // Filled in the callback while the dialog is up. A failed QCOMPARE in there leaves just the
    // lambda, so the dialog still ends; shown then may stay an invalid size, and the comparison
    // after execDialog fails as well.
    QSize shown;
    ModalAnswerer answer;
    answer.close([&](QWidget* dialog) {
        QCOMPARE(dialog, static_cast<QWidget*>(popup.dialog));
        shown = dialog->size();
        QCOMPARE(popup.contentWidget->contentsMargins(), margins);
        QCOMPARE(popup.label1->window(), dialog);
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("whiteLabel"))->text(), QStringLiteral("选择渠道"));
    });
    popup.execDialog();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    // The dialog is 30 pixels taller than the content and no wider: 600x400 opens as 600x430.
    // Margins lie inside the content size, so 500x300 with 5 all round still gives 500x330.
    QCOMPARE(shown, content + QSize(0, 30));
    // Masking off the window type bits leaves the hints alone, so an extra hint beside the
    // frameless one fails here too.
    QCOMPARE(popup.dialog->windowFlags() & ~Qt::WindowType_Mask, Qt::FramelessWindowHint);
    QVERIFY(popup.dialog->autoFillBackground());
    QCOMPARE(popup.dialog->palette().color(QPalette::Active, QPalette::Window), QColor(216, 222, 228));
    // The window on screen is popup.dialog; the shell widget itself stays hidden throughout.
    QVERIFY(!popup.isVisible());
}

void tst_mywidget::closingFromTheTitleBarRejects()
{
    mywidget popup;
    popup.vBoxLayout1->addWidget(popup.textEdit);
    popup.initDialog(QStringLiteral("同步指引"), popup.vBoxLayout1, QMargins(), QSize(750, 450));
    ModalAnswerer answer;
    answer.close();
    QCOMPARE(popup.execDialog(), int(QDialog::Rejected));
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QVERIFY(!popup.dialog->isVisible());
}

void tst_mywidget::callerButtonReadsTheFormAndCloses()
{
    mywidget popup;
    popup.pushButton1->setText(QStringLiteral("确定"));
    popup.pushButton2->setText(QStringLiteral("取消"));
    popup.hBoxLayout1->addWidget(popup.pushButton2);
    popup.hBoxLayout1->addWidget(popup.pushButton1);
    popup.vBoxLayout1->addWidget(popup.lineEdit1);
    popup.vBoxLayout1->addLayout(popup.hBoxLayout1);
    popup.initDialog(QStringLiteral("合并渠道"), popup.vBoxLayout1, QMargins(), QSize(800, 550));

    QString read;
    // The field is read before closeDialog. Closing this way also ends execDialog with Rejected,
    // so a caller learns that its button was pressed from its own handler, not from the return
    // value.
    connect(popup.pushButton1, &QPushButton::clicked, this, [&] {
        read = popup.lineEdit1->text();
        popup.closeDialog();
    });
    ModalAnswerer answer;
    // The callback fills the field ahead of the click, which is why the handler finds 10086 in it.
    answer.pressText(QStringLiteral("确定"), [&](QWidget*) { popup.lineEdit1->setText(QStringLiteral("10086")); });
    QCOMPARE(popup.execDialog(), int(QDialog::Rejected));
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(read, QStringLiteral("10086"));
}

void tst_mywidget::onlyCloseButtonAndNoDoubleClick()
{
    mywidget popup;
    popup.vBoxLayout1->addWidget(popup.groupBox);
    popup.initDialog(QStringLiteral("功能配置"), popup.vBoxLayout1, QMargins(), QSize(500, 300));
    popup.dialog->move(120, 80);
    // show() returns at once, so the test can send mouse events itself. The dialog must be on
    // screen before the button checks, since isVisible() is false for a child of a hidden window.
    popup.dialog->show();
    auto* bar = popup.dialog->findChild<TitleBar*>();
    QVERIFY(bar);
    QVERIFY(!bar->findChild<QPushButton*>(QStringLiteral("minimizeButton"))->isVisible());
    QVERIFY(!bar->findChild<QPushButton*>(QStringLiteral("maximizeButton"))->isVisible());
    QVERIFY(bar->findChild<QPushButton*>(QStringLiteral("closeButton"))->isVisible());

    const QRect before = popup.dialog->geometry();
    mouse::doubleClick(bar, QPoint(60, 12));
    QCOMPARE(popup.dialog->geometry(), before);
    QVERIFY(!popup.dialog->isMaximized());

    // It moves only by its title bar.
    const QPoint grip = bar->mapToGlobal(QPoint(60, 12));
    // The drag starts at a point in the bar's own coordinates and ends at a global one. The global
    // grip is worked out beforehand because the bar travels with the window, which would shift a
    // later mapToGlobal.
    mouse::drag(bar, QPoint(60, 12), grip + QPoint(25, 40));
    QCOMPARE(popup.dialog->geometry(), before.translated(25, 40));
    popup.closeDialog();
}

void tst_mywidget::shownAgainAfterClosing()
{
    // Some callers keep the shell and open it again later.
    mywidget popup;
    popup.vBoxLayout1->addWidget(popup.checkBox1);
    popup.checkBox1->setText(QStringLiteral("全部"));
    popup.initDialog(QStringLiteral("选择渠道"), popup.vBoxLayout1, QMargins(), QSize(600, 400));
    ModalAnswerer answer;
    // One queued answer for each execDialog call below; initDialog is not called again between
    // them.
    answer.close().close();
    QCOMPARE(popup.execDialog(), int(QDialog::Rejected));
    QCOMPARE(popup.execDialog(), int(QDialog::Rejected));
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.answeredCount(), 2);
}

void tst_mywidget::destructionFreesWhatWasNotPlaced()
{
    // On the heap, so that the test picks the moment of destruction. A QPointer turns null when
    // its object is destroyed, which tells freed objects from surviving ones.
    auto* popup = new mywidget;
    // Placed: through the content layout, nested layouts included.
    QPointer<QObject> placedButton = popup->pushButton1;
    QPointer<QObject> placedRow = popup->hBoxLayout1;
    popup->hBoxLayout1->addWidget(popup->pushButton1);
    popup->vBoxLayout1->addLayout(popup->hBoxLayout1);
    // Built into a layout that never reached the dialog.
    QPointer<QObject> strayLayout = popup->vBoxLayout2;
    QPointer<QObject> strayNested = popup->hBoxLayout2;
    QPointer<QObject> strayWidget = popup->label2;
    // A layout does not own the widgets in it, so deleting vBoxLayout2 alone would not free
    // label2.
    popup->hBoxLayout2->addWidget(popup->label2);
    popup->vBoxLayout2->addLayout(popup->hBoxLayout2);
    // Never touched.
    QPointer<QObject> unused = popup->textEdit;
    QPointer<QObject> unusedLayout = popup->hBoxLayout8;
    // Taken over by the caller: stays.
    auto keeper = std::make_unique<QWidget>();
    // The new parent now owns the line edit and outlives the shell, so the shell's destructor must
    // leave it alone; keeper frees it at the end of the test.
    popup->lineEdit4->setParent(keeper.get());
    QPointer<QObject> taken = popup->lineEdit4;

    popup->initDialog(QStringLiteral("选择版本"), popup->vBoxLayout1, QMargins(), QSize(300, 200));
    QPointer<QObject> dialog = popup->dialog;
    delete popup;

    QVERIFY(!dialog);
    QVERIFY(!placedButton);
    QVERIFY(!placedRow);
    QVERIFY(!strayLayout);
    QVERIFY(!strayNested);
    QVERIFY(!strayWidget);
    QVERIFY(!unused);
    QVERIFY(!unusedLayout);
    QVERIFY(taken);
}

QTEST_MAIN(tst_mywidget)
#include "tst_mywidget.moc"
