#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QWidget>

class QWebView;

// The trend chart window of the update statistics: the page
// data/html/statistic.html of the working directory in a web view, handed
// the day-by-day figures through the page's fetchData({cate, adduser,
// alluser}). The figures go over once the page has loaded, however long
// that takes. Application-modal; it deletes itself when closed.
class HtmlStatistic : public QWidget
{
    Q_OBJECT

public:
    explicit HtmlStatistic(QWidget* parent = nullptr);

    void setChartData(const QJsonObject& data) { m_chartData = data; }
    QJsonObject chartData() const { return m_chartData; }
    // Hands the chart data to the page: at once when it has loaded, else
    // when it has.
    void callFetchData();

    QWebView* webView() const { return m_view; }
    bool isPageLoaded() const { return m_loaded; }

    // The chart data of a "bill_data" day list: "cate" the days, "adduser"
    // the new users and "alluser" the users up to each day, all texts, in
    // the list's order.
    static QJsonObject chartDataFromDays(const QJsonArray& days);
    // "fetchData(<the data as indented JSON>)".
    static QString fetchDataScript(const QJsonObject& data);
    // The page's file below the current directory.
    static QString pagePath();

signals:
    // The chart data went to the page (fetchData was evaluated).
    void dataHandedOver();
    // The page could not be loaded; the window says so instead.
    void pageFailed();

private:
    void onLoadFinished(bool ok);
    void handOver();

    QWebView* m_view = nullptr;
    QJsonObject m_chartData;
    bool m_loaded = false;
    bool m_failed = false;
    bool m_handOverPending = false;
};
