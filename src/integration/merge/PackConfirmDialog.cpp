/*
 * Builds the summary form in code and fills it from plain values, so it neither knows the table
 * model nor changes it. The constructor makes the four value labels and both buttons, and
 * setValues() has to run before exec() for the labels to show anything. The caller then decides
 * from the result of exec() what happens to the row.
 */
#include "integration/merge/PackConfirmDialog.h"

#include "integration/merge/DialogTitleBar.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PackConfirmDialog::PackConfirmDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setFixedSize(511, 371);
    setFont(QFont(QStringLiteral("微软雅黑"), 14));
    setStyleSheet(QStringLiteral("font: 14pt \"微软雅黑\";"));

    auto* grid = new QGridLayout;
    grid->setContentsMargins(20, 20, 20, 10);
    grid->setVerticalSpacing(16);
    const QStringList captions {QStringLiteral("APK原包："), QStringLiteral("ClientChID："), QStringLiteral("横竖屏："),
                                QStringLiteral("Overlay：")};
    // Pointers to the label members, in the order of the captions. The loop uses one row number
    // for both lists, so a new caption needs its member at the same position here, or a label
    // would land beside the wrong caption or the index would run past the array.
    QLabel** values[] = {&m_apk, &m_clientChid, &m_orientation, &m_overlay};
    for (int row = 0; row < captions.size(); ++row) {
        auto* caption = new QLabel(captions.at(row));
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* value = new QLabel;
        value->setAlignment(Qt::AlignCenter);
        value->setWordWrap(true);
        value->setObjectName(QStringLiteral("value_%1").arg(row));
        *values[row] = value;
        grid->addWidget(caption, row, 0);
        grid->addWidget(value, row, 1);
    }
    grid->setColumnStretch(1, 1);
    m_apk->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* start = new QPushButton(QStringLiteral("开始集成"));
    start->setObjectName(QStringLiteral("pb_apksave"));
    auto* again = new QPushButton(QStringLiteral("重新设置"));
    again->setObjectName(QStringLiteral("pb_apksave_2"));
    for (QPushButton* button : {start, again})
        button->setMinimumSize(130, 40);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(start);
    buttons->addSpacing(40);
    buttons->addWidget(again);
    buttons->addStretch();

    // The labels and buttons were made without a parent. They become children of the dialog, and
    // are deleted with it, once their layouts are added to this one.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(dialogTitleBar(QStringLiteral("配置确认")));
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);
    layout->addSpacing(24);

    connect(start, &QPushButton::clicked, this, &PackConfirmDialog::on_pb_apksave_clicked);
    connect(again, &QPushButton::clicked, this, &QDialog::reject);
}

void PackConfirmDialog::setValues(const QString& apkPath, const QString& clientChid, const QString& orientationText,
                                  int chid)
{
    // A long path is shortened in its middle; the tooltip holds all of it.
    m_apk->setText(m_apk->fontMetrics().elidedText(apkPath, Qt::ElideMiddle, 340));
    m_apk->setToolTip(apkPath);
    m_clientChid->setText(clientChid);
    m_orientation->setText(orientationText);
    // Channel id and client id joined by a slash: chid 12 with client id abc reads 12/abc.
    m_overlay->setText(QString::number(chid) + QLatin1Char('/') + clientChid);
}

void PackConfirmDialog::on_pb_apksave_clicked()
{
    accept();
}
