<?php
// Tables of the iOS side of the service: the iOS channels of an account
// (ioschannel.php) and their versions.

declare(strict_types=1);

return [
    // 1: iOS channels and their versions
    "CREATE TABLE ios_channels (
        subchid INTEGER PRIMARY KEY,
        account_id INTEGER NOT NULL REFERENCES accounts(id),
        cpmeta TEXT NOT NULL DEFAULT '',          -- the ClientChId
        chname TEXT NOT NULL DEFAULT '',
        pkgname TEXT NOT NULL DEFAULT '',         -- the bundle id of its IPAs
        patchdir TEXT NOT NULL DEFAULT 'Data/',
        specialdir TEXT NOT NULL DEFAULT '',
        network TEXT NOT NULL DEFAULT '0',        -- '0' mobile networks may update, '1' not
        overflag TEXT NOT NULL DEFAULT '0',       -- '0' online, '1' offline
        settings TEXT NOT NULL DEFAULT '{}',      -- what \"redactChannel\" stored, by the request's names
        created TEXT NOT NULL DEFAULT (datetime('now'))
     );
     CREATE TABLE ios_versions (
        gamever INTEGER PRIMARY KEY AUTOINCREMENT,
        subchid INTEGER NOT NULL REFERENCES ios_channels(subchid) ON DELETE CASCADE,
        gamevername TEXT NOT NULL DEFAULT '',
        vercode TEXT NOT NULL DEFAULT '',
        md5 TEXT NOT NULL DEFAULT '',
        size INTEGER NOT NULL DEFAULT 0,
        publishflag TEXT NOT NULL DEFAULT '1',    -- '1' released, '0' waiting for its release time
        forceflag TEXT NOT NULL DEFAULT '0',
        appflag TEXT NOT NULL DEFAULT '0',
        minver TEXT NOT NULL DEFAULT '0',
        rtime TEXT NOT NULL DEFAULT '',
        verdesc TEXT NOT NULL DEFAULT '',
        usercnt INTEGER NOT NULL DEFAULT 0,
        fileid INTEGER,
        path TEXT NOT NULL DEFAULT '',            -- the IPA below the state folder (files/...)
        modifydate TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
        created TEXT NOT NULL DEFAULT (datetime('now'))
     );
     CREATE INDEX ios_versions_channel ON ios_versions (subchid);",
];
