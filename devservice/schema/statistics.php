<?php
// Tables of statistics.php: users per client channel and version, new users per day.

return [
    "CREATE TABLE stat_channels (
        account_id INTEGER NOT NULL,
        cpmeta TEXT NOT NULL,              -- the client channel (\"ClientChId\")
        lusercnt INTEGER NOT NULL DEFAULT 0, -- visits yesterday
        PRIMARY KEY (account_id, cpmeta)
     );
     CREATE TABLE stat_versions (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        account_id INTEGER NOT NULL,
        cpmeta TEXT NOT NULL,
        apkmd5 TEXT NOT NULL,
        vercode TEXT NOT NULL,
        pkgname TEXT NOT NULL,
        firstdate TEXT NOT NULL,           -- yyyy-MM-dd, when a device first reported it
        firsttime TEXT NOT NULL,           -- hh:mm:ss
        usercnt INTEGER NOT NULL DEFAULT 0
     );
     CREATE TABLE stat_daily (
        account_id INTEGER NOT NULL,
        day TEXT NOT NULL,                 -- yyyy-MM-dd
        new_users INTEGER NOT NULL,
        PRIMARY KEY (account_id, day)
     );
     CREATE TABLE stat_accounts (
        account_id INTEGER PRIMARY KEY,
        users_before INTEGER NOT NULL DEFAULT 0 -- users counted before the first day of stat_daily
     );",
];
