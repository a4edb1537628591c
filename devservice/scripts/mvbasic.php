<?php
// mvbasic.php: notification switches and test users (account information and
// signing settings: actions/mvbasic/).
// An action is one function that takes the Request and returns its reply
// (reply_ok / reply_fail, lib/front.php); list it in the table below.

declare(strict_types=1);

require_once __DIR__ . '/../lib/lists.php';

// The default notification switches of an account: bit 15 "nu", 16 "wnf",
// 18 "fn", 19 "wf". New accounts start with "nu" and "fn" on.
const MVBASIC_NOTIFY_BITS = ['nu' => 15, 'wnf' => 16, 'fn' => 18, 'wf' => 19];
const MVBASIC_DEFAULT_GAMEFLAG = (1 << 15) | (1 << 18);

// The service decides what a switch change means; the stand-in flips the bit.
function mvbasic_notifyctrl(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $option = $r->get('option');
    if (!array_key_exists($option, MVBASIC_NOTIFY_BITS)) {
        return reply_fail(1, '未知的通知开关');
    }
    $profile = account_profile($account);
    $flag = (int)($profile['gameflag'] ?? MVBASIC_DEFAULT_GAMEFLAG);
    $profile['gameflag'] = $flag ^ (1 << MVBASIC_NOTIFY_BITS[$option]);
    account_profile_save((int)$account['id'], $profile);
    return reply_ok();
}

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
        'INSERT INTO testers (account_id, chid, type, ip, meid, addtime) VALUES (?, ?, ?, ?, ?, ?)',
        [(int)$account['id'], (int)$r->get('chid'), $type, $ip, $meid, date('Y-m-d H:i:s')]
    );
    return reply_ok();
}

function mvbasic_testerlist(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $rows = db_query(
        'SELECT id, type, ip, meid, addtime FROM testers WHERE account_id = ? ORDER BY id DESC',
        [(int)$account['id']]
    );
    return list_reply($r, $rows, 17);
}

serve([
    'notifyctrl' => 'mvbasic_notifyctrl',
    'addtester' => 'mvbasic_addtester',
    'testerlist' => 'mvbasic_testerlist',
]);
