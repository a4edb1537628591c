<?php
// mvota.php: the account's update directories. "dirsetting" answers them
// (a request with only "chid") or stores them (with "adir" and "skipdir");
// "check_dirs" tells whether lists cover what the account's small package
// needs; "get_dir_patchv3" whether the account has directories set or uses
// the common-version (PATCH_V3) mode. Table: schema/dirs.php.
//
// A list's entries are split on ";" and trimmed; an entry covers itself and
// everything below it (assets/bin covers assets/bin/video).

declare(strict_types=1);

require_once __DIR__ . '/../../lib/lists.php';
require_once __DIR__ . '/../../lib/zip.php';

function dirs_reply(string $code, string $msg, $data = ''): array
{
    return ['code' => $code, 'msg' => $msg, 'data' => $data];
}

// The entries of a ";"-separated list (line breaks count as separators).
function dirs_entries(string $list): array
{
    $entries = [];
    foreach (preg_split('/[;\r\n]/', $list) as $part) {
        $entry = trim($part);
        if ($entry !== '') {
            $entries[] = $entry;
        }
    }
    return $entries;
}

// $path is $dir or lies below it.
function dirs_within(string $path, string $dir): bool
{
    $dir = rtrim($dir, '/');
    $path = rtrim($path, '/');
    return $path === $dir || str_starts_with($path, $dir . '/');
}

function dirs_of(array $account): array
{
    $row = db_row('SELECT adir, skipdir, settable FROM update_dirs WHERE account_id = ?', [(int)$account['id']]);
    return $row ?? ['adir' => '', 'skipdir' => '', 'settable' => 1];
}

// The request's account when "chid" is its main channel id, or the refusal.
function dirs_account(Request $r)
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    if ($r->get('chid') !== (string)$account['id']) {
        return dirs_reply('2', '渠道不存在');
    }
    return $account;
}

// The directories that a small package's split-out resources live in: the
// folders of the entries of the resources archive of the account's
// small-package job whose result has the package's MD5. Empty for any other
// package.
function dirs_small_package(array $account, string $md5): array
{
    if ($md5 === '') {
        return [];
    }
    $job = db_row(
        "SELECT resources FROM jobs WHERE account_id = ? AND script = 'sdktrial.php' AND result_md5 = ?
           AND resources != '' ORDER BY id DESC LIMIT 1",
        [(int)$account['id'], strtolower($md5)]
    );
    if ($job === null) {
        return [];
    }
    $entries = zip_entries(state_path((string)$job['resources']));
    $dirs = [];
    foreach ($entries ?? [] as $entry) {
        $name = (string)$entry['name'];
        if (str_ends_with($name, '/')) {
            continue;
        }
        $dir = dirname($name);
        if ($dir !== '.' && $dir !== '') {
            $dirs[$dir] = true;
        }
    }
    $dirs = array_keys($dirs);
    sort($dirs);
    return $dirs;
}

// What the lists lack for the required directories: [required folders the
// update list does not cover, required folders the exclusion list excludes
// (in part or whole)].
function dirs_missing(array $required, string $adir, string $skipdir): array
{
    $updates = dirs_entries($adir);
    $skips = dirs_entries($skipdir);
    $uncovered = [];
    $excluded = [];
    foreach ($required as $dir) {
        $covered = false;
        foreach ($updates as $entry) {
            $covered = $covered || dirs_within($dir, $entry);
        }
        if (!$covered) {
            $uncovered[] = $dir;
        }
        foreach ($skips as $entry) {
            if (dirs_within($dir, $entry) || dirs_within($entry, $dir)) {
                $excluded[] = $dir;
                break;
            }
        }
    }
    return [$uncovered, $excluded];
}

// The MD5 of the package that uploadfile.php took for the account and keeps
// at $path (below the state folder, as "addchannel" names it), or ''.
function dirs_upload_md5(array $account, string $path): string
{
    if ($path === '') {
        return '';
    }
    $row = db_row('SELECT md5 FROM uploads WHERE path = ? AND account_id = ?', [$path, (int)$account['id']]);
    return $row ? (string)$row['md5'] : '';
}

function mvota_dirsetting(Request $r): array
{
    $account = dirs_account($r);
    if (!isset($account['id'])) {
        return $account;
    }
    $current = dirs_of($account);
    if ($r->map === null || !array_key_exists('adir', $r->map)) {
        return dirs_reply('0', 'success', [
            'adir' => (string)$current['adir'],
            'settable' => (int)$current['settable'],
            'skipdir' => (string)$current['skipdir'],
        ]);
    }
    $adir = $r->get('adir');
    $skipdir = $r->get('skipdir');
    if (dirs_entries($adir) === []) {
        return dirs_reply('1', '更新目录不能为空');
    }
    if ((int)$current['settable'] === 0 && dirs_entries($adir) !== dirs_entries((string)$current['adir'])) {
        return dirs_reply('3', '更新目录已设置，无法修改');
    }
    // Stored as sent: what the console sends is what the next load answers.
    db_query(
        'INSERT INTO update_dirs (account_id, adir, skipdir) VALUES (?, ?, ?)
         ON CONFLICT (account_id) DO UPDATE SET adir = excluded.adir, skipdir = excluded.skipdir',
        [(int)$account['id'], $adir, $skipdir]
    );
    return dirs_reply('0', '修改成功');
}

// "780" when the update list is empty or, with "is_small" "1", misses what
// the package at "apk_path" (as "addchannel" answered it) split out as a
// small package.
function mvota_check_dirs(Request $r): array
{
    $account = dirs_account($r);
    if (!isset($account['id'])) {
        return $account;
    }
    $adir = $r->get('adir');
    if (dirs_entries($adir) === []) {
        return dirs_reply('780', '请设置更新目录');
    }
    $required = $r->get('is_small') === '1'
        ? dirs_small_package($account, dirs_upload_md5($account, $r->get('apk_path')))
        : [];
    [$uncovered, $excluded] = dirs_missing($required, $adir, $r->get('skipdir'));
    if ($uncovered !== [] || $excluded !== []) {
        return dirs_reply('780', '更新目录不符合小包的要求', ['origfiles' => [$uncovered, $excluded]]);
    }
    return dirs_reply('0', 'success');
}

function mvota_get_dir_patchv3(Request $r): array
{
    $account = dirs_account($r);
    if (!isset($account['id'])) {
        return $account;
    }
    $patchV3 = db_row("SELECT 1 AS x FROM channels WHERE account_id = ? AND cpmeta = 'PATCH_V3' LIMIT 1",
        [(int)$account['id']]);
    return dirs_reply('0', 'success', [
        'is_dir' => dirs_entries((string)dirs_of($account)['adir']) !== [],
        'is_patch_v3' => $patchV3 !== null,
    ]);
}

return [
    'dirsetting' => 'mvota_dirsetting',
    'check_dirs' => 'mvota_check_dirs',
    'get_dir_patchv3' => 'mvota_get_dir_patchv3',
];
