<?php
// mvbasic.php "appinfo": the signing settings form saves the keystore it
// uploaded (uploadfile.php, part "10") with its alias and passwords. The
// keystore must open with them; it then becomes the account's, which the
// next "getSign" and "downloadSignFile" hand out and "basicinfo" reports.

declare(strict_types=1);

require_once __DIR__ . '/../../lib/lists.php';
require_once __DIR__ . '/../../lib/keystore.php';

function mvbasic_appinfo(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $alias = $r->get('keyalias');
    $storePass = $r->get('keypwd');
    $keyPass = $r->get('aliaspwd');
    if ($alias === '' || $storePass === '' || $keyPass === '') {
        return reply_fail(1, '签名别名和密码不能为空');
    }
    $fileId = $r->get('keyfileid');
    $upload = preg_match('/^[0-9]{1,12}$/', $fileId) === 1
        ? db_row('SELECT fileid, part, path, account_id FROM uploads WHERE fileid = ?', [(int)$fileId])
        : null;
    if ($upload === null || (string)$upload['part'] !== '10' || (int)$upload['account_id'] !== (int)$account['id']) {
        return reply_fail(2, '签名文件不存在，请重新上传');
    }
    $bytes = @file_get_contents(state_path((string)$upload['path']));
    if (!is_string($bytes) || $bytes === '') {
        return reply_fail(2, '签名文件不存在，请重新上传');
    }
    $problem = keystore_check($bytes, $storePass, $alias, $keyPass);
    $messages = [
        'format' => [3, '签名文件格式不正确'],
        'storepass' => [4, '签名密码错误'],
        'alias' => [5, '签名别名不存在'],
        'keypass' => [6, '别名密码错误'],
    ];
    if ($problem !== null) {
        return reply_fail($messages[$problem][0], $messages[$problem][1]);
    }
    if ($r->get('keystorereset') === '1' || keystore_of((int)$account['id']) === null) {
        keystore_assign((int)$account['id'], $bytes, $alias, $storePass, $keyPass, (int)$upload['fileid'],
            $r->get('appname'));
    }
    return reply_ok();
}

return [
    'appinfo' => 'mvbasic_appinfo',
];
