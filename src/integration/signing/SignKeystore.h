#pragma once

#include <QString>

// The account's keystore as the service keeps it, stored per channel at
// data/signcfg/<chid>/default.keystore below the working directory.

// working directory + data/signcfg/<chid>/default.keystore
QString channelKeystorePath(const QString& chid);

// Downloads the keystore `keystorefile` of the channel ("downloadSignFile",
// tag "Get_Pem") into its keystore path. Only a reply that can be a keystore
// is stored: an empty body, or one that reads as JSON (the service's refusal),
// is not. The file is written beside the target and renamed over it when
// complete, so a failure keeps the keystore there was, and two callers (the
// re-sign workers, the admin home page) never mix their bytes. Only https and
// this machine are asked (SignCredentials::isTrustedAddress). True when the
// keystore was stored. Blocking; any thread with an event loop.
bool get_keyfile(QString keystorefile, QString chid, QString url);

// The keystore path that get_keyfile last wrote in this process; empty before.
QString lastKeyfilePath();
