// Qt's own texts speak Chinese once the start-up has loaded its translations,
// whatever the locale the console runs in (the tests run under C.UTF-8), and
// the modal answerer of the tests still finds the buttons.

#include "shell/QtTranslations.h"
#include "support/ModalAnswerer.h"

#include <QTcpSocket>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

// Checks the texts Qt draws on standard buttons and socket errors once installQtTranslations() has
// run. The order matters: initTestCase() sees the English "OK" first and then loads the
// translations, and the later tests rely on that one call. The last test opens a modal box under
// the translated texts and lets ModalAnswerer close it.
class tst_qttranslations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void standardButtonsReadChinese_data();
    void standardButtonsReadChinese();
    void networkErrorsReadChinese();
    void answererStillPressesTheButtons();
};

void tst_qttranslations::initTestCase()
{
    // Under a zh_CN locale Chinese texts could come from the locale alone, so the whole run stops
    // here.
    QVERIFY(QLocale::system().name() != QLatin1String("zh_CN"));
    QCOMPARE(QMessageBox(QMessageBox::Information, QString(), QString(), QMessageBox::Ok).button(QMessageBox::Ok)->text(),
             QStringLiteral("OK"));
    QVERIFY(installQtTranslations());
}

void tst_qttranslations::standardButtonsReadChinese_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("text");
    QTest::newRow("OK") << int(QMessageBox::Ok) << QStringLiteral("确定");
    QTest::newRow("Cancel") << int(QMessageBox::Cancel) << QStringLiteral("取消");
    QTest::newRow("Close") << int(QMessageBox::Close) << QStringLiteral("关闭");
}

void tst_qttranslations::standardButtonsReadChinese()
{
    QFETCH(int, button);
    QFETCH(QString, text);
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("内容"),
                    QMessageBox::StandardButton(button));
    // Both classes give a standard button the same number, so one int column serves the message
    // box and the dialog button box.
    QCOMPARE(box.button(QMessageBox::StandardButton(button))->text(), text);
    QDialogButtonBox buttons {QDialogButtonBox::StandardButtons(button)};
    QCOMPARE(buttons.button(QDialogButtonBox::StandardButton(button))->text(), text);
}

void tst_qttranslations::networkErrorsReadChinese()
{
    QTcpSocket socket;
    // Nothing is expected to listen on port 1 of the loopback address, so the refusal comes
    // without any outside network.
    socket.connectToHost(QStringLiteral("127.0.0.1"), 1);
    QVERIFY(!socket.waitForConnected(10000));
    QCOMPARE(socket.error(), QAbstractSocket::ConnectionRefusedError);
    QVERIFY2(socket.errorString() != QLatin1String("Connection refused"), qPrintable(socket.errorString()));
    QVERIFY2(socket.errorString().contains(QStringLiteral("拒绝")), qPrintable(socket.errorString()));
}

void tst_qttranslations::answererStillPressesTheButtons()
{
    for (const int button : {int(QMessageBox::Ok), int(QMessageBox::Cancel)}) {
        // The answerer has to exist before exec(), which blocks until the box is closed.
        ModalAnswerer answer(button);
        QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("继续吗？"),
                        QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(box.exec(), button);
        QVERIFY2(answer.done(), qPrintable(answer.error()));
    }
}

QTEST_MAIN(tst_qttranslations)
#include "tst_qttranslations.moc"
