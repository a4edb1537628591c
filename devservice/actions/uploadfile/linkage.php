<?php
// uploadfile.php: the linkage page asks, before it uploads a package, whether
// the service takes it: an envelope post with "chid", "checkMd5" (the
// package's MD5) and "part" (the first step's upload part: "1" small package,
// "2" hardening, "3" hot update), and no "status". Code 0 lets it go up; a test
// makes the service refuse with a fault on "uploadfile.php:checkMd5":
//
//     {"reply": {"code": "5", "msg": "该包正在联动中，请勿重复上传", "data": ""}}

declare(strict_types=1);

require_once __DIR__ . '/../../lib/lists.php';

function uploadfile_checkMd5(Request $r): array
{
    if (request_account($r) === null) {
        return reply_no_account();
    }
    if (!preg_match('/^[0-9a-fA-F]{32}$/', $r->get('checkMd5'))) {
        return reply_fail(1, '文件MD5不正确');
    }
    if (!in_array($r->get('part'), ['1', '2', '3'], true)) {
        return reply_fail(2, '联动功能不正确');
    }
    return reply_ok('', '可以上传');
}

return [
    'checkMd5' => 'uploadfile_checkMd5',
];
