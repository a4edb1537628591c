#pragma once

#include <QMap>
#include <QString>

class DevService;

// Puts the process in the state a login to the stand-in's demo account leaves
// it in, without the login dialog: data/console.ini below the current folder
// (make one with TempWorkDir) pointing at `service`, every script address of
// the default set, the account key, the login values `values` (replacing all
// others) and the account rights.
//
//     TempWorkDir work;
//     QVERIFY(signInForTest(*service, {{"plat", "a"}, {"mhot", "1"}}));
bool signInForTest(const DevService& service, const QMap<QString, QString>& values, int role = 1,
                   int rightBits = 0x3ff);

// The same for the stand-in's iOS demo account (devservice/demo.ini [demo_ios]).
bool signInIosForTest(const DevService& service, const QMap<QString, QString>& values, int role = 1,
                      int rightBits = 0x3ff);
