<?php
// mvota.php: channels, versions and their hot-update settings.
// An action is one function that takes the Request and returns its reply
// (reply_ok / reply_fail, lib/front.php); list it in the table below.

declare(strict_types=1);

require_once __DIR__ . '/../lib/lists.php';

// The account's Android channels, a page at a time.
function mvota_channellist(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $rows = db_query(
        "SELECT chid, name, '' AS curver FROM channels WHERE account_id = ? ORDER BY chid",
        [(int)$account['id']]
    );
    return list_reply($r, $rows);
}

serve([
    'channellist' => 'mvota_channellist',
]);
