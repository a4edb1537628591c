/*
 * Builds a single kind of box, with a sentence chosen by what failed and the path or address to
 * copy, and shows it in one of two ways. showNotOpenedBox runs it and returns once it is closed,
 * while handOverNotOpenedBox passes it to the shared queue of boxes and returns at once.
 */
#include "foundation/widgets/NotOpenedBox.h"

#include "foundation/widgets/QueueFailureBox.h"
#include "foundation/widgets/QueuedMsgBox.h"
#include "foundation/widgets/msg_box_widget.h"

#include <QMessageBox>

#include <memory>

QString notOpenedText(NotOpenedKind kind)
{
    switch (kind) {
    case NotOpenedKind::File:
        return QStringLiteral("无法打开文件，请复制下面的路径后手动打开：");
    case NotOpenedKind::Folder:
        return QStringLiteral("无法打开文件夹，请复制下面的路径后手动打开：");
    case NotOpenedKind::Reveal:
        return QStringLiteral("无法在文件管理器中显示文件，请复制下面的路径后手动打开：");
    case NotOpenedKind::WebAddress:
        return QStringLiteral("无法打开网页，请复制下面的地址后在浏览器中打开：");
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return QString();
}

namespace {

msg_box_widget* newNotOpenedBox(NotOpenedKind kind, const QString& target)
{
    msg_box_widget* box = new_msg_box(QStringLiteral("提示"), notOpenedText(kind), QMessageBox::Ok, 500, 300);
    box->addCopyableText(target);
    return box;
}

} // namespace

void showNotOpenedBox(NotOpenedKind kind, const QString& target)
{
    // The box has no owner besides this pointer, which deletes it when exec has returned.
    const std::unique_ptr<msg_box_widget> box(newNotOpenedBox(kind, target));
    box->exec();
}

void handOverNotOpenedBox(NotOpenedKind kind, const QString& target)
{
    handedOverBoxes().showInTurn(newNotOpenedBox(kind, target));
}
