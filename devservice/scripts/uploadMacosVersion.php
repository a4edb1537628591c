<?php
// uploadMacosVersion.php: the macOS version report ("upload_mac_os", plain form).
// An action is one function that takes the Request and returns its reply
// (reply_ok / reply_fail, lib/front.php); list it in the table below.

declare(strict_types=1);

// "chid" (the account id) and "macos" (the system's product version); the
// journal keeps what arrived.
function uploadmacos_upload_mac_os(Request $r): array
{
    if ($r->form !== 'plain') {
        return reply_fail(1, '请求格式错误');
    }
    if (account_for_chid($r->get('chid')) === null) {
        return reply_fail(1, '账号不存在');
    }
    if ($r->get('macos') === '') {
        return reply_fail(1, '缺少系统版本');
    }
    return reply_ok();
}

serve([
    'upload_mac_os' => 'uploadmacos_upload_mac_os',
]);
