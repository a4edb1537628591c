#include "foundation/widgets/QueueFailureBox.h"

#include "foundation/widgets/msg_box_widget.h"

#include <QDialog>
#include <QMessageBox>

void QueueFailureBox::showError(const QString& text, QWidget* parent)
{
    if (isOpen())
        return;
    show(new msg_box_widget(QStringLiteral("错误"), text, QMessageBox::Ok, 500, 300, parent));
}

void QueueFailureBox::show(QDialog* box)
{
    if (isOpen()) {
        delete box;
        return;
    }
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Answered with a button the box is only hidden: it goes then too.
    QObject::connect(box, &QDialog::finished, box, &QObject::deleteLater);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
    m_box = box;
}
