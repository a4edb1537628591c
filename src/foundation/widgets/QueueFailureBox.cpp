#include "foundation/widgets/QueueFailureBox.h"

#include "foundation/widgets/MsgDialog.h"
#include "foundation/widgets/msg_box_widget.h"

#include <QDialog>
#include <QMessageBox>

namespace {

// The QMessageBox code of the button that ended `box`; 0 when none did.
int answerOf(QDialog* box, int result)
{
    if (auto* console = qobject_cast<msg_box_widget*>(box))
        return result == QDialog::Accepted ? console->resultCode() : 0;
    if (auto* dialog = qobject_cast<MsgDialog*>(box))
        return dialog->resultCode();
    // Qt's own boxes end with the standard button.
    return result;
}

} // namespace

QueueFailureBox::QueueFailureBox(QObject* parent)
    : QObject(parent)
{
}

QueueFailureBox::~QueueFailureBox()
{
    for (const Pending& pending : qAsConst(m_pending))
        delete pending.box.data();
}

bool QueueFailureBox::isOpen() const
{
    return m_box && m_box->isVisible();
}

int QueueFailureBox::waiting() const
{
    int count = 0;
    for (const Pending& pending : m_pending)
        count += pending.box ? 1 : 0;
    return count;
}

bool QueueFailureBox::show(QDialog* box, Answer onAnswer)
{
    if (isOpen()) {
        delete box;
        return false;
    }
    open(box, std::move(onAnswer));
    return true;
}

void QueueFailureBox::showError(const QString& text, QWidget* parent)
{
    if (isOpen())
        return;
    open(new_msg_box(QStringLiteral("错误"), text, QMessageBox::Ok, 500, 300, parent), {});
}

void QueueFailureBox::showInTurn(QDialog* box, Answer onAnswer)
{
    if (isOpen()) {
        m_pending.append({box, std::move(onAnswer)});
        return;
    }
    open(box, std::move(onAnswer));
}

void QueueFailureBox::gather(const QString& title, const QString& line, int named, const QString& moreText,
                             QWidget* parent)
{
    m_named = named;
    m_moreText = moreText;
    if (m_gathering) {
        m_gathered << line;
        m_gathering->setText(gatheredText());
        return;
    }
    m_gathered = QStringList {line};
    m_gathering = new_information_box(parent, title, gatheredText(), QMessageBox::Ok);
    showInTurn(m_gathering);
}

QString QueueFailureBox::gatheredText() const
{
    QStringList lines = m_gathered.mid(0, m_named);
    if (m_gathered.size() > m_named)
        lines << m_moreText.arg(m_gathered.size() - m_named);
    return lines.join(QLatin1Char('\n'));
}

void QueueFailureBox::open(QDialog* box, Answer onAnswer)
{
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Answered with a button the box is only hidden: it goes then too.
    connect(box, &QDialog::finished, box, &QObject::deleteLater);
    QPointer<QDialog> guard(box);
    connect(box, &QDialog::finished, this, [this, guard, onAnswer](int result) {
        answered(guard, result, onAnswer);
    });
    // Taken down with its parent, unanswered: the next box's turn has come too.
    connect(box, &QObject::destroyed, this, &QueueFailureBox::showNext);
    box->setWindowModality(Qt::ApplicationModal);
    m_box = box;
    box->show();
}

void QueueFailureBox::answered(QDialog* box, int result, const Answer& onAnswer)
{
    if (box && box == m_box)
        m_box.clear();
    if (box && box == m_gathering)
        m_gathering.clear();
    if (onAnswer)
        onAnswer(answerOf(box, result));
    showNext();
}

void QueueFailureBox::showNext()
{
    while (!isOpen() && !m_pending.isEmpty()) {
        const Pending next = m_pending.takeFirst();
        if (next.box)
            open(next.box, next.onAnswer);
    }
}
