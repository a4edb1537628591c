#pragma once

#include <QString>

// The percentage that the upload dialogs and the batch page show while a
// package goes up: pieces (or bytes) done out of their count with two
// decimals ("33.33"), "100" once it reads 100 or more, and for an empty count.
// The callers add the "%".
QString pieceProgressPercent(qint64 piecesDone, qint64 pieceCount);
