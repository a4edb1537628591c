/*
 * Gives ConflictChoiceDialog the wording and answer key for replacing an existing base package. It
 * works like update_del, with another key, a second line of explanation and three further
 * settings. OK calls sendChoice(), cancel closes the dialog without it.
 */
#include "versions/update_up.h"

#include <QPushButton>

namespace {

ConflictChoiceDialog::Texts releaseTexts()
{
    ConflictChoiceDialog::Texts t;
    t.objectName = QStringLiteral("update_up");
    t.width = 834;
    t.height = 452;
    t.headline = QStringLiteral("当前版本信息如下，确定or取消");
    t.explanation = QStringList {
        QStringLiteral("如果你看到这个界面,很可能是因为忘记升级VersionCode，建议升级后打包重新上传,如果确定VersionCode不用升级"),
        QStringLiteral("已存在该版本的母包，您希望的操作是："),
    };
    t.firstChoice = QStringLiteral("替换，原来的母包不升级");
    t.firstName = QStringLiteral("radioButton");
    t.secondChoice = QStringLiteral("替换，原来的母包升级");
    t.secondName = QStringLiteral("radioButton_2");
    t.key = QStringLiteral("insteadup");
    t.tag = QStringLiteral("Update_Up");
    // update_del leaves these three at their defaults, so changing them here affects this dialog
    // alone.
    t.upperLibraries = true;
    t.refusalAsError = true;
    t.valueMinimumWidth = 620;
    return t;
}

} // namespace

update_up::update_up(QMap<QString, QString> request, QList<QJsonArray> differences, int signatureMatch,
                     QWidget* parent)
    : ConflictChoiceDialog(request, differences, signatureMatch, releaseTexts(), parent)
{
    // Both buttons are inherited members, so they can be connected only once the base constructor
    // has run.
    connect(m_ok, SIGNAL(clicked()), this, SLOT(slot_ok()));
    connect(m_cancel, SIGNAL(clicked()), this, SLOT(slot_cancel()));
}

void update_up::slot_ok()
{
    sendChoice();
}

void update_up::slot_cancel()
{
    close();
}
