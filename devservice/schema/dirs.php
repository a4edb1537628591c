<?php
// The update directories of an Android account (mvota.php "dirsetting",
// "check_dirs", "get_dir_patchv3", actions/mvota/dirs.php): which files and
// directories a hot update replaces ("adir") and what stays on the old
// version inside them ("skipdir"), both ";"-separated lists. A new channel
// ("addchannel", actions/mvota/addchannel.php) needs them set first.
//
// Append steps; never edit one that was applied.

return [
    // 1: one row per account (its main channel id); no row: nothing set
    "CREATE TABLE update_dirs (
        account_id INTEGER PRIMARY KEY,
        adir TEXT NOT NULL DEFAULT '',
        skipdir TEXT NOT NULL DEFAULT '',
        settable INTEGER NOT NULL DEFAULT 1    -- 0: the update list may no longer change
     );",
];
