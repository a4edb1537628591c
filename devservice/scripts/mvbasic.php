<?php
// mvbasic.php: notification switches (account information, signing settings
// and test users: actions/mvbasic/).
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

serve([
    'notifyctrl' => 'mvbasic_notifyctrl',
]);
