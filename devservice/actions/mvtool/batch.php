<?php
// mvtool.php: the batch update page's queue. "batchmeta" announces a package
// (by its ClientChId, MD5 and package name) and says how the service wants
// it: code "0" as one multipart post to uploadfile.php, code "10" in
// resumable pieces. "batchUpload" registers the uploaded file for the
// announced package and releases it as the newest main version of the
// channel whose "cpmeta" is the ClientChId. Table: schema/batch.php.
//
// The road is decided by the package's channel: a channel that updates by
// whole APKs (diff mode "verzippatch" "0") takes the package in one post,
// the others want it in pieces. Codes are texts, as the page reads them.

declare(strict_types=1);

require_once __DIR__ . '/../../lib/lists.php';

// Permissions the service points out when a package asks for them.
const BATCH_SENSITIVE_PERMISSIONS = [
    'android.permission.CAMERA', 'android.permission.RECORD_AUDIO', 'android.permission.READ_CONTACTS',
    'android.permission.ACCESS_FINE_LOCATION', 'android.permission.READ_PHONE_STATE', 'android.permission.SEND_SMS',
    'android.permission.READ_SMS', 'android.permission.CALL_PHONE',
];

function batch_reply(string $code, string $msg, $data = ''): array
{
    return ['code' => $code, 'msg' => $msg, 'data' => $data];
}

// The names of aapt's "uses-permission: name='...'" lines of $perm.
function batch_permissions(string $perm): array
{
    preg_match_all("/uses-permission(?:-sdk-23)?: name='([^']+)'/", $perm, $m);
    return array_values(array_unique($m[1]));
}

function mvtool_batchmeta(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $clientchid = $r->get('clientchid');
    $md5 = strtolower($r->get('md5'));
    $pkgname = $r->get('pkgname');
    if ($clientchid === '' || !preg_match('/^[0-9a-f]{32}$/', $md5)) {
        return batch_reply('1', '批量更新参数错误：缺少 ClientChId 或 MD5');
    }
    $channel = db_row('SELECT * FROM channels WHERE account_id = ? AND cpmeta = ?', [(int)$account['id'], $clientchid]);
    if ($channel === null) {
        return batch_reply('3', "ClientChId {$clientchid} 没有对应的渠道，请先新增渠道");
    }
    if ($pkgname !== '' && (string)$channel['pkgname'] !== '' && $pkgname !== (string)$channel['pkgname']) {
        return batch_reply('4', "包名 {$pkgname} 与渠道 {$channel['name']} 的包名 {$channel['pkgname']} 不一致");
    }
    $road = (string)$channel['verzippatch'] === '0' ? '0' : '10';
    db_query('DELETE FROM batch_releases WHERE account_id = ? AND md5 = ? AND state = ?',
        [(int)$account['id'], $md5, 'pending']);
    db_query('INSERT INTO batch_releases (account_id, subchid, clientchid, md5, pkgname, title, perm, road, created)
              VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)',
        [(int)$account['id'], (int)$channel['chid'], $clientchid, $md5, $pkgname, $r->get('title'), $r->get('perm'),
         $road, date('Y-m-d H:i:s')]);
    $id = (int)db()->lastInsertId();
    if ($road === '10') {
        return batch_reply('10', '请分片上传');
    }
    $sensitive = array_values(array_intersect(batch_permissions($r->get('perm')), BATCH_SENSITIVE_PERMISSIONS));
    $next = (int)(db_row('SELECT MAX(gamever) AS g FROM main_versions WHERE subchid = ?', [(int)$channel['chid']])['g'] ?? 0) + 1;
    return batch_reply('0', 'success', json_text([
        'id' => $id,
        'ver' => $next,
        'pkg' => $pkgname,
        'pmsg' => $sensitive === [] ? '' : '此包申请了敏感权限：' . implode('、', $sensitive),
        'meta' => $clientchid,
    ]));
}

// versionCode and versionName of a stored APK through aapt, when it is there.
function batch_badging(string $path): array
{
    $aapt = trim((string)@shell_exec('command -v aapt'));
    if ($aapt === '' || !is_file($path)) {
        return [0, ''];
    }
    $out = (string)@shell_exec(escapeshellarg($aapt) . ' dump badging ' . escapeshellarg($path) . ' 2>/dev/null');
    if (!preg_match("/versionCode='([0-9]+)'.*?versionName='([^']*)'/", $out, $m)) {
        return [0, ''];
    }
    return [(int)$m[1], $m[2]];
}

function mvtool_batchUpload(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $fid = $r->get('fid');
    $md5 = strtolower($r->get('md5sum'));
    if (!preg_match('/^[0-9]{1,18}$/', $fid) || !preg_match('/^[0-9a-f]{32}$/', $md5)) {
        return batch_reply('1', '批量更新登记参数错误');
    }
    $upload = db_row('SELECT * FROM uploads WHERE fileid = ? AND account_id = ?', [(int)$fid, (int)$account['id']]);
    if ($upload === null) {
        return batch_reply('5', "文件 {$fid} 不存在");
    }
    if (strtolower((string)$upload['md5']) !== $md5) {
        return batch_reply('5', "文件 {$fid} 的 MD5 与登记的不一致");
    }
    $release = db_row('SELECT * FROM batch_releases WHERE account_id = ? AND md5 = ? AND state = ? ORDER BY id DESC LIMIT 1',
        [(int)$account['id'], $md5, 'pending']);
    if ($release === null) {
        return batch_reply('6', '没有等待发布的批量更新，请重新排队');
    }
    $subchid = (int)$release['subchid'];
    $next = (int)(db_row('SELECT MAX(gamever) AS g FROM main_versions WHERE subchid = ?', [$subchid])['g'] ?? 0) + 1;
    [$vercode, $vername] = batch_badging(state_path((string)$upload['path']));
    $permissions = implode('|', batch_permissions((string)$release['perm']));
    db_query('INSERT INTO main_versions (account_id, subchid, gamever, gamevername, vercode, dmd5, size, publishflag,
                modifydate, verdesc, newperm, file, apkfileid)
              VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)',
        [(int)$account['id'], $subchid, $next, $vername, $vercode, $md5, (int)$upload['size'], '0',
         date('Y-m-d H:i:s'), $release['title'] === '' ? '批量更新' : '批量更新：' . $release['title'], $permissions,
         (string)$upload['path'], (string)$upload['fileid']]);
    db_query('UPDATE batch_releases SET state = ?, fileid = ?, gamever = ? WHERE id = ?',
        ['released', (string)$upload['fileid'], $next, (int)$release['id']]);
    return batch_reply('0', '热更完成', ['subchid' => (string)$subchid, 'gamever' => (string)$next]);
}

return [
    'batchmeta' => 'mvtool_batchmeta',
    'batchUpload' => 'mvtool_batchUpload',
];
