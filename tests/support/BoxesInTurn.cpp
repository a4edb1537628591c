/*
 * Leaves the first box open and answers the second with OK, noting its text on the way. readBoth()
 * closes the first only after reading it, so the second can show that it waited its turn.
 */
#include "support/BoxesInTurn.h"

#include <QMessageBox>
#include <QPointer>
#include <QtTest>

BoxesInTurn::BoxesInTurn()
{
    m_told.leave().press(QMessageBox::Ok, [this](QWidget* box) { m_second = boxText(box); });
}

bool BoxesInTurn::readBoth(int ms)
{
    // The answerer takes the first box at its next turn.
    if (!QTest::qWaitFor([this] { return m_told.answeredCount() >= 1; }, ms)) {
        m_error = QStringLiteral("the first box did not come within %1 ms").arg(ms);
        return false;
    }
    // Guarded, because the code under test may have deleted the box by now.
    const QPointer<QWidget> first = m_told.lastDialog();
    if (!first || !first->isVisible()) {
        m_error = QStringLiteral("the first box was not left open");
        return false;
    }
    m_texts << boxText(first);
    first->close();
    if (!m_told.waitDone(ms)) {
        m_error = QStringLiteral("no second box came within %1 ms once the first was answered: it was dropped behind "
                                 "the open box")
                      .arg(ms);
        if (!m_told.error().isEmpty())
            m_error += QStringLiteral(" (%1)").arg(m_told.error());
        return false;
    }
    // Appended only after waitDone(), when the callback has filled m_second.
    m_texts << m_second;
    return true;
}
