#pragma once

#include <QString>

// The percentage that the upload dialogs show while pieces go up: pieces held
// out of the piece count with two decimals ("33.33"), "100" once it reads 100
// or more, and for an empty piece count.
QString pieceProgressPercent(int piecesDone, qint64 pieceCount);
