/*
 * Builds the integration check page and shows on it whether the service names other check rules.
 * init creates the widgets; updateCheckRule then shows a waiting state, asks through
 * CustomSdkQuery and writes the outcome into the same label.
 */
#include "integration/CheckSDK.h"

#include "foundation/LoginValues.h"
#include "foundation/widgets/LocationHeader.h"
#include "integration/CustomSdkQuery.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

CheckSDK::CheckSDK(QWidget* parent)
    : QWidget(parent)
{
}

void CheckSDK::init(int lvl)
{
    m_lvl = lvl;

    m_fileButton = new QPushButton(QStringLiteral("选择文件"));
    m_fileButton->setObjectName(QStringLiteral("fileButton"));
    m_batchButton = new QPushButton(QStringLiteral("批量校验"));
    m_batchButton->setObjectName(QStringLiteral("batchButton"));
    for (QPushButton* button : {m_fileButton, m_batchButton}) {
        button->setFont(QFont(QStringLiteral("微软雅黑"), 11));
        button->setFixedSize(120, 36);
    }

    // The page is made the movie's parent because QLabel::setMovie does not take ownership.
    m_loaderMovie = new QMovie(QStringLiteral(":/loader.gif"), QByteArray(), this);
    m_ruleLoader = new QLabel;
    m_ruleLoader->setObjectName(QStringLiteral("ruleLoader"));
    m_ruleLoader->setMovie(m_loaderMovie);
    m_ruleState = new QLabel(QStringLiteral("校验规则生成中 . . ."));
    m_ruleState->setObjectName(QStringLiteral("ruleStateLabel"));
    m_ruleState->setFont(QFont(QStringLiteral("微软雅黑"), 10));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_fileButton);
    buttons->addWidget(m_batchButton);
    buttons->addSpacing(20);
    buttons->addWidget(m_ruleLoader);
    buttons->addWidget(m_ruleState);
    buttons->addStretch();

    // Constructed on the page, this layout makes the page the parent of the widgets added through
    // it, which were created without one.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(addLocationHeader(QStringLiteral("您的位置：SDK集成 » <font color='#16A5FD'>集成校验</font>")));
    layout->addLayout(buttons);
    layout->addStretch();
}

void CheckSDK::updateCheckRule()
{
    // The label is null until init has run, and the loader and movie with it.
    if (!m_ruleState)
        return;
    m_ruleState->setText(QStringLiteral("校验规则生成中 . . ."));
    m_ruleLoader->show();
    m_loaderMovie->start();

    // The page may be deleted while the question waits for its answer, so no member is touched
    // afterwards unless self is still set.
    QPointer<CheckSDK> self(this);
    const CustomSdkQuery query(CustomSdkQuery::CheckRules);
    const CustomSdkQuery::Outcome outcome = query.ask(loginValue(QStringLiteral("main_chid")));
    if (!self)
        return;
    m_loaderMovie->stop();
    m_ruleLoader->hide();
    // Failure is tested first: newer is false then too, and would read as up to date.
    if (!outcome.answered)
        m_ruleState->setText(QStringLiteral("校验规则更新失败：%1").arg(outcome.message));
    else if (outcome.newer)
        m_ruleState->setText(QStringLiteral("有新的校验规则可用"));
    else
        m_ruleState->setText(QStringLiteral("校验规则已是最新"));
}
