#pragma once

#include <QString>

// Network limits from the settings file data/console.ini, section [network].
// Read once at start-up (loadServerSettings calls loadNetworkSettings); safe
// to read from any thread afterwards.
//
//   [network]
//   post_timeout_ms=600000   ; a blocking post with no traffic for this long fails
//   piece_timeout_ms=60000   ; a piece post or piece check with no traffic for this long fails
//   piece_retries=100        ; further attempts of a piece before the upload fails
//   piece_retry_delay_ms=1000; pause before the first further attempt, growing to 10x
constexpr int kDefaultPostTimeoutMs = 600000;
constexpr int kDefaultPieceTimeoutMs = 60000;
constexpr int kDefaultPieceRetries = 100;
constexpr int kDefaultPieceRetryDelayMs = 1000;

void loadNetworkSettings(const QString& settingsPath);

// The transfer time-out of the blocking posts, in milliseconds (always > 0).
int postTimeoutMs();
// Tests shorten it; a value <= 0 restores the default.
void setPostTimeoutMs(int milliseconds);

// Piece uploads (foundation/transfer). Tests shorten them; a negative value
// (for retries) or a value <= 0 (for the times) restores the default.
int pieceTimeoutMs();
void setPieceTimeoutMs(int milliseconds);
int pieceRetries();
void setPieceRetries(int retries);
int pieceRetryDelayMs();
void setPieceRetryDelayMs(int milliseconds);
