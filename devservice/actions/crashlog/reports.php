<?php
// crashlog.php "getcrashlist" (reports one by one, "p"/"pagesize"),
// "getgatherlist" (reports summed by kind and crash point, 20 a page) and
// "crashdetail" (the address of a report's log). Both lists take the days
// "sdate" to "edate" (both included) and the filters "type" ("ALL", "Java",
// "Native") and "name"; the detail list also "subChid", "versionCode" and
// "model". "ALL" matches everything. Row fields are texts; the page count
// is the number "pagebar"."totalpage".

declare(strict_types=1);

const CRASHLOG_GATHER_PAGE_SIZE = 20;

function crashlog_day(string $text): ?string
{
    $day = DateTime::createFromFormat('!Y-m-d', $text);
    return ($day !== false && $day->format('Y-m-d') === $text) ? $text : null;
}

// The WHERE clause and its parameters for the request's range and filters;
// null with a reply when the range is unreadable. $filters maps a request
// key to its column.
function crashlog_where(Request $r, array $account, array $filters)
{
    $from = crashlog_day($r->get('sdate'));
    $to = crashlog_day($r->get('edate'));
    if ($from === null || $to === null) {
        return reply_fail(1, '日期格式错误');
    }
    $where = ['account_id = ?', 'day BETWEEN ? AND ?'];
    $params = [(int)$account['id'], $from, $to];
    $type = $r->get('type', 'ALL');
    if ($type !== 'ALL' && $type !== '') {
        $kinds = ['Java' => '0', 'Native' => '1'];
        $where[] = 'type = ?';
        $params[] = $kinds[$type] ?? $type;
    }
    foreach ($filters as $key => $column) {
        $value = $r->get($key, 'ALL');
        if ($value !== 'ALL' && $value !== '') {
            $where[] = "$column = ?";
            $params[] = $value;
        }
    }
    return [implode(' AND ', $where), $params];
}

function crashlog_pagebar(int $page, int $size, int $total): array
{
    return ['p' => $page, 'totalpage' => (int)ceil($total / $size), 'total' => $total];
}

function crashlog_getcrashlist(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $filter = crashlog_where($r, $account, ['subChid' => 'subchid', 'versionCode' => 'versioncode', 'model' => 'model', 'name' => 'name']);
    if (!isset($filter[1]) || !is_array($filter[1])) {
        return $filter;
    }
    [$where, $params] = $filter;
    $size = (int)$r->get('pagesize', '30');
    if ($size < 1) {
        $size = 30;
    }
    $page = max(1, (int)$r->get('p', '1'));
    $total = (int)db_row("SELECT COUNT(*) AS n FROM crash_reports WHERE $where", $params)['n'];
    $rows = db_query(
        "SELECT id, subchid, versioncode, model, type, name, msg, times FROM crash_reports
          WHERE $where ORDER BY day DESC, at DESC, id DESC LIMIT ? OFFSET ?",
        array_merge($params, [$size, ($page - 1) * $size])
    );
    $list = array_map(fn(array $row) => [
        'id' => (string)$row['id'],
        'subChId' => (string)$row['subchid'],
        'VersionCode' => (string)$row['versioncode'],
        'model' => (string)$row['model'],
        'type' => (string)$row['type'],
        'name' => (string)$row['name'],
        'msg' => (string)$row['msg'],
        'times' => (string)$row['times'],
    ], $rows);
    return reply_ok(['list' => $list, 'pagebar' => crashlog_pagebar($page, $size, $total)]);
}

function crashlog_getgatherlist(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $filter = crashlog_where($r, $account, ['name' => 'name']);
    if (!isset($filter[1]) || !is_array($filter[1])) {
        return $filter;
    }
    [$where, $params] = $filter;
    $size = CRASHLOG_GATHER_PAGE_SIZE;
    $page = max(1, (int)$r->get('p', '1'));
    $total = (int)db_row(
        "SELECT COUNT(*) AS n FROM (SELECT 1 FROM crash_reports WHERE $where GROUP BY type, name)",
        $params
    )['n'];
    // Each sum shows the message of its latest report.
    $rows = db_query(
        "SELECT g.id, g.type, g.name, g.sum_times, r.msg
           FROM (SELECT MAX(id) AS id, type, name, SUM(times) AS sum_times
                   FROM crash_reports WHERE $where GROUP BY type, name) g
           JOIN crash_reports r ON r.id = g.id
          ORDER BY g.sum_times DESC, g.name LIMIT ? OFFSET ?",
        array_merge($params, [$size, ($page - 1) * $size])
    );
    $list = array_map(fn(array $row) => [
        'id' => (string)$row['id'],
        'type' => (string)$row['type'],
        'name' => (string)$row['name'],
        'msg' => (string)$row['msg'],
        'sum_times' => (string)$row['sum_times'],
    ], $rows);
    return reply_ok(['list' => $list, 'pagebar' => crashlog_pagebar($page, $size, $total)]);
}

// Writes the report's log below files/crashlog/ (once) and answers its
// address as the request saw this stand-in.
function crashlog_crashdetail(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $id = $r->get('id');
    $row = preg_match('/^[0-9]{1,18}$/', $id)
        ? db_row('SELECT * FROM crash_reports WHERE id = ? AND account_id = ?', [(int)$id, (int)$account['id']])
        : null;
    if ($row === null) {
        return reply_fail(1, '日志不存在');
    }
    $relative = 'crashlog/' . $row['id'] . '.txt';
    $file = state_path('files/' . $relative);
    if (!is_file($file)) {
        @mkdir(dirname($file), 0700, true);
        file_put_contents($file, (string)$row['log']);
    }
    $host = $_SERVER['HTTP_HOST'] ?? '127.0.0.1';
    $prefix = str_starts_with($r->path, '/net/') ? '/net' : '';
    return reply_ok("http://$host$prefix/files/$relative");
}

return [
    'getcrashlist' => 'crashlog_getcrashlist',
    'getgatherlist' => 'crashlog_getgatherlist',
    'crashdetail' => 'crashlog_crashdetail',
];
