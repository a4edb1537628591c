// List replies shown in list pages: rows from "list", the page label from
// "pagecount", failures that keep what is shown.

#include "foundation/widgets/ListPage.h"
#include "foundation/widgets/PageControls.h"
#include "support/DevService.h"
#include "support/ModalAnswerer.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QtTest>

// Each test feeds the list helpers a reply and reads back the model or label they changed; only
// the last one goes through a running service.
class tst_listpage : public QObject
{
    Q_OBJECT

private slots:
    void listRowsFillTheModel();
    void pageCount_data();
    void pageCount();
    void pageControls();
    void loadedPageAndFailures();
};

void tst_listpage::listRowsFillTheModel()
{
    // The model starts with two rows of two columns, so 3 rows afterwards can only mean that the
    // old ones were replaced; appending would give 5.
    QStandardItemModel model;
    model.appendRow({new QStandardItem("old"), new QStandardItem("row")});
    model.appendRow({new QStandardItem("second"), new QStandardItem("old row")});
    // Beside plain values the reply holds a null, missing keys and an entry that is no object.
    // That last entry still takes a row, so a row number stays the same as the place in the list.
    const QJsonObject data = QJsonDocument::fromJson(R"({"list": [
        {"name": "官方", "count": 12, "rate": 0.5, "gone": null},
        {"name": "应用宝", "count": "7"},
        "not an object"
    ], "pagecount": "3"})").object();

    // The value returned is the page count, here "3" read from text, and not the number of rows:
    // the empty list further down returns 1 with 0 rows.
    QCOMPARE(fillModelFromList(&model, data, {"name", "count", "rate", "gone"}), 3);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.item(0, 0)->text(), QStringLiteral("官方"));
    QCOMPARE(model.item(0, 1)->text(), QStringLiteral("12"));
    QCOMPARE(model.item(0, 2)->text(), QStringLiteral("0.5"));
    // Null and missing values still get an item with an empty text. Without an item, this call
    // would go through a null pointer.
    QCOMPARE(model.item(0, 3)->text(), QString());
    QCOMPARE(model.item(1, 1)->text(), QStringLiteral("7"));
    QCOMPARE(model.item(1, 2)->text(), QString());
    QCOMPARE(model.item(2, 0)->text(), QString());
    QVERIFY(!model.item(0, 0)->isEditable());

    // An empty list empties the model.
    QCOMPARE(fillModelFromList(&model, QJsonObject {{"list", QJsonArray()}}, {"name"}), 1);
    QCOMPARE(model.rowCount(), 0);
}

void tst_listpage::pageCount_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("count");
    QTest::newRow("number") << QByteArray(R"({"pagecount": 4})") << 4;
    QTest::newRow("text") << QByteArray(R"({"pagecount": "2"})") << 2;
    // Whatever yields no positive count falls back to one page, so the label can never read
    // "1/0页".
    QTest::newRow("missing") << QByteArray("{}") << 1;
    QTest::newRow("zero") << QByteArray(R"({"pagecount": 0})") << 1;
    QTest::newRow("negative") << QByteArray(R"({"pagecount": -3})") << 1;
    QTest::newRow("not a number") << QByteArray(R"({"pagecount": "many"})") << 1;
}

void tst_listpage::pageCount()
{
    QFETCH(QByteArray, data);
    QFETCH(int, count);
    QCOMPARE(listPageCount(QJsonDocument::fromJson(data).object()), count);
}

void tst_listpage::pageControls()
{
    PageControls paging;
    QWidget bar;
    // The bar is declared after the controls, so it is destroyed first and takes its child widgets
    // along while the controls object still exists.
    for (QWidget* widget : paging.widgets())
        widget->setParent(&bar);
    QCOMPARE(paging.label()->text(), QStringLiteral("1/1页"));
    paging.setPage(2, 5);
    QCOMPARE(paging.label()->text(), QStringLiteral("2/5页"));
    QCOMPARE(paging.pageBox()->maximum(), 5);
    QCOMPARE(paging.pageBox()->value(), 2);

    QSignalSpy jumps(&paging, &PageControls::jumpRequested);
    // The box accepts 4 because setPage raised its maximum to 5; QSpinBox clamps a larger value.
    // Typing and clicking together must give one signal, carrying the box's 4 and not the shown
    // page 2.
    paging.pageBox()->setValue(4);
    paging.jumpButton()->click();
    QCOMPARE(jumps.size(), 1);
    QCOMPARE(jumps.at(0).at(0).toInt(), 4);
}

void tst_listpage::loadedPageAndFailures()
{
    TempWorkDir work;
    DevService service;
    QVERIFY2(service.isRunning(), qPrintable(service.errorString()));
    QVERIFY(signInForTest(service, {{"plat", "a"}}));
    // Three channels of its own in place of the demo account's.
    service.sql("DELETE FROM channels WHERE account_id = 80001");
    // Three channels at two a page make two pages, so page 2 holds just the third one.
    service.sql("INSERT INTO channels (chid, account_id, name) VALUES (80002, 80001, 'one'), "
                "(80003, 80001, 'two'), (80004, 80001, 'three')");

    QStandardItemModel model;
    PageControls paging;
    QWidget bar;
    for (QWidget* widget : paging.widgets())
        widget->setParent(&bar);
    const QMap<QString, QString> request {{"action", "channellist"}, {"chid", "80001"}, {"pagecode", "2"},
                                          {"pagesize", "2"}};
    QVERIFY(loadListPage(service.url("mvota.php"), request, "Get_List", &model, {"subchid", "chname"}, &paging));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.item(0, 1)->text(), QStringLiteral("three"));
    QCOMPARE(paging.label()->text(), QStringLiteral("2/2页"));

    // Refused, unreadable and failed replies say why and keep the page.
    const QList<QJsonObject> faults {
        QJsonObject {{"reply", QJsonObject {{"code", "3"}, {"msg", "没有权限"}, {"data", ""}}}},
        QJsonObject {{"malformed", "<html></html>"}},
        QJsonObject {{"status", 500}},
    };
    for (const QJsonObject& fault : faults) {
        QVERIFY(service.setFault("mvota.php:channellist", fault));
        // The answerer must stand before the call, which returns only after its box was answered.
        // A new one for each fault makes done() speak for that fault's box alone.
        ModalAnswerer answer(QMessageBox::Ok);
        QVERIFY(!loadListPage(service.url("mvota.php"), request, "Get_List", &model, {"subchid", "chname"}, &paging));
        QVERIFY2(answer.done(), qPrintable(answer.error()));
        QCOMPARE(answer.title(), QStringLiteral("错误"));
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(paging.label()->text(), QStringLiteral("2/2页"));
    }
}

QTEST_MAIN(tst_listpage)
#include "tst_listpage.moc"
