<?php
// Released Android versions ("updatechannel"): what the service knows of each
// base package, from which it answers the version conflicts of a new one.
return [
    "CREATE TABLE releases (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        account_id INTEGER NOT NULL,
        chid INTEGER NOT NULL,             -- the account's main channel id
        subchid INTEGER NOT NULL,
        apk_fileid INTEGER NOT NULL,
        obb_fileid INTEGER,
        md5 TEXT NOT NULL DEFAULT '',
        size INTEGER NOT NULL DEFAULT 0,
        package TEXT NOT NULL DEFAULT '',
        vercode INTEGER NOT NULL DEFAULT 0,
        vername TEXT NOT NULL DEFAULT '',
        signature TEXT NOT NULL DEFAULT '', -- digest of the signature block (META-INF/*.RSA|DSA|EC)
        libs TEXT NOT NULL DEFAULT '[]',    -- JSON: names of the .so files
        perms TEXT NOT NULL DEFAULT '[]',   -- JSON: uses-permission names
        deleted INTEGER NOT NULL DEFAULT 0, -- 1: the base package was deleted
        replaced INTEGER NOT NULL DEFAULT 0, -- 1: a later package with its versionCode replaced it
        options TEXT NOT NULL DEFAULT '{}', -- JSON: the release options as sent
        created TEXT NOT NULL DEFAULT (datetime('now'))
     );
     CREATE INDEX releases_channel ON releases (chid, subchid, id);",
    // 2: the channel list's main version that a release added (main_versions.id)
    "ALTER TABLE releases ADD COLUMN main_version_id INTEGER;",
];
