/*
 * Builds the label, page box and jump button of a paging bar and keeps them in step with the
 * current page. A click on the button only emits jumpRequested with the number in the box; the
 * shown page changes when setPage is called.
 */
#include "foundation/widgets/PageControls.h"

#include "foundation/widgets/ListPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

PageControls::PageControls(QObject* parent)
    : QObject(parent)
{
    m_label = new QLabel(pageLabelText(1, 1));
    m_label->setObjectName(QStringLiteral("pageLabel"));
    m_label->setFont(QFont(QStringLiteral("微软雅黑"), 10));
    m_pageBox = new QSpinBox;
    m_pageBox->setObjectName(QStringLiteral("pageBox"));
    m_pageBox->setRange(1, 1);
    m_jumpButton = new QPushButton(QStringLiteral("跳转"));
    m_jumpButton->setObjectName(QStringLiteral("jumpButton"));
    connect(m_jumpButton, &QPushButton::clicked, this, [this] { emit jumpRequested(m_pageBox->value()); });
}

QList<QWidget*> PageControls::widgets() const
{
    return {m_label, m_pageBox, m_jumpButton};
}

QHBoxLayout* PageControls::centredBar() const
{
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    for (QWidget* widget : widgets())
        bar->addWidget(widget);
    bar->addStretch();
    return bar;
}

void PageControls::setPage(int page, int pageCount)
{
    // An empty list (pageCount 0) counts as one page, which keeps the bounds below in order.
    m_pageCount = qMax(1, pageCount);
    m_page = qBound(1, page, m_pageCount);
    m_label->setText(pageLabelText(page, m_pageCount));
    // The range goes first because QSpinBox clamps setValue to it: moving from 1 of 1 to 3 of 5
    // the other way round would leave the box at 1.
    m_pageBox->setRange(1, m_pageCount);
    m_pageBox->setValue(m_page);
}
