<?php
// The channel list of an Android account: the account's channels (the core
// table `channels`, one row per sub-channel: chid is the channel's subchid),
// the main versions (母包) of each channel and the sub versions (子包) of each
// main version. Read by mvota.php "channellist", "mainverlist", "subverlist"
// (actions/mvota/channels.php); a release ("updatechannel") adds a main
// version with channels_add_main_version().
//
// Append steps; never edit one that was applied.

return [
    // 1: what the channel list shows of a channel, its main and sub versions
    "ALTER TABLE channels ADD COLUMN cpmeta TEXT NOT NULL DEFAULT '';          -- ClientChId
     ALTER TABLE channels ADD COLUMN pkgname TEXT NOT NULL DEFAULT '';
     ALTER TABLE channels ADD COLUMN compresslvl INTEGER NOT NULL DEFAULT 0;
     ALTER TABLE channels ADD COLUMN verzippatch TEXT NOT NULL DEFAULT '0';   -- diff mode: 0 whole APK, 1 file by file, 2 new whole APK
     ALTER TABLE channels ADD COLUMN dloadcnt INTEGER NOT NULL DEFAULT 0;      -- downloads so far
     ALTER TABLE channels ADD COLUMN dloadmax INTEGER NOT NULL DEFAULT 0;      -- download limit, 0 none
     ALTER TABLE channels ADD COLUMN gameminver TEXT NOT NULL DEFAULT '';
     ALTER TABLE channels ADD COLUMN shellver TEXT NOT NULL DEFAULT '0';
     ALTER TABLE channels ADD COLUMN chntfyflag INTEGER NOT NULL DEFAULT 0;    -- notification switches, bit set
     ALTER TABLE channels ADD COLUMN chntfytitle TEXT NOT NULL DEFAULT '';
     ALTER TABLE channels ADD COLUMN chntfymsg TEXT NOT NULL DEFAULT '';
     ALTER TABLE channels ADD COLUMN predload TEXT NOT NULL DEFAULT '0';
     ALTER TABLE channels ADD COLUMN publishtime TEXT NOT NULL DEFAULT '';     -- scheduled release, 'yyyy-MM-dd hh:mm:ss'
     ALTER TABLE channels ADD COLUMN updarea TEXT NOT NULL DEFAULT '全部';
     ALTER TABLE channels ADD COLUMN imeiflag TEXT NOT NULL DEFAULT '0';
     ALTER TABLE channels ADD COLUMN upbanben TEXT NOT NULL DEFAULT '0';
     ALTER TABLE channels ADD COLUMN revertflag INTEGER NOT NULL DEFAULT 0;    -- 1: a revert to the previous online version is set
     ALTER TABLE channels ADD COLUMN cpstr TEXT NOT NULL DEFAULT '';           -- common version: channels that may upgrade
     ALTER TABLE channels ADD COLUMN svstr TEXT NOT NULL DEFAULT '';           -- common version: start version
     CREATE TABLE main_versions (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        account_id INTEGER NOT NULL,
        subchid INTEGER NOT NULL,                  -- channels.chid
        gamever INTEGER NOT NULL,                  -- the version's number within its channel, 1, 2, ...
        gamevername TEXT NOT NULL DEFAULT '',      -- versionName of the APK
        vercode INTEGER NOT NULL DEFAULT 0,        -- versionCode of the APK
        dmd5 TEXT NOT NULL DEFAULT '',             -- MD5 of the APK
        size INTEGER NOT NULL DEFAULT 0,           -- bytes of the APK
        forceflag TEXT NOT NULL DEFAULT '0',       -- 1 forced update
        publishflag TEXT NOT NULL DEFAULT '0',     -- 1 online
        shellflag TEXT NOT NULL DEFAULT '0',       -- 1 installed over the old one
        modifydate TEXT NOT NULL DEFAULT '',       -- 'yyyy-MM-dd hh:mm:ss'
        verzippatch TEXT NOT NULL DEFAULT '0',
        patchsize TEXT NOT NULL DEFAULT '',        -- as shown, e.g. '12.6MB'
        vercnt INTEGER NOT NULL DEFAULT 0,         -- devices on this version
        verdesc TEXT NOT NULL DEFAULT '',
        newperm TEXT NOT NULL DEFAULT '',          -- permissions added since the previous version, '|'-separated
        file TEXT NOT NULL DEFAULT '',             -- the APK below the state folder (files/...), served for downloads
        apkfileid TEXT NOT NULL DEFAULT '',        -- uploads.fileid of a released APK
        obbfileid TEXT NOT NULL DEFAULT '',
        options TEXT NOT NULL DEFAULT '{}',        -- further release options as sent, JSON
        UNIQUE (subchid, gamever)
     );
     CREATE INDEX main_versions_account ON main_versions (account_id, subchid);
     CREATE TABLE sub_versions (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        account_id INTEGER NOT NULL,
        subchid INTEGER NOT NULL,
        gamever INTEGER NOT NULL,                  -- main_versions.gamever of the main version it leads to
        sonmd5 TEXT NOT NULL DEFAULT '',           -- MD5 of the diff package
        vercode INTEGER NOT NULL DEFAULT 0,        -- versionCode the devices come from
        usercnt INTEGER NOT NULL DEFAULT 0,
        dsize TEXT NOT NULL DEFAULT ''             -- as shown, e.g. '3.2MB'
     );
     CREATE INDEX sub_versions_main ON sub_versions (subchid, gamever);",
];
