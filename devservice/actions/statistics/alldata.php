<?php
// statistics.php "all_data": the account's client channels with their users
// ("func" 0, paged by "pagecode"/"pagesize"; "total" the channel count as a
// text of digits) and the versions of one channel ("func" 1 with "cpmeta";
// the page count as the number "pagebar"."totalpage"). Every row field is a
// text, as the statistics pages read them.

declare(strict_types=1);

function statistics_page_of(Request $r, int $defaultSize): array
{
    $size = (int)$r->get('pagesize', (string)$defaultSize);
    if ($size < 1) {
        $size = $defaultSize;
    }
    return [max(1, (int)$r->get('pagecode', '1')), $size];
}

function statistics_all_data(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $id = (int)$account['id'];
    $func = $r->get('func');
    if ($func === '0') {
        [$page, $size] = statistics_page_of($r, 20);
        $total = (int)db_row('SELECT COUNT(*) AS n FROM stat_channels WHERE account_id = ?', [$id])['n'];
        $rows = db_query(
            'SELECT c.cpmeta, c.lusercnt, COALESCE(SUM(v.usercnt), 0) AS usercnt
               FROM stat_channels c
               LEFT JOIN stat_versions v ON v.account_id = c.account_id AND v.cpmeta = c.cpmeta
              WHERE c.account_id = ?
              GROUP BY c.cpmeta, c.lusercnt
              ORDER BY c.cpmeta
              LIMIT ? OFFSET ?',
            [$id, $size, ($page - 1) * $size]
        );
        $list = array_map(fn(array $row) => [
            'cpmeta' => (string)$row['cpmeta'],
            'lusercnt' => (string)$row['lusercnt'],
            'usercnt' => (string)$row['usercnt'],
        ], $rows);
        return reply_ok(['list' => $list, 'pagecode' => $page, 'total' => (string)$total]);
    }
    if ($func === '1') {
        $cpmeta = $r->get('cpmeta');
        if ($cpmeta === '') {
            return reply_fail(1, '缺少渠道');
        }
        [$page, $size] = statistics_page_of($r, 10);
        $total = (int)db_row(
            'SELECT COUNT(*) AS n FROM stat_versions WHERE account_id = ? AND cpmeta = ?',
            [$id, $cpmeta]
        )['n'];
        $rows = db_query(
            'SELECT apkmd5, cpmeta, vercode, pkgname, firstdate, firsttime, usercnt FROM stat_versions
              WHERE account_id = ? AND cpmeta = ?
              ORDER BY firstdate DESC, firsttime DESC, id DESC
              LIMIT ? OFFSET ?',
            [$id, $cpmeta, $size, ($page - 1) * $size]
        );
        $list = array_map(fn(array $row) => array_map('strval', $row), $rows);
        return reply_ok([
            'list' => $list,
            'pagebar' => ['pagecode' => $page, 'totalpage' => (int)ceil($total / $size), 'total' => $total],
        ]);
    }
    return reply_fail(1, '未知的统计类型');
}

return [
    'all_data' => 'statistics_all_data',
];
