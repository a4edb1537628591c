// The start-up's own road readies the application so that Qt's texts speak
// Chinese: its standard buttons and the texts it translates itself, whatever
// the locale the console runs in (the tests run under C.UTF-8, where they
// are English until the start-up has run).

#include "shell/ApplicationStart.h"
#include "support/TempWorkDir.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

class tst_applicationstart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void qtTextsReadChinese_data();
    void qtTextsReadChinese();

private:
    TempWorkDir m_work;
};

void tst_applicationstart::initTestCase()
{
    QVERIFY(QLocale::system().name() != QLatin1String("zh_CN"));
    QCOMPARE(QMessageBox(QMessageBox::Information, QString(), QString(), QMessageBox::Ok).button(QMessageBox::Ok)->text(),
             QStringLiteral("OK"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    prepareApplication();
}

void tst_applicationstart::qtTextsReadChinese_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("text");

    QTest::newRow("message box OK") << "QMessageBox" << int(QMessageBox::Ok) << QStringLiteral("确定");
    QTest::newRow("message box Cancel") << "QMessageBox" << int(QMessageBox::Cancel) << QStringLiteral("取消");
    QTest::newRow("button box Close") << "QDialogButtonBox" << int(QDialogButtonBox::Close) << QStringLiteral("关闭");
    QTest::newRow("button box Save") << "QDialogButtonBox" << int(QDialogButtonBox::Save) << QStringLiteral("保存");
    // Qt's own lookup, as its dialogs do it.
    QTest::newRow("translated OK") << "QPlatformTheme" << 0 << QStringLiteral("确定");
}

void tst_applicationstart::qtTextsReadChinese()
{
    QFETCH(QString, where);
    QFETCH(int, button);
    QFETCH(QString, text);

    if (where == QLatin1String("QMessageBox")) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("提示"), QStringLiteral("内容"),
                        QMessageBox::StandardButton(button));
        QCOMPARE(box.button(QMessageBox::StandardButton(button))->text(), text);
    } else if (where == QLatin1String("QDialogButtonBox")) {
        QDialogButtonBox buttons {QDialogButtonBox::StandardButtons(button)};
        QCOMPARE(buttons.button(QDialogButtonBox::StandardButton(button))->text(), text);
    } else {
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), text);
    }
}

QTEST_MAIN(tst_applicationstart)
#include "tst_applicationstart.moc"
