/*
 * Formats done out of count as a percentage, comparing the rounded text: 99,999 of 100,000 gives
 * "100".
 */
#include "foundation/transfer/PieceProgress.h"

QString pieceProgressPercent(qint64 piecesDone, qint64 pieceCount)
{
    if (pieceCount <= 0)
        return QStringLiteral("100");
    const QString text = QString::number(double(piecesDone) * 100.0 / double(pieceCount), 'f', 2);
    return text.toDouble() >= 100.0 ? QStringLiteral("100") : text;
}
