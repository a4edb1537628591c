#include "foundation/widgets/QueueFailureBox.h"

#include "foundation/widgets/MsgDialog.h"
#include "foundation/widgets/msg_box_widget.h"

#include <QDialog>
#include <QMessageBox>
#include <QTextDocument>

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

// What a box says, for telling two boxes apart: the same key, the same news,
// whatever the title or the icon (a failure told by the upload and by its
// page reads alike). Only a box that tells (OK alone) has one; a question's
// answer matters.
struct Face {
    QString key;
    QString text;
    Qt::TextFormat format = Qt::PlainText;
};

Face faceOf(QDialog* box)
{
    Face face;
    QString more;
    if (auto* console = qobject_cast<msg_box_widget*>(box)) {
        if (console->buttons() != QMessageBox::Ok)
            return {};
        face.text = console->text();
        face.format = console->textFormat();
        more = console->copyableText();
    } else if (auto* dialog = qobject_cast<MsgDialog*>(box)) {
        if (dialog->buttons() != QMessageBox::Ok)
            return {};
        face.text = dialog->text();
        face.format = dialog->textFormat();
    } else if (auto* message = qobject_cast<QMessageBox*>(box)) {
        if (message->standardButtons() != QMessageBox::Ok || message->buttons().size() != 1)
            return {};
        face.text = message->text();
        face.format = message->textFormat();
        more = message->informativeText();
    } else {
        return {};
    }
    const QChar separator(0x1f);
    face.key = QString::number(face.format) + separator + face.text + separator + more;
    return face;
}

void setFaceText(QDialog* box, const QString& text)
{
    if (auto* console = qobject_cast<msg_box_widget*>(box))
        console->setText(text);
    else if (auto* dialog = qobject_cast<MsgDialog*>(box))
        dialog->setText(text);
    else if (auto* message = qobject_cast<QMessageBox*>(box))
        message->setText(text);
}

// The text of a box that was told `times` times.
QString countedText(const Face& face, int times)
{
    const bool rich = face.format == Qt::RichText || (face.format == Qt::AutoText && Qt::mightBeRichText(face.text));
    const QString count = QStringLiteral("（此提示已出现 %1 次）").arg(times);
    return face.text + (rich ? QStringLiteral("<br><br>") : QStringLiteral("\n\n")) + count;
}

// The boxes that may be counted on, of every owner, open or waiting for their
// turn, until they are answered. GUI thread, as every QueueFailureBox.
struct Counted {
    QPointer<QDialog> box;
    const QueueFailureBox* owner = nullptr;
    Face face;
    int times = 1;
};

QList<Counted>& countedBoxes()
{
    static QList<Counted> boxes;
    return boxes;
}

std::function<void(QDialog*)>& countedHook()
{
    static std::function<void(QDialog*)> hook;
    return hook;
}

void forgetCounted(QDialog* box)
{
    QList<Counted>& boxes = countedBoxes();
    for (int i = boxes.size() - 1; i >= 0; --i) {
        if (!boxes.at(i).box || boxes.at(i).box == box)
            boxes.removeAt(i);
    }
}

} // namespace

void QueueFailureBox::setCountedHookForTesting(std::function<void(QDialog*)> hook)
{
    countedHook() = std::move(hook);
}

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
    if (countOnTwin(box, onAnswer))
        return true;
    if (isOpen()) {
        delete box;
        return false;
    }
    keepForCounting(box, onAnswer);
    open(box, std::move(onAnswer));
    return true;
}

bool QueueFailureBox::showError(const QString& text, QWidget* parent)
{
    return show(new_msg_box(QStringLiteral("错误"), text, QMessageBox::Ok, 500, 300, parent));
}

void QueueFailureBox::showErrorInTurn(const QString& text, QWidget* parent)
{
    showInTurn(new_msg_box(QStringLiteral("错误"), text, QMessageBox::Ok, 500, 300, parent));
}

void QueueFailureBox::showInTurn(QDialog* box, Answer onAnswer)
{
    if (countOnTwin(box, onAnswer))
        return;
    keepForCounting(box, onAnswer);
    enqueue(box, std::move(onAnswer));
}

void QueueFailureBox::enqueue(QDialog* box, Answer onAnswer)
{
    if (isOpen()) {
        m_pending.append({box, std::move(onAnswer)});
        return;
    }
    open(box, std::move(onAnswer));
}

bool QueueFailureBox::countOnTwin(QDialog* box, const Answer& onAnswer)
{
    if (onAnswer)
        return false;
    const Face face = faceOf(box);
    if (face.key.isEmpty())
        return false;
    for (Counted& counted : countedBoxes()) {
        if (!counted.box || counted.face.key != face.key)
            continue;
        // Another owner's waiting box may be dropped with its owner unseen.
        if (!counted.box->isVisible() && counted.owner != this)
            continue;
        ++counted.times;
        QDialog* twin = counted.box;
        setFaceText(twin, countedText(counted.face, counted.times));
        delete box;
        if (countedHook())
            countedHook()(twin);
        return true;
    }
    return false;
}

void QueueFailureBox::keepForCounting(QDialog* box, const Answer& onAnswer)
{
    if (onAnswer)
        return;
    Face face = faceOf(box);
    if (face.key.isEmpty())
        return;
    forgetCounted(nullptr);
    countedBoxes().append({box, this, std::move(face), 1});
    // Answered, it counts no more: the next one opens a box of its own.
    connect(box, &QDialog::finished, box, [box] { forgetCounted(box); });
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
    // Its text grows with the lines: it is never counted on, nor counted.
    enqueue(m_gathering, {});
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
