<?php
// mvbasic.php test users: the devices (an IP address, or an IMEI/MEID) that
// may take a version before it goes online. "addtester" adds one,
// "testerlist" pages them, "deltester" removes those named in "members"
// ("+"-separated), "distester" turns one's test switch over (the request
// does not say which way: the service flips what it holds).

declare(strict_types=1);

require_once __DIR__ . '/../../lib/lists.php';

function mvbasic_addtester(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $type = $r->get('type');
    $ip = trim($r->get('ip'));
    $meid = trim($r->get('meid'));
    if ($type === '2') {
        if (filter_var($ip, FILTER_VALIDATE_IP, FILTER_FLAG_IPV4) === false) {
            return reply_fail(1, 'IP地址格式不正确');
        }
        $meid = '';
    } elseif ($type === '1') {
        if ($meid === '') {
            return reply_fail(1, '请填写设备ID');
        }
        $ip = '';
    } else {
        return reply_fail(1, '未知的测试用户类型');
    }
    $taken = db_row(
        'SELECT id FROM testers WHERE account_id = ? AND type = ? AND ip = ? AND meid = ?',
        [(int)$account['id'], $type, $ip, $meid]
    );
    if ($taken !== null) {
        return reply_fail(2, '该测试用户已存在');
    }
    db_query(
        'INSERT INTO testers (account_id, chid, type, ip, meid, addtime, remarks) VALUES (?, ?, ?, ?, ?, ?, ?)',
        [(int)$account['id'], (int)$r->get('chid'), $type, $ip, $meid, date('Y-m-d H:i:s'), trim($r->get('remarks'))]
    );
    return reply_ok();
}

// {"list": [{"imei", "ip", "remarks", "status", ...}], "pagebar": {"pagecode"
// (text), "totalpage" (number, 0 without test users), "total"}}, newest first.
function mvbasic_testerlist(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $size = (int)$r->get('pagesize', '17');
    if ($size < 1) {
        $size = 17;
    }
    $page = max(1, (int)$r->get('pagecode', '1'));
    $rows = db_query(
        'SELECT id, type, ip, meid, remarks, status, addtime FROM testers WHERE account_id = ? ORDER BY id DESC',
        [(int)$account['id']]
    );
    $list = [];
    foreach (array_slice($rows, ($page - 1) * $size, $size) as $row) {
        $list[] = [
            'id' => (string)$row['id'],
            'type' => (string)$row['type'],
            'imei' => (string)$row['meid'],
            'ip' => (string)$row['ip'],
            'remarks' => (string)$row['remarks'],
            'status' => (string)$row['status'],
            'addtime' => (string)$row['addtime'],
        ];
    }
    return reply_ok([
        'list' => $list,
        'pagebar' => [
            'pagecode' => (string)$page,
            'totalpage' => (int)ceil(count($rows) / $size),
            'total' => count($rows),
        ],
    ]);
}

// The account's test user named by `member`: its device id, else its IP address.
function mvbasic_tester_named(int $accountId, string $member): ?array
{
    return db_row(
        "SELECT id, status FROM testers WHERE account_id = ? AND ((meid <> '' AND meid = ?) OR (meid = '' AND ip = ?))",
        [$accountId, $member, $member]
    );
}

function mvbasic_deltester(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $members = array_values(array_filter(array_map('trim', explode('+', $r->get('members'))), 'strlen'));
    if ($members === []) {
        return reply_fail(1, '请选择要删除的测试用户');
    }
    $ids = [];
    foreach ($members as $member) {
        $tester = mvbasic_tester_named((int)$account['id'], $member);
        if ($tester === null) {
            return reply_fail(3, "测试用户不存在: $member");
        }
        $ids[] = (int)$tester['id'];
    }
    foreach ($ids as $id) {
        db_query('DELETE FROM testers WHERE id = ?', [$id]);
    }
    return reply_ok();
}

function mvbasic_distester(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $type = $r->get('type');
    if ($type === '2') {
        $tester = db_row(
            "SELECT id, status FROM testers WHERE account_id = ? AND meid = '' AND ip = ?",
            [(int)$account['id'], trim($r->get('ip'))]
        );
    } elseif ($type === '1') {
        $meid = trim($r->get('meid'));
        $tester = $meid === '' ? null : db_row(
            'SELECT id, status FROM testers WHERE account_id = ? AND meid = ?',
            [(int)$account['id'], $meid]
        );
    } else {
        return reply_fail(1, '未知的测试用户类型');
    }
    if ($tester === null) {
        return reply_fail(3, '测试用户不存在');
    }
    db_query('UPDATE testers SET status = ? WHERE id = ?', [$tester['status'] === '0' ? '1' : '0', (int)$tester['id']]);
    return reply_ok();
}

return [
    'addtester' => 'mvbasic_addtester',
    'testerlist' => 'mvbasic_testerlist',
    'deltester' => 'mvbasic_deltester',
    'distester' => 'mvbasic_distester',
];
