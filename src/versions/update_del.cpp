/*
 * Fills in the wording, size and answer key of a two-way choice and leaves the rest to
 * ConflictChoiceDialog. OK goes through sendChoice(); cancel closes the dialog without it.
 */
#include "versions/update_del.h"

#include <QPushButton>

namespace {

// A free function, because it runs for the base constructor's arguments, before any part of the
// dialog exists.
ConflictChoiceDialog::Texts texts()
{
    ConflictChoiceDialog::Texts t;
    t.objectName = QStringLiteral("update_del");
    t.width = 912;
    t.height = 380;
    t.headline = QStringLiteral("当前版本信息如下,确定or取消更新");
    t.explanation = QStringList {QStringLiteral("检测到上一个被删除的母包版本和此版本的versionCode相同是否允许已经升级到被删除版本的用户继续升级到此版本")};
    t.firstChoice = QStringLiteral("不允许");
    t.firstName = QStringLiteral("radioButton_2");
    t.secondChoice = QStringLiteral("允许");
    t.secondName = QStringLiteral("radioButton");
    t.key = QStringLiteral("delup");
    t.tag = QStringLiteral("Update_Del");
    return t;
}

} // namespace

update_del::update_del(QMap<QString, QString> request, QList<QJsonArray> differences, int signatureMatch,
                       QWidget* parent)
    : ConflictChoiceDialog(request, differences, signatureMatch, texts(), parent)
{
    // The names are matched at run time: after renaming a slot this still compiles, but the button
    // does nothing.
    connect(m_ok, SIGNAL(clicked()), this, SLOT(slot_ok()));
    connect(m_cancel, SIGNAL(clicked()), this, SLOT(slot_cancel()));
}

void update_del::slot_cancel()
{
    close();
}

void update_del::slot_ok()
{
    sendChoice();
}
