#include "reports/UpDataWidget.h"

UpDataWidget::UpDataWidget(QWidget* parent)
    : QWidget(parent)
{
}

void UpDataWidget::setMainChid(int mainChid)
{
    m_mainChid = mainChid;
}
