<?php
// crashlog.php "getselect" and "getname": the values the crash pages filter
// by, each once, from the account's reports.

declare(strict_types=1);

function crashlog_distinct(int $account, string $column): array
{
    // $column is one of the fixed names below, never request input.
    $rows = db_query("SELECT DISTINCT $column AS v FROM crash_reports WHERE account_id = ? ORDER BY $column", [$account]);
    return array_map(fn(array $row) => (string)$row['v'], $rows);
}

function crashlog_getselect(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $id = (int)$account['id'];
    return reply_ok([
        'subChId' => crashlog_distinct($id, 'subchid'),
        'VersionCode' => crashlog_distinct($id, 'versioncode'),
        'model' => crashlog_distinct($id, 'model'),
        'name' => crashlog_distinct($id, 'name'),
    ]);
}

function crashlog_getname(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    return reply_ok(['name' => crashlog_distinct((int)$account['id'], 'name')]);
}

return [
    'getselect' => 'crashlog_getselect',
    'getname' => 'crashlog_getname',
];
