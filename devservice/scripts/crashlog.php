<?php
// crashlog.php: crash reports.
// An action is one function that takes the Request and returns its reply
// (reply_ok / reply_fail, lib/front.php); list it in the table below.

declare(strict_types=1);

require_once __DIR__ . '/../lib/lists.php';

// The crash pages' filter lists: channel names and versions that have
// reports. The stand-in keeps no reports, so only the channels are listed.
function crashlog_getselect(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $channels = array_column(
        db_query('SELECT name FROM channels WHERE account_id = ? ORDER BY chid', [(int)$account['id']]),
        'name'
    );
    return reply_ok(['channel' => $channels, 'version' => []]);
}

// The names under which crashes are summed up.
function crashlog_getname(Request $r): array
{
    if (request_account($r) === null) {
        return reply_no_account();
    }
    return reply_ok(['list' => []]);
}

serve([
    'getselect' => 'crashlog_getselect',
    'getname' => 'crashlog_getname',
]);
