<?php
// ioschannel.php: creating iOS channels and versions from uploaded IPAs,
// putting channels online or offline, and deleting channels and versions.
// Every reply carries "code", "msg" and "data".
//
// Deleting something added within the last three days asks first: "delChannel"
// answers 1030 until "chkchanneldel" is "1"; "delVer" answers 1010 until
// "chkrecent" is "1". "chklast" "1" deletes the whole channel with its last
// version, and nothing but "chklast" widens a version delete that way.

declare(strict_types=1);

require_once __DIR__ . '/../../lib/ios.php';

// The IPA part of uploadfile.php.
const IOSCHANNEL_IPA_PART = '13';

function ioschannel_version_of(array $ipa): array
{
    $info = $ipa['info'];
    return [
        'gamevername' => (string)($info['CFBundleShortVersionString'] ?? ''),
        'vercode' => (string)($info['MOVANE_VERCODE'] ?? ''),
        'pkgname' => (string)($info['CFBundleIdentifier'] ?? ''),
    ];
}

function ioschannel_insert_version(int $subchid, array $ipa, array $version, array $fields): int
{
    $upload = $ipa['upload'];
    $rtime = (string)($fields['rtime'] ?? '');
    db_query(
        'INSERT INTO ios_versions (subchid, gamevername, vercode, md5, size, publishflag, forceflag, appflag, minver,
             rtime, verdesc, fileid, path, modifydate) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)',
        [$subchid, $version['gamevername'], $version['vercode'], (string)$upload['md5'], (int)$upload['size'],
         $rtime === '' ? '1' : '0', (string)($fields['fuflag'] ?? '0'), (string)($fields['appflag'] ?? '0'),
         (string)($fields['minver'] ?? '0'), $rtime, (string)($fields['verdesc'] ?? ''), (int)$upload['fileid'],
         (string)$upload['path'], date('Y-m-d H:i:s')]
    );
    return (int)db()->lastInsertId();
}

function ioschannel_addchannel(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $name = trim($r->get('chname'));
    if ($name === '') {
        return reply_fail(2, '渠道名称不能为空');
    }
    if (db_row('SELECT subchid FROM ios_channels WHERE account_id = ? AND chname = ?', [(int)$account['id'], $name])) {
        return reply_fail(2, '渠道名称已存在');
    }
    $patchdir = $r->get('patchdir');
    if ($patchdir === '' || preg_match('/[\x{4e00}-\x{9fa5}]/u', $patchdir) === 1) {
        return reply_fail(2, '更新目录无效');
    }
    if (!in_array($r->get('network'), ['0', '1'], true)) {
        return reply_fail(2, '网络限制参数无效');
    }
    $ipa = ios_uploaded_ipa($account, $r->get('fid'), IOSCHANNEL_IPA_PART);
    if (isset($ipa['code'])) {
        return $ipa;
    }
    $version = ioschannel_version_of($ipa);
    $subchid = ios_next_subchid((int)$account['id']);
    $count = (int)(db_row('SELECT COUNT(*) AS n FROM ios_channels WHERE account_id = ?', [(int)$account['id']])['n'] ?? 0);
    db_query(
        'INSERT INTO ios_channels (subchid, account_id, cpmeta, chname, pkgname, patchdir, specialdir, network, settings)
         VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)',
        [$subchid, (int)$account['id'], 'ios' . (1001 + $count), $name, $version['pkgname'], $patchdir,
         $r->get('specialdir'), $r->get('network'), json_encode(['network' => $r->get('network')])]
    );
    ioschannel_insert_version($subchid, $ipa, $version, ['verdesc' => $r->get('verdesc')]);
    return reply_ok(['subchid' => (string)$subchid]);
}

// The channel's update directory and its versions, for the new-version dialog.
function ioschannel_getupinfo(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $channel = ios_channel($account, $r->get('subchid'));
    if ($channel === null) {
        return reply_fail(1, '渠道不存在');
    }
    $verlist = [];
    foreach (ios_versions((int)$channel['subchid']) as $version) {
        $verlist[] = ['gamever' => (string)$version['gamever'], 'gamevername' => (string)$version['gamevername'],
            'vercode' => (string)$version['vercode']];
    }
    return reply_ok(['patchdir' => (string)$channel['patchdir'], 'verlist' => $verlist]);
}

function ioschannel_updatechannel(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $channel = ios_channel($account, $r->get('subchid'));
    if ($channel === null) {
        return reply_fail(1, '渠道不存在');
    }
    foreach (['appflag', 'fuflag'] as $flag) {
        if (!in_array($r->get($flag), ['0', '1'], true)) {
            return reply_fail(2, "参数 $flag 无效");
        }
    }
    $rtime = $r->get('rtime');
    if ($rtime !== '' && strtotime($rtime) === false) {
        return reply_fail(2, '定时上线时间格式错误');
    }
    $minver = $r->get('minver');
    if ($minver !== '0' && db_row('SELECT gamever FROM ios_versions WHERE subchid = ? AND vercode = ?',
            [(int)$channel['subchid'], $minver]) === null) {
        return reply_fail(2, '允许升级的最低版本不存在');
    }
    $ipa = ios_uploaded_ipa($account, $r->get('fid'), IOSCHANNEL_IPA_PART);
    if (isset($ipa['code'])) {
        return $ipa;
    }
    $version = ioschannel_version_of($ipa);
    if ($channel['pkgname'] !== '' && $version['pkgname'] !== $channel['pkgname']) {
        return reply_fail(5, '包名与渠道不一致: ' . $version['pkgname']);
    }
    $latest = ios_latest_version((int)$channel['subchid']);
    if ($latest !== null && (int)$version['vercode'] <= (int)$latest['vercode']) {
        return reply_fail(6, '新版本的版本号必须大于当前版本(' . $latest['vercode'] . ')');
    }
    $gamever = ioschannel_insert_version((int)$channel['subchid'], $ipa, $version, [
        'rtime' => $rtime, 'fuflag' => $r->get('fuflag'), 'appflag' => $r->get('appflag'),
        'minver' => $minver, 'verdesc' => $r->get('verdesc'),
    ]);
    if ($channel['pkgname'] === '') {
        db_query('UPDATE ios_channels SET pkgname = ? WHERE subchid = ?', [$version['pkgname'], (int)$channel['subchid']]);
    }
    return reply_ok(['gamever' => (string)$gamever]);
}

// "pubflag" is the channel's new "overflag": "0" online, "1" offline.
function ioschannel_release(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $channel = ios_channel($account, $r->get('subchid'));
    if ($channel === null) {
        return reply_fail(1, '渠道不存在');
    }
    $flag = $r->get('pubflag');
    if (!in_array($flag, ['0', '1'], true)) {
        return reply_fail(2, '上下线参数无效');
    }
    db_query('UPDATE ios_channels SET overflag = ? WHERE subchid = ?', [$flag, (int)$channel['subchid']]);
    return reply_ok();
}

function ioschannel_delete_channel(int $subchid): void
{
    db_query('DELETE FROM ios_versions WHERE subchid = ?', [$subchid]);
    db_query('DELETE FROM ios_channels WHERE subchid = ?', [$subchid]);
}

function ioschannel_delchannel(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $channel = ios_channel($account, $r->get('subchid'));
    if ($channel === null) {
        return reply_fail(1, '渠道不存在');
    }
    if (ios_is_recent((string)$channel['created']) && $r->get('chkchanneldel') !== '1') {
        return reply_fail(1030, '该渠道为最近3天新增');
    }
    ioschannel_delete_channel((int)$channel['subchid']);
    return reply_ok();
}

function ioschannel_delver(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $channel = ios_channel($account, $r->get('subchid'));
    if ($channel === null) {
        return reply_fail(1, '渠道不存在');
    }
    $version = preg_match('/^[0-9]{1,18}$/', $r->get('delver')) === 1
        ? db_row('SELECT * FROM ios_versions WHERE gamever = ? AND subchid = ?', [(int)$r->get('delver'), (int)$channel['subchid']])
        : null;
    if ($version === null) {
        return reply_fail(1, '版本不存在');
    }
    $recent = ios_is_recent((string)$version['created']) || ios_is_recent((string)$channel['created']);
    if ($recent && $r->get('chkrecent') !== '1') {
        return reply_fail(1010, '该渠道/版本是最近3天新增');
    }
    $count = (int)(db_row('SELECT COUNT(*) AS n FROM ios_versions WHERE subchid = ?', [(int)$channel['subchid']])['n'] ?? 0);
    if ($r->get('chklast') === '1') {
        if ($count > 1) {
            return reply_fail(1011, '该版本不是渠道的最后一个版本,不能删除整个渠道');
        }
        ioschannel_delete_channel((int)$channel['subchid']);
        return reply_ok();
    }
    if ($count <= 1) {
        return reply_fail(1012, '该版本是渠道的最后一个版本,请确认删除整个渠道');
    }
    db_query('DELETE FROM ios_versions WHERE gamever = ?', [(int)$version['gamever']]);
    return reply_ok();
}

return [
    'addChannel' => 'ioschannel_addchannel',
    'getUpInfo' => 'ioschannel_getupinfo',
    'updateChannel' => 'ioschannel_updatechannel',
    'release' => 'ioschannel_release',
    'delChannel' => 'ioschannel_delchannel',
    'delVer' => 'ioschannel_delver',
];
