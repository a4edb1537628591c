<?php
// mvota.php: the Android channel list. The account's channels with their main
// versions (母包) and the sub versions (子包) of each main version, a page at a
// time; deleting a channel or a version, bringing a channel's version online
// or offline, setting or cancelling a revert, and the pick lists offered
// before a new version is uploaded ("nomadic"). Tables: schema/channels.php.
//
// The service's codes are texts here ("0", "180", "380", "480"); so are the
// list's numbers except "revertflag" (a number) and "pagecount".

declare(strict_types=1);

require_once __DIR__ . '/../../lib/lists.php';

const CHANNELS_PAGE_SIZE = 25;

function channels_reply(string $code, string $msg, $data = ''): array
{
    return ['code' => $code, 'msg' => $msg, 'data' => $data];
}

// The channel `subchid` of the account, or null.
function channels_channel(array $account, string $subchid): ?array
{
    if (!preg_match('/^[0-9]{1,18}$/', $subchid)) {
        return null;
    }
    return db_row('SELECT * FROM channels WHERE chid = ? AND account_id = ?', [(int)$subchid, (int)$account['id']]);
}

// The newest main version of a channel (its current version), or null.
function channels_current_version(int $subchid): ?array
{
    return db_row('SELECT * FROM main_versions WHERE subchid = ? ORDER BY gamever DESC LIMIT 1', [$subchid]);
}

function channels_main_version(int $subchid, string $gamever): ?array
{
    if (!preg_match('/^[0-9]{1,9}$/', $gamever)) {
        return null;
    }
    return db_row('SELECT * FROM main_versions WHERE subchid = ? AND gamever = ?', [$subchid, (int)$gamever]);
}

// The address under which this stand-in serves a file of its state folder
// ("files/..."), as the request saw the stand-in; empty for no file.
function channels_file_url(string $file, Request $r): string
{
    if ($file === '' || !str_starts_with($file, 'files/')) {
        return '';
    }
    $host = $_SERVER['HTTP_HOST'] ?? '127.0.0.1';
    $prefix = str_starts_with($r->path, '/net/') ? '/net' : '';
    $parts = array_map('rawurlencode', explode('/', $file));
    return "http://$host$prefix/" . implode('/', $parts);
}

// One page of rows with the paging the channel list reads: "total" and
// "pagebar"."totalpage" as texts; "pagecode" / "pagecount" as numbers for the
// other list pages.
function channels_page(Request $r, array $rows): array
{
    $size = (int)$r->get('pagesize', (string)CHANNELS_PAGE_SIZE);
    if ($size < 1) {
        $size = CHANNELS_PAGE_SIZE;
    }
    $page = max(1, (int)$r->get('pagecode', '1'));
    $total = count($rows);
    $pages = (int)ceil($total / $size);
    return channels_reply('0', 'success', [
        'total' => (string)$total,
        'list' => array_values(array_slice($rows, ($page - 1) * $size, $size)),
        'pagebar' => ['totalpage' => (string)$pages, 'pagecode' => (string)$page],
        'pagecode' => $page,
        'pagecount' => max(1, $pages),
    ]);
}

// Escapes a LIKE pattern's wildcards (ESCAPE '\').
function channels_like(string $text): string
{
    return '%' . strtr($text, ['\\' => '\\\\', '%' => '\\%', '_' => '\\_']) . '%';
}

// ---- Lists ----

// The account's channels: "chname" and "clientchid" filter (parts of the
// name, of the ClientChId), "order_field" (cpmeta, chname, packageName,
// vercode) with "order_type" (up, down) sorts; otherwise by subchid.
function mvota_channellist(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $where = 'c.account_id = ?';
    $params = [(int)$account['id']];
    if ($r->get('chname') !== '') {
        $where .= " AND c.name LIKE ? ESCAPE '\\'";
        $params[] = channels_like($r->get('chname'));
    }
    if ($r->get('clientchid') !== '') {
        $where .= " AND c.cpmeta LIKE ? ESCAPE '\\'";
        $params[] = channels_like($r->get('clientchid'));
    }
    $fields = ['cpmeta' => 'c.cpmeta', 'chname' => 'c.name', 'packageName' => 'c.pkgname', 'vercode' => 'v.vercode'];
    $order = 'c.chid';
    $field = $fields[$r->get('order_field')] ?? null;
    if ($field !== null) {
        $direction = $r->get('order_type') === 'down' ? 'DESC' : 'ASC';
        $order = "$field $direction, c.chid";
    }
    $rows = db_query(
        "SELECT c.*, v.gamever AS cur_gamever, v.gamevername AS cur_name, v.vercode AS cur_vercode,
                v.publishflag AS cur_publish
         FROM channels c
         LEFT JOIN main_versions v ON v.subchid = c.chid
              AND v.gamever = (SELECT MAX(gamever) FROM main_versions WHERE subchid = c.chid)
         WHERE $where ORDER BY $order",
        $params
    );
    $list = [];
    foreach ($rows as $row) {
        $hasVersion = $row['cur_gamever'] !== null;
        $list[] = [
            'subchid' => (string)$row['chid'],
            'cpmeta' => (string)$row['cpmeta'],
            'chname' => (string)$row['name'],
            'pkgname' => (string)$row['pkgname'],
            'gamevername' => $hasVersion ? (string)$row['cur_name'] : '',
            'vercode' => $hasVersion ? (string)$row['cur_vercode'] : '',
            'gamever' => $hasVersion ? (string)$row['cur_gamever'] : '',
            'compresslvl' => (string)$row['compresslvl'],
            'dloadcnt' => (string)$row['dloadcnt'],
            'dloadmax' => (string)$row['dloadmax'],
            'verzippatch' => (string)$row['verzippatch'],
            'gameminver' => (string)$row['gameminver'],
            'shellver' => (string)$row['shellver'],
            'chntfyflag' => (string)$row['chntfyflag'],
            'chntfytitle' => (string)$row['chntfytitle'],
            'chntfymsg' => (string)$row['chntfymsg'],
            'predload' => (string)$row['predload'],
            'publishtime' => (string)$row['publishtime'],
            'updarea' => (string)$row['updarea'],
            'imeiflag' => (string)$row['imeiflag'],
            'upbanben' => (string)$row['upbanben'],
            'revertflag' => (int)$row['revertflag'],
            // "1": the current version is offline, the action offered brings it online.
            'overflag' => $hasVersion && (string)$row['cur_publish'] === '1' ? '0' : '1',
        ];
    }
    return channels_page($r, $list);
}

// The main versions of channel "subchid", newest first.
function mvota_mainverlist(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $channel = channels_channel($account, $r->get('subchid'));
    if ($channel === null) {
        return channels_reply('2', '渠道不存在');
    }
    $list = [];
    foreach (db_query('SELECT * FROM main_versions WHERE subchid = ? ORDER BY gamever DESC', [(int)$channel['chid']]) as $row) {
        $list[] = [
            'subchid' => (string)$row['subchid'],
            'gamever' => (string)$row['gamever'],
            'gamevername' => (string)$row['gamevername'],
            'vercode' => (string)$row['vercode'],
            'dmd5' => (string)$row['dmd5'],
            'forceflag' => (string)$row['forceflag'],
            'publishflag' => (string)$row['publishflag'],
            'shellflag' => (string)$row['shellflag'],
            'modifydate' => (string)$row['modifydate'],
            'verzippatch' => (string)$row['verzippatch'],
            'patchsize' => (string)$row['patchsize'],
            'vercnt' => (string)$row['vercnt'],
            'verdesc' => (string)$row['verdesc'],
            'newperm' => (string)$row['newperm'],
            'durl' => channels_file_url((string)$row['file'], $r),
        ];
    }
    return channels_page($r, $list);
}

// The sub versions of main version "mainver" of channel "subchid".
function mvota_subverlist(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $channel = channels_channel($account, $r->get('subchid'));
    if ($channel === null) {
        return channels_reply('2', '渠道不存在');
    }
    $main = channels_main_version((int)$channel['chid'], $r->get('mainver'));
    if ($main === null) {
        return channels_reply('3', '版本不存在');
    }
    $list = [];
    $rows = db_query(
        'SELECT * FROM sub_versions WHERE subchid = ? AND gamever = ? ORDER BY vercode DESC, id',
        [(int)$main['subchid'], (int)$main['gamever']]
    );
    foreach ($rows as $row) {
        $list[] = [
            'sonmd5' => (string)$row['sonmd5'],
            'vercode' => (string)$row['vercode'],
            'usercnt' => (string)$row['usercnt'],
            'dsize' => (string)$row['dsize'],
        ];
    }
    return channels_page($r, $list);
}

// ---- Changes ----

// Removes a version's files kept below files/versions/ (uploads stay).
function channels_remove_version_file(array $version): void
{
    $file = (string)$version['file'];
    if (str_starts_with($file, 'files/versions/') && !str_contains($file, '..')) {
        @unlink(state_path($file));
    }
}

// "delchannel": a channel without versions goes at once; one with versions
// asks to be confirmed ("380") until "checked" is "1".
function mvota_delchannel(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $channel = channels_channel($account, $r->get('subchid'));
    if ($channel === null) {
        return channels_reply('2', '渠道不存在');
    }
    $subchid = (int)$channel['chid'];
    $versions = db_query('SELECT * FROM main_versions WHERE subchid = ?', [$subchid]);
    if ($versions !== [] && $r->get('checked') !== '1') {
        return channels_reply('380', '该渠道下有 ' . count($versions) . ' 个版本，删除后不可恢复');
    }
    foreach ($versions as $version) {
        channels_remove_version_file($version);
    }
    db_query('DELETE FROM sub_versions WHERE subchid = ?', [$subchid]);
    db_query('DELETE FROM main_versions WHERE subchid = ?', [$subchid]);
    db_query('DELETE FROM ota_settings WHERE chid = ? AND subchid = ?', [(int)$account['id'], $subchid]);
    db_query('DELETE FROM channels WHERE chid = ?', [$subchid]);
    return channels_reply('0', '渠道 ' . $channel['name'] . ' 已删除');
}

// "delversion": the channel's only version asks "180", an online version
// "380", until "chklast" is "1"; anything else goes at once.
function mvota_delversion(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $channel = channels_channel($account, $r->get('subchid'));
    if ($channel === null) {
        return channels_reply('2', '渠道不存在');
    }
    $subchid = (int)$channel['chid'];
    $version = channels_main_version($subchid, $r->get('delver'));
    if ($version === null) {
        return channels_reply('3', '版本不存在');
    }
    if ($r->get('chklast') !== '1') {
        $count = (int)db_row('SELECT COUNT(*) AS n FROM main_versions WHERE subchid = ?', [$subchid])['n'];
        if ($count === 1) {
            return channels_reply('180', '这是该渠道唯一的版本，删除后渠道将没有可更新的版本');
        }
        if ((string)$version['publishflag'] === '1') {
            return channels_reply('380', '该版本已上线，已有 ' . $version['vercnt'] . ' 台设备在使用');
        }
    }
    channels_remove_version_file($version);
    db_query('DELETE FROM sub_versions WHERE subchid = ? AND gamever = ?', [$subchid, (int)$version['gamever']]);
    db_query('DELETE FROM main_versions WHERE id = ?', [(int)$version['id']]);
    return channels_reply('0', '版本 ' . $version['gamevername'] . ' 已删除');
}

// "release": "release" "1" brings version "curver" online, "0" takes it
// offline; a channel with a revert set stays offline.
function mvota_release(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $channel = channels_channel($account, $r->get('subchid'));
    if ($channel === null) {
        return channels_reply('2', '渠道不存在');
    }
    $version = channels_main_version((int)$channel['chid'], $r->get('curver'));
    if ($version === null) {
        return channels_reply('3', '版本不存在');
    }
    $release = $r->get('release');
    if ($release !== '0' && $release !== '1') {
        return channels_reply('1', '参数错误: release');
    }
    if ($release === '1' && (int)$channel['revertflag'] === 1) {
        return channels_reply('4', '该渠道已经设置版本回退,请勿上线');
    }
    db_query('UPDATE main_versions SET publishflag = ?, modifydate = ? WHERE id = ?',
        [$release, date('Y-m-d H:i:s'), (int)$version['id']]);
    return channels_reply('0', $release === '1' ? '上线成功' : '下线成功');
}

// "revert": "revert" "1" takes the current version ("curver") offline so
// that devices go back to the previous online version; a current version
// that devices already run asks "480" until "checked" is "1". "0" cancels it.
function mvota_revert(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $channel = channels_channel($account, $r->get('subchid'));
    if ($channel === null) {
        return channels_reply('2', '渠道不存在');
    }
    $subchid = (int)$channel['chid'];
    $current = channels_current_version($subchid);
    if ($current === null || (string)$current['gamever'] !== $r->get('curver')) {
        return channels_reply('100', '渠道的当前版本已变更，请刷新后再试');
    }
    if ($r->get('revert') === '0') {
        if ((int)$channel['revertflag'] !== 1) {
            return channels_reply('100', '该渠道未设置版本回退');
        }
        db_query('UPDATE channels SET revertflag = 0 WHERE chid = ?', [$subchid]);
        return channels_reply('0', '已取消回退');
    }
    if ((int)$channel['revertflag'] === 1) {
        return channels_reply('100', '该渠道已经设置版本回退');
    }
    $previous = db_row(
        "SELECT * FROM main_versions WHERE subchid = ? AND gamever < ? AND publishflag = '1' ORDER BY gamever DESC LIMIT 1",
        [$subchid, (int)$current['gamever']]
    );
    if ($previous === null) {
        return channels_reply('100', '没有可回退的已上线版本');
    }
    if ((int)$current['vercnt'] > 0 && $r->get('checked') !== '1') {
        return channels_reply('480', '当前版本已有 ' . $current['vercnt'] . ' 台设备更新，回退后将回到版本 '
            . $previous['gamevername'] . '，是否继续?');
    }
    db_query('UPDATE channels SET revertflag = 1 WHERE chid = ?', [$subchid]);
    db_query("UPDATE main_versions SET publishflag = '0' WHERE id = ?", [(int)$current['id']]);
    return channels_reply('0', '已回退至版本 ' . $previous['gamevername']);
}

// "nomadic": what the upload of a new version offers to pick: the account's
// channels ("cpdata") and the version codes of this channel ("svdata"),
// with the choices stored for the channel ("cpstr", "svstr").
function mvota_nomadic(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $channel = channels_channel($account, $r->get('subchid'));
    if ($channel === null) {
        return channels_reply('2', '渠道不存在');
    }
    $names = array_column(
        db_query('SELECT name FROM channels WHERE account_id = ? ORDER BY chid', [(int)$account['id']]),
        'name'
    );
    $codes = array_column(
        db_query('SELECT DISTINCT vercode FROM main_versions WHERE subchid = ? ORDER BY vercode', [(int)$channel['chid']]),
        'vercode'
    );
    return channels_reply('0', 'success', [
        'cpdata' => array_values(array_map('strval', $names)),
        'svdata' => array_values(array_map('strval', $codes)),
        'cpstr' => (string)$channel['cpstr'],
        'svstr' => (string)$channel['svstr'],
    ]);
}

// ---- For other actions (a release adds a main version) ----

// Adds the next main version of channel $subchid and returns its row.
// $fields: any column of main_versions. With "apkfileid" naming an upload of
// the account, the version's file, MD5 and size are the upload's unless given.
function channels_add_main_version(array $account, int $subchid, array $fields): array
{
    $next = (int)(db_row('SELECT MAX(gamever) AS g FROM main_versions WHERE subchid = ?', [$subchid])['g'] ?? 0) + 1;
    $row = ['account_id' => (int)$account['id'], 'subchid' => $subchid, 'gamever' => $next,
            'modifydate' => date('Y-m-d H:i:s')];
    $fileid = (string)($fields['apkfileid'] ?? '');
    if (preg_match('/^[0-9]{1,18}$/', $fileid)) {
        $upload = db_row('SELECT md5, size, path FROM uploads WHERE fileid = ? AND account_id = ?',
            [(int)$fileid, (int)$account['id']]);
        if ($upload !== null) {
            $row += ['file' => (string)$upload['path'], 'dmd5' => (string)$upload['md5'], 'size' => (int)$upload['size']];
        }
    }
    $allowed = ['gamevername', 'vercode', 'dmd5', 'size', 'forceflag', 'publishflag', 'shellflag', 'modifydate',
        'verzippatch', 'patchsize', 'vercnt', 'verdesc', 'newperm', 'file', 'apkfileid', 'obbfileid', 'options'];
    foreach ($allowed as $key) {
        if (array_key_exists($key, $fields)) {
            $row[$key] = $key === 'options' && is_array($fields[$key])
                ? json_encode((object)$fields[$key], JSON_UNESCAPED_UNICODE)
                : $fields[$key];
        }
    }
    $names = array_keys($row);
    db_query('INSERT INTO main_versions (' . implode(',', $names) . ') VALUES ('
        . implode(',', array_fill(0, count($names), '?')) . ')', array_values($row));
    return db_row('SELECT * FROM main_versions WHERE subchid = ? AND gamever = ?', [$subchid, $next]);
}

return [
    'channellist' => 'mvota_channellist',
    'mainverlist' => 'mvota_mainverlist',
    'subverlist' => 'mvota_subverlist',
    'delchannel' => 'mvota_delchannel',
    'delversion' => 'mvota_delversion',
    'release' => 'mvota_release',
    'revert' => 'mvota_revert',
    'nomadic' => 'mvota_nomadic',
];
