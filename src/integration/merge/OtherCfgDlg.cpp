/*
 * Builds a form whose values are written into the unconfirmed rows of a pack model. The login
 * values decide which regions and types can be chosen, and the type code is settled together with
 * the type list. Nothing reaches the model until the confirm button is clicked; closing the dialog
 * in another way leaves the rows as they were.
 */
#include "integration/merge/OtherCfgDlg.h"

#include "foundation/LoginValues.h"
#include "integration/merge/PackMetaDelegate.h"
#include "integration/merge/PackModel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegExpValidator>

OtherCfgDlg::OtherCfgDlg(PackModel* model, QWidget* parent)
    : QDialog(parent)
    , m_model(model)
{
    setWindowTitle(QStringLiteral("其他配置"));
    resize(493, 346);
    setStyleSheet(QStringLiteral("font: 14pt \"微软雅黑\";"));

    m_clientChid = new QLineEdit;
    m_clientChid->setObjectName(QStringLiteral("lineEdit_chid"));
    m_clientChid->setValidator(
        new QRegExpValidator(QRegExp(PackMetaDelegate::clientChidPattern()), m_clientChid));
    m_log = new QComboBox;
    m_log->setObjectName(QStringLiteral("comboBox_log"));
    m_log->addItems({QStringLiteral("是"), QStringLiteral("否")});
    m_region = new QComboBox;
    m_region->setObjectName(QStringLiteral("comboBox_region"));
    // A missing or non-numeric channel id converts to 0 and so gets the domestic list.
    m_region->addItems(regionItems(loginValue(QStringLiteral("main_chid")).toInt()));
    m_type = new QComboBox;
    m_type->setObjectName(QStringLiteral("comboBox_type"));
    // Sets the type code as a side effect. It depends on the account switches and not on the entry
    // the user picks later.
    m_type->addItems(typeItems(loginValue(QStringLiteral("subpack")), loginValue(QStringLiteral("mhot")), &m_typeCode));
    m_direction = new QComboBox;
    m_direction->setObjectName(QStringLiteral("comboBox_direction"));
    // The order is part of the data, because the index is what gets stored: 0 for the first entry,
    // 1 for the second.
    m_direction->addItems({QStringLiteral("横屏"), QStringLiteral("竖屏")});
    auto* confirm = new QPushButton(QStringLiteral("确认"));
    confirm->setObjectName(QStringLiteral("pushButton"));
    confirm->setFixedSize(150, 40);

    // The widgets above were made without a parent; adding them to this layout makes the dialog
    // their owner.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(40, 30, 40, 30);
    grid->setVerticalSpacing(20);
    const QStringList captions {QStringLiteral("ClientChID"), QStringLiteral("闪退日志上报"),
                                QStringLiteral("发布地区"), QStringLiteral("类型"), QStringLiteral("横竖屏")};
    // Matched to the captions by position, so both lists need the same order and length.
    const QList<QWidget*> fields {m_clientChid, m_log, m_region, m_type, m_direction};
    for (int row = 0; row < captions.size(); ++row) {
        grid->addWidget(new QLabel(captions.at(row)), row, 0);
        grid->addWidget(fields.at(row), row, 1);
    }
    grid->addWidget(confirm, captions.size(), 0, 1, 2, Qt::AlignHCenter);

    // Connected by hand. A call to connectSlotsByName would connect the slot a second time, since
    // its name matches the button's object name.
    connect(confirm, &QPushButton::clicked, this, &OtherCfgDlg::on_pushButton_clicked);
}

QStringList OtherCfgDlg::regionItems(int mainChid)
{
    // The limit itself counts as overseas: 799999 gets one entry, 800000 gets two.
    if (mainChid < PackTexts::OverseasChidFrom)
        return {PackTexts::Domestic};
    return {PackTexts::Overseas, PackTexts::Taiwan};
}

QStringList OtherCfgDlg::typeItems(const QString& subpack, const QString& mhot, QString* typeCode)
{
    // Tested first, so an account with both switches on gets the subpackage entries and code "1".
    if (subpack == QLatin1String("1")) {
        *typeCode = QStringLiteral("1");
        return {QStringLiteral("unity分包"), QStringLiteral("cocos分包"), QStringLiteral("UE4虚幻")};
    }
    if (mhot == QLatin1String("1")) {
        *typeCode = QStringLiteral("0");
        return {QStringLiteral("大包"), QStringLiteral("UE4虚幻")};
    }
    // With neither switch on, the combo box stays empty, and confirming writes an empty type and
    // an empty code.
    typeCode->clear();
    return {};
}

void OtherCfgDlg::on_pushButton_clicked()
{
    for (int row = 0; row < m_model->packRowCount(); ++row) {
        // Rows that have moved past this state keep the values they were confirmed with.
        if (m_model->rows().at(row).state != PackState::Unconfirmed)
            continue;
        m_model->setData(m_model->index(row, PackColumn::ClientChid), m_clientChid->text(), Qt::EditRole);
        m_model->setData(m_model->index(row, PackColumn::CrashLog), m_log->currentText(), Qt::EditRole);
        m_model->setData(m_model->index(row, PackColumn::Region), m_region->currentText(), Qt::EditRole);
        m_model->setData(m_model->index(row, PackColumn::Type), m_type->currentText(), Qt::EditRole);
        m_model->setData(m_model->index(row, PackColumn::Orientation), m_direction->currentIndex(), Qt::EditRole);
        // The code is stored directly in the row, while the values above go through setData.
        m_model->rows()[row].typeCode = m_typeCode;
    }
    accept();
}
