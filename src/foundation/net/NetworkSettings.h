#pragma once

#include <QString>

// Network limits from the settings file data/console.ini, section [network].
// Read once at start-up (loadServerSettings calls loadNetworkSettings); safe
// to read from any thread afterwards.
//
//   [network]
//   post_timeout_ms=600000   ; a blocking post with no traffic for this long fails
constexpr int kDefaultPostTimeoutMs = 600000;

void loadNetworkSettings(const QString& settingsPath);

// The transfer time-out of the blocking posts, in milliseconds (always > 0).
int postTimeoutMs();
// Tests shorten it; a value <= 0 restores the default.
void setPostTimeoutMs(int milliseconds);
