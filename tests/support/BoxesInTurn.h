#pragma once

#include "support/ModalAnswerer.h"

#include <QString>
#include <QStringList>

// Two boxes that must come one after the other: the first is left open, as
// by a user away from the desk, while the second failure happens; once the
// test has read and closed it, the second must come in its turn rather than
// be lost behind it. Create it (GUI thread) before the code that opens them:
//
//     BoxesInTurn boxes;
//     go();  // both rows fail
//     QVERIFY2(boxes.readBoth(), qPrintable(boxes.error()));
//     QCOMPARE(boxes.texts(), (QStringList {…, …}));
class BoxesInTurn
{
public:
    BoxesInTurn();

    // Waits up to `ms` for the first box, reads and closes it, then up to
    // `ms` for the second. False, with error(), when either did not come.
    bool readBoth(int ms = 5000);
    // What the boxes said, in the order they came.
    QStringList texts() const { return m_texts; }
    QString error() const { return m_error; }

private:
    ModalAnswerer m_told;
    QStringList m_texts;
    QString m_second;
    QString m_error;
};
