#include "batch/BatchEdit.h"

#include "foundation/LoginValues.h"
#include "foundation/widgets/TitleBar.h"

#include <QImage>
#include <QVBoxLayout>

BatchEdit::BatchEdit(QWidget* parent)
    : QDialog(parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    m_settableMobile = loginValue(QStringLiteral("settable_mobile")).toInt();

    m_titleBar = new TitleBar(QImage(QStringLiteral(":/ui_image/mv.png")), QStringLiteral("批量编辑"), true, 30, 30);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_titleBar);
    layout->addStretch();
}
