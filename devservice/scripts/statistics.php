<?php
// statistics.php: version statistics.
// An action is one function that takes the Request and returns its reply
// (reply_ok / reply_fail, lib/front.php); list it in the table below.

declare(strict_types=1);

require_once __DIR__ . '/../lib/lists.php';

// Update figures at "level" 2 (channels) for "func" 0 (all versions): one
// row per channel of the account, 20 a page.
function statistics_getlist(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    if ($r->get('level') !== '2') {
        return list_reply($r, []);
    }
    $rows = db_query(
        "SELECT chid, name, '' AS curver, 0 AS updates FROM channels WHERE account_id = ? ORDER BY chid",
        [(int)$account['id']]
    );
    return list_reply($r, $rows);
}

serve([
    'getList' => 'statistics_getlist',
]);
