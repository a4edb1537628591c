<?php
// Channel merging (mergeunion.php, actions/mergeunion/merges.php): channels
// of an account merged into one main channel, each named by its ClientChId
// ("cpmeta" of the channel list's table `channels`).
//
// Append steps; never edit one that was applied.

return [
    // 1: one row per merge; "members" is the "+"-joined ClientChIds merged into "main"
    "CREATE TABLE merges (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        account_id INTEGER NOT NULL,
        main TEXT NOT NULL,                -- ClientChId of the main channel (\"mixcpmeta\")
        members TEXT NOT NULL,             -- \"ch_cpmeta\"
        pkgname TEXT NOT NULL DEFAULT '',  -- the main channel's package
        UNIQUE (account_id, main)
     );",
];
