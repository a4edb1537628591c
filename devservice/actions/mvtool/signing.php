<?php
// mvtool.php: the account's signing credentials ("getSign") and keystore file
// ("downloadSignFile"), as the re-sign worker and the admin home page fetch them.

declare(strict_types=1);

require_once __DIR__ . '/../../lib/lists.php';
require_once __DIR__ . '/../../lib/keystore.php';

// {"keystorefile", "keyalias", "keypwd", "aliaspwd"}; code 5 (a number, as
// the service sends it) when the account has no keystore.
function mvtool_getsign(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $keystore = keystore_of((int)$account['id']);
    if ($keystore === null) {
        return reply_fail(5, '未配置签名文件');
    }
    return reply_ok([
        'keystorefile' => $keystore['keystorefile'],
        'keyalias' => $keystore['keyalias'],
        'keypwd' => $keystore['keypwd'],
        'aliaspwd' => $keystore['aliaspwd'],
    ]);
}

// The raw bytes of the account's own keystore named by "keystorefile"; a JSON
// refusal for any other name or an account without one.
function mvtool_downloadsignfile(Request $r)
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $keystore = keystore_of((int)$account['id']);
    if ($keystore === null || $r->get('keystorefile') === '' || $r->get('keystorefile') !== $keystore['keystorefile']) {
        return reply_fail(6, '签名文件不存在');
    }
    $bytes = @file_get_contents(state_path($keystore['path']));
    if (!is_string($bytes) || $bytes === '') {
        return reply_fail(7, '签名文件读取失败');
    }
    return $bytes;
}

return [
    'getSign' => 'mvtool_getsign',
    'downloadSignFile' => 'mvtool_downloadsignfile',
];
