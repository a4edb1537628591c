#include "support/Boxes.h"

#include <QMessageBox>

Boxes::Boxes(const QList<int>& buttons)
{
    const auto note = [this](QWidget* box) { m_shown.append(boxTitle(box) + QStringLiteral(": ") + boxText(box)); };
    for (int button : buttons) {
        // A box left to the code is noted as it comes: it may be gone
        // before an answer's turn.
        if (button == QMessageBox::NoButton)
            m_answer.leave().whenShown(note);
        else
            m_answer.press(button, note);
    }
}

QList<int> Boxes::ok(int count)
{
    QList<int> buttons;
    for (int i = 0; i < count; ++i)
        buttons.append(QMessageBox::Ok);
    return buttons;
}

QStringList Boxes::texts() const
{
    QStringList result;
    for (const QString& entry : m_shown)
        result.append(entry.section(QStringLiteral(": "), 1));
    return result;
}
