<?php
// mvota.php "addchannel": a new channel of the account from its first APK
// (and OBB), uploaded through uploadfile.php. The channel and its first main
// version go into the channel list's tables (schema/channels.php), so that
// "channellist" shows it at once.
//
// In this order: the name, the uploads and the package are checked (codes
// "1" to "5"); an account that sets update directories ("is_dirs") must have
// them ("680"); a small package (the result of one of the account's
// small-package jobs) needs what it split out inside the update list and not
// excluded ("780", with "origfiles"); a package name that another channel
// of the account already has wants "checked" "1" ("980").

declare(strict_types=1);

require_once __DIR__ . '/../../lib/lists.php';
require_once __DIR__ . '/../../lib/jobs.php';

function addchannel_reply(string $code, string $msg, $data = ''): array
{
    return ['code' => $code, 'msg' => $msg, 'data' => $data];
}

// The account's upload $fileid of part $part, or null.
function addchannel_upload(array $account, string $fileid, string $part): ?array
{
    if (!preg_match('/^[0-9]{1,18}$/', $fileid)) {
        return null;
    }
    $row = db_row('SELECT * FROM uploads WHERE fileid = ? AND account_id = ?', [(int)$fileid, (int)$account['id']]);
    return $row !== null && (string)$row['part'] === $part ? $row : null;
}

// The meta-data of an APK's manifest (name => value text), by Debian's aapt.
function addchannel_apk_meta(string $path): array
{
    $aapt = is_executable('/usr/bin/aapt') ? '/usr/bin/aapt' : null;
    if ($aapt === null || !is_file($path)) {
        return [];
    }
    $process = proc_open([$aapt, 'dump', 'xmltree', $path, 'AndroidManifest.xml'],
        [1 => ['pipe', 'w'], 2 => ['pipe', 'w']], $pipes);
    if (!is_resource($process)) {
        return [];
    }
    $out = (string)stream_get_contents($pipes[1]);
    stream_get_contents($pipes[2]);
    fclose($pipes[1]);
    fclose($pipes[2]);
    proc_close($process);
    $meta = [];
    $name = null;
    foreach (explode("\n", $out) as $line) {
        if (preg_match('/^\s*E: /', $line)) {
            $name = null;
        } elseif (preg_match('/A: android:name\([^)]*\)="([^"]*)"/', $line, $m)) {
            $name = $m[1];
        } elseif ($name !== null && preg_match('/A: android:value\([^)]*\)="([^"]*)"/', $line, $m)) {
            $meta[$name] = $m[1];
        } elseif ($name !== null && preg_match('/A: android:value\([^)]*\)=\(type 0x1[01]\)0x([0-9a-f]+)/', $line, $m)) {
            $meta[$name] = (string)hexdec($m[1]);
        }
    }
    return $meta;
}

function addchannel_next_subchid(): int
{
    $max = (int)(db_row('SELECT MAX(chid) AS m FROM channels')['m'] ?? 0);
    return max($max + 1, 120001);
}

function mvota_addchannel(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $accountId = (int)$account['id'];
    if ($r->get('chid') !== (string)$accountId) {
        return addchannel_reply('2', '渠道不存在');
    }
    $name = trim($r->get('chname'));
    if ($name === '') {
        return addchannel_reply('1', '渠道名称不能为空');
    }
    $apk = addchannel_upload($account, $r->get('apkfileid'), '3');
    if ($apk === null) {
        return addchannel_reply('2', 'apk文件不存在，请重新上传apk文件');
    }
    $obbId = $r->get('obbfileid');
    if ($obbId !== '' && addchannel_upload($account, $obbId, '9') === null) {
        return addchannel_reply('2', 'obb文件不存在，请重新上传obb文件');
    }
    $path = state_path((string)$apk['path']);
    $info = job_apk_info($path);
    $meta = addchannel_apk_meta($path);
    $cpmeta = (string)($meta['ClientChId'] ?? '');
    if ($info['pkgname'] === '' || $cpmeta === '') {
        return addchannel_reply('3', '安装包无法解析，请检查ClientChId和包名');
    }
    if (db_row('SELECT 1 AS x FROM channels WHERE account_id = ? AND name = ?', [$accountId, $name]) !== null) {
        return addchannel_reply('4', "渠道名称 $name 已存在");
    }
    $owner = db_row('SELECT name FROM channels WHERE account_id = ? AND cpmeta = ?', [$accountId, $cpmeta]);
    if ($owner !== null) {
        return addchannel_reply('5', "ClientChId $cpmeta 已被渠道 {$owner['name']} 使用");
    }

    $dirs = dirs_of($account);
    if ((int)($account['is_dirs'] ?? 0) === 1 && dirs_entries((string)$dirs['adir']) === []) {
        return addchannel_reply('680', '请先设置更新目录');
    }
    $required = dirs_small_package($account, (string)$apk['md5']);
    if ($required !== []) {
        [$uncovered, $excluded] = dirs_missing($required, (string)$dirs['adir'], (string)$dirs['skipdir']);
        if ($uncovered !== [] || $excluded !== []) {
            return addchannel_reply('780', '小包被分出去的资源必须包含在更新目录范围内', [
                'dirs' => (string)$dirs['adir'],
                'skipdirs' => (string)$dirs['skipdir'],
                'apk_path' => (string)$apk['path'],
                'is_small' => '1',
                'origfiles' => [$uncovered, $excluded],
            ]);
        }
    }
    $sibling = db_row('SELECT name FROM channels WHERE account_id = ? AND pkgname = ? ORDER BY chid LIMIT 1',
        [$accountId, $info['pkgname']]);
    if ($sibling !== null && $r->get('checked') !== '1') {
        return addchannel_reply('980', "渠道 {$sibling['name']} 已使用包名 {$info['pkgname']}，确定新增渠道 $name 吗？");
    }

    $subchid = addchannel_next_subchid();
    db_query('INSERT INTO channels (chid, account_id, name, cpmeta, pkgname) VALUES (?, ?, ?, ?, ?)',
        [$subchid, $accountId, $name, $cpmeta, $info['pkgname']]);
    channels_add_main_version($account, $subchid, [
        'apkfileid' => (string)$apk['fileid'],
        'obbfileid' => $obbId,
        'gamevername' => $info['vername'],
        'vercode' => (int)$info['vercode'],
        'publishflag' => '1',
        'verdesc' => $r->get('verdesc'),
        'patchsize' => sprintf('%.1fMB', ((int)$apk['size']) / 1048576),
    ]);
    return addchannel_reply('0', '新增渠道成功', ['subchid' => (string)$subchid]);
}

return [
    'addchannel' => 'mvota_addchannel',
];
