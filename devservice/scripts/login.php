<?php
// login.php: sign-in ("login", plain form).
// An action is one function that takes the Request and returns its reply
// (reply_ok / reply_fail, lib/front.php); list it in the table below.

declare(strict_types=1);

// The base of the requested script set ("/net" for the alternate set), so
// that the addresses handed out point back at this stand-in.
function login_base_url(Request $r): string
{
    $host = $_SERVER['HTTP_HOST'] ?? '127.0.0.1';
    return 'http://' . $host . (str_starts_with($r->path, '/net/') ? '/net' : '');
}

// "acc", "pwd" (MD5 of the password), "ver", "plat". The reply's data holds
// the account's values; a test account's "profile" (JSON) adds members or
// replaces them, so tests can send any shape.
function login_login(Request $r): array
{
    if ($r->form !== 'plain') {
        return reply_fail(1, '登录请求格式错误');
    }
    $name = $r->get('acc');
    $pwd = strtolower($r->get('pwd'));
    if ($name === '' || $pwd === '') {
        return reply_fail(1, '账号或密码不能为空');
    }
    $account = account_by_name($name);
    if ($account === null || !hash_equals((string)$account['pwd_md5'], $pwd)) {
        return reply_fail(1, '账号或密码错误');
    }
    $id = (int)$account['id'];
    $base = login_base_url($r);
    $data = [
        'id' => $id,
        'nm' => (string)$account['nm'],
        'ip' => $_SERVER['REMOTE_ADDR'] ?? '127.0.0.1',
        'date' => date('Y-m-d H:i:s'),
        'public_key' => account_public_key($id),
        'mhot' => (string)$account['mhot'],
        'subpack' => (string)$account['subpack'],
        'compress' => (string)$account['compress'],
        'fasten' => (string)$account['fasten'],
        'plat' => (string)$account['plat'],
        'settable_mobile' => (int)$account['settable_mobile'],
        'is_merge' => (int)$account['is_merge'],
        'is_dirs' => (int)$account['is_dirs'],
        'lvl' => (int)$account['lvl'],
        'sg' => $base . '/guide/sdk.html',
        'ag' => $base . '/guide/admin.html',
        'pg' => $base . '/guide/pc.html',
        'sd' => $base . '/files/sdk/',
        're' => (int)$account['role'],
        'rw' => (int)$account['rights'],
    ];
    $profile = json_decode((string)$account['profile'], true);
    if (is_array($profile)) {
        foreach ($profile as $key => $value) {
            if ($value === null) {
                unset($data[$key]);
            } else {
                $data[$key] = $value;
            }
        }
    }
    return reply_ok($data);
}

serve([
    'login' => 'login_login',
]);
