/*
 * Shows a local chart page in a web view and passes it figures by evaluating a script call.
 * Loading is asynchronous, so callFetchData either hands over at once or leaves a request that
 * onLoadFinished carries out. A failed load replaces the page with an error text and is final for
 * this window.
 */
#include "reports/HtmlStatistic.h"

#include <QDebug>
#include <QDir>
#include <QGridLayout>
#include <QJsonDocument>
#include <QUrl>
#include <QWebFrame>
#include <QWebSettings>
#include <QWebView>

HtmlStatistic::HtmlStatistic(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("HtmlStatistic"));
    resize(863, 637);
    setWindowTitle(QStringLiteral("趋势图"));
    setWindowModality(Qt::ApplicationModal);
    // Nobody keeps the window: it goes when the user closes it.
    setAttribute(Qt::WA_DeleteOnClose);

    m_view = new QWebView(this);
    m_view->setMinimumSize(800, 500);
    m_view->settings()->setAttribute(QWebSettings::JavascriptEnabled, true);
    m_view->settings()->setAttribute(QWebSettings::LocalContentCanAccessRemoteUrls, false);
    // Connected before load() is called below, so the result of the load cannot be missed.
    connect(m_view, &QWebView::loadFinished, this, &HtmlStatistic::onLoadFinished);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(m_view, 0, 0);

    m_view->load(QUrl::fromLocalFile(pagePath()));
}

QString HtmlStatistic::pagePath()
{
    return QDir::currentPath() + QStringLiteral("/data/html/statistic.html");
}

QJsonObject HtmlStatistic::chartDataFromDays(const QJsonArray& days)
{
    // Each day adds one entry to all three arrays, so the same index means the same day; skipping
    // a missing figure would shift the later ones.
    QJsonArray cate;
    QJsonArray adduser;
    QJsonArray alluser;
    for (const QJsonValue& value : days) {
        const QJsonObject day = value.toObject();
        // Texts only, as the page reads them; anything else is a gap.
        const auto text = [&day](const char* key) {
            const QJsonValue member = day.value(QLatin1String(key));
            return member.isString() ? member.toString() : QString();
        };
        cate.append(text("ddate"));
        adduser.append(text("dload_new"));
        alluser.append(text("dload_total"));
    }
    return QJsonObject {
        {QStringLiteral("cate"), cate},
        {QStringLiteral("adduser"), adduser},
        {QStringLiteral("alluser"), alluser},
    };
}

QString HtmlStatistic::fetchDataScript(const QJsonObject& data)
{
    QString json = QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Indented));
    // JSON allows the two line separators inside strings, older JavaScript does not.
    json.replace(QChar(0x2028), QStringLiteral("\\u2028")).replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return QStringLiteral("fetchData(%1)").arg(json);
}

void HtmlStatistic::callFetchData()
{
    if (m_loaded) {
        handOver();
        return;
    }
    // Several calls before the load end in a single handover, which uses the chart data set by
    // then.
    m_handOverPending = true;
}

void HtmlStatistic::onLoadFinished(bool ok)
{
    // The setHtml() call below makes the view report another finished load. Without this check
    // that one would mark the page as loaded and send the figures to the error text.
    if (m_failed)
        return;
    if (!ok) {
        m_failed = true;
        qWarning().noquote() << "HtmlStatistic: cannot load" << pagePath();
        m_view->setHtml(QStringLiteral("<html><body style=\"font-family:'微软雅黑';padding:40px;color:#444\">"
                                       "<h3>趋势图页面无法打开</h3><p>%1</p></body></html>")
                            .arg(pagePath().toHtmlEscaped()));
        emit pageFailed();
        return;
    }
    m_loaded = true;
    if (m_handOverPending) {
        // Cleared first, so a later finished load does not hand the data over again.
        m_handOverPending = false;
        handOver();
    }
}

void HtmlStatistic::handOver()
{
    // The script's result is not looked at: the signal tells that the call was evaluated, not that
    // a chart was drawn.
    m_view->page()->mainFrame()->evaluateJavaScript(fetchDataScript(m_chartData));
    emit dataHandedOver();
}
