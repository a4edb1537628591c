<?php
// The Android demo account's update directories: what its hot updates
// replace and the video folder that stays on the old version.

declare(strict_types=1);

return function (array $android, array $ios): void {
    db_query('INSERT INTO update_dirs (account_id, adir, skipdir, settable) VALUES (?, ?, ?, 1)',
        [(int)$android['id'], 'assets/bin;assets/res;lib/armeabi-v7a/libgame.so', 'assets/bin/video']);
};
