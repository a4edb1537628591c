<?php
// statistics.php "bill_data": the account's new users between "sdate" and
// "edate" (both days included): "func" 1 the sum over the range (one row),
// "func" 2 one row per day in date order with the users up to that day,
// paged by "pagecode"/"pagesize" ("pagebar"."totalpage" a number). Row
// fields are texts.

declare(strict_types=1);

function statistics_day(string $text): ?string
{
    $day = DateTime::createFromFormat('!Y-m-d', $text);
    return ($day !== false && $day->format('Y-m-d') === $text) ? $text : null;
}

function statistics_bill_data(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $id = (int)$account['id'];
    $from = statistics_day($r->get('sdate'));
    $to = statistics_day($r->get('edate'));
    if ($from === null || $to === null) {
        return reply_fail(1, '日期格式错误');
    }
    if ($from > $to) {
        return reply_fail(1, '开始日期不能晚于结束日期');
    }
    $func = $r->get('func');
    if ($func === '1') {
        $sum = (int)db_row(
            'SELECT COALESCE(SUM(new_users), 0) AS n FROM stat_daily WHERE account_id = ? AND day BETWEEN ? AND ?',
            [$id, $from, $to]
        )['n'];
        return reply_ok(['list' => [['sdate' => "$from 至 $to", 'new_sum' => (string)$sum]]]);
    }
    if ($func === '2') {
        $size = (int)$r->get('pagesize', '30');
        if ($size < 1) {
            $size = 30;
        }
        $page = max(1, (int)$r->get('pagecode', '1'));
        $before = db_row('SELECT users_before FROM stat_accounts WHERE account_id = ?', [$id]);
        $base = $before === null ? 0 : (int)$before['users_before'];
        $days = db_query(
            'SELECT day, new_users,
                    SUM(new_users) OVER (ORDER BY day ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) AS running
               FROM stat_daily WHERE account_id = ? ORDER BY day',
            [$id]
        );
        $inRange = array_values(array_filter($days, fn(array $d) => $d['day'] >= $from && $d['day'] <= $to));
        $list = array_map(fn(array $d) => [
            'ddate' => (string)$d['day'],
            'dload_new' => (string)$d['new_users'],
            'dload_total' => (string)($base + (int)$d['running']),
        ], array_slice($inRange, ($page - 1) * $size, $size));
        $total = count($inRange);
        return reply_ok([
            'list' => $list,
            'pagebar' => ['pagecode' => $page, 'totalpage' => (int)ceil($total / $size), 'total' => $total],
        ]);
    }
    return reply_fail(1, '未知的统计类型');
}

return [
    'bill_data' => 'statistics_bill_data',
];
