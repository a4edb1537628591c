<?php
// The batch update of the tool script (mvtool.php "batchmeta", "batchUpload",
// actions/mvtool/batch.php): a package announced by "batchmeta" waits in
// batch_releases until its uploaded file is registered by "batchUpload",
// which adds it as the newest main version of its channel.
//
// Append steps; never edit one that was applied.

return [
    // 1: announced packages and what became of them
    "CREATE TABLE batch_releases (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        account_id INTEGER NOT NULL,
        subchid INTEGER NOT NULL,              -- channels.chid of the ClientChId
        clientchid TEXT NOT NULL,
        md5 TEXT NOT NULL,                     -- the package's MD5 as announced
        pkgname TEXT NOT NULL DEFAULT '',
        title TEXT NOT NULL DEFAULT '',        -- the channel name typed on the page
        perm TEXT NOT NULL DEFAULT '',         -- aapt's permission listing, ';'-separated
        road TEXT NOT NULL,                    -- '0' one multipart post, '10' resumable pieces
        state TEXT NOT NULL DEFAULT 'pending', -- 'pending', 'released'
        fileid TEXT NOT NULL DEFAULT '',       -- uploads.fileid once registered
        gamever INTEGER NOT NULL DEFAULT 0,    -- main_versions.gamever once released
        created TEXT NOT NULL
     );
     CREATE INDEX batch_releases_md5 ON batch_releases (account_id, md5);",
];
