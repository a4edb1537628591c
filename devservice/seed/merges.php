<?php
// Merges of the Android demo account: two stores of each game merged into
// its official channel (seed/channels.php names the channels).

declare(strict_types=1);

return function (array $android, array $ios): void {
    $merges = [
        ['xqzj_official', 'xqzj_yyb+xqzj_huawei', 'com.movane.xqzj'],
        ['sgby_official', 'sgby_mi+sgby_oppo+sgby_vivo', 'com.movane.sgby'],
    ];
    foreach ($merges as [$main, $members, $pkgname]) {
        db_query('INSERT INTO merges (account_id, main, members, pkgname) VALUES (?, ?, ?, ?)',
            [(int)$android['id'], $main, $members, $pkgname]);
    }
};
