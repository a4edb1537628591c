#pragma once

#include <QString>

// The signing settings of one channel: data/signcfg/<chid>/sign.ini below the
// working directory, next to a copy of the keystore under its own file name.
//
//   [sign]
//   store=<the keystore as the user chose it>   alias=<key alias>
//   storepass=@ByteArray(<protected>)           aliaspass=@ByteArray(<protected>)
//
// The two passwords are kept protected (foundation/secrets/ProtectedData.h);
// a password held as plain text (an older file) is read as it stands and is
// protected at the next save. Every writer of a sign.ini goes through
// saveSignConfig. Safe from any thread; a read that overlaps a save of the same
// channel sees the old or the new file, never half of one.

// data/signcfg/<chid> and data/signcfg/<chid>/sign.ini below the current directory.
QString signConfigDir(int chid);
QString signConfigPath(int chid);

// Fills the four texts from the channel's sign.ini. False when there is no
// such file (the texts stay as they were) or when the keystore path read does
// not name an existing file (the texts are filled). A protected password that
// does not open (another user or machine, damaged bytes) reads as empty.
bool readSignConfig(QString& store, QString& alias, QString& storePass, QString& aliasPass, int chid);

// Copies the keystore into the channel's folder (replacing a copy of the same
// name; other copies stay) and writes sign.ini. The copy is made first, under
// a temporary name, and only a finished copy replaces the old one; sign.ini is
// written after it. Both are their owner's alone (0600), also where older
// files were readable by others. False, with the old files untouched, when the
// folder, the copy or the file cannot be made, or the passwords cannot be
// protected.
bool saveSignConfig(const QString& store, const QString& alias, const QString& storePass, const QString& aliasPass,
                    int chid);
