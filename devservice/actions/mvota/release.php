<?php
// mvota.php "updatechannel": releases the uploaded APK (and OBB) as the new
// version of a channel. A package that conflicts with what the channel had is
// answered with code "180" and the differences, until the console repeats the
// request with "checked" "1":
//   - the versionCode of a base package the channel has ("samevercode" 1;
//     "delflag" "1" when that package was deleted: set `deleted` on its row);
//   - a signature other than the previous version's ("signmatch" 0);
//   - libraries the previous version had and this one lacks ("libdiff");
//   - permissions it adds ("newperm").
// The released version becomes the channel's newest main version in the
// channel list (channels_add_main_version, actions/mvota/channels.php); the
// facts of its package stay in `releases`. A package whose main version was
// deleted counts as deleted. A test sets up a conflict by seeding rows of
// `releases` (vercode, signature, libs, perms, deleted) or of `main_versions`,
// or answers any reply it likes with the fault "mvota.php:updatechannel"
// {"reply": ..., "times": 1}.

declare(strict_types=1);

require_once __DIR__ . '/../../lib/apkfacts.php';

const RELEASE_KEYS = ['nosdk', 'chid', 'subchid', 'force', 'install', 'ntfymode', 'checked', 'subchstr',
    'startver', 'multimode', 'rtime', 'verdesc', 'apkfileid', 'obbfileid'];

// The account's upload of the given part, or null.
function release_upload(string $fileid, string $part, array $account): ?array
{
    if (!preg_match('/^[0-9]{1,18}$/', $fileid)) {
        return null;
    }
    $row = db_row('SELECT * FROM uploads WHERE fileid = ?', [(int)$fileid]);
    if ($row === null || (string)$row['part'] !== $part || (int)$row['account_id'] !== (int)$account['id']) {
        return null;
    }
    return $row;
}

function release_list(string $json): array
{
    $list = json_decode($json, true);
    return is_array($list) ? array_values(array_map('strval', $list)) : [];
}

// The "180" data of a new package against the channel's versions, or null.
function release_conflict(array $facts, ?array $previous, ?array $sameCode): ?array
{
    $signMatch = 1;
    $libDiff = [];
    $newPerm = [];
    if ($previous !== null) {
        $signMatch = (string)$previous['signature'] === $facts['signature'] ? 1 : 0;
        $libDiff = array_values(array_diff(release_list((string)$previous['libs']), $facts['libs']));
        $newPerm = array_values(array_diff($facts['perms'], release_list((string)$previous['perms'])));
    }
    if ($sameCode === null && $signMatch === 1 && $libDiff === [] && $newPerm === []) {
        return null;
    }
    return [
        'samevercode' => $sameCode !== null ? 1 : 0,
        'delflag' => $sameCode !== null && (int)$sameCode['deleted'] === 1 ? '1' : '0',
        'signmatch' => $signMatch,
        'libdiff' => $libDiff,
        'newperm' => $newPerm,
    ];
}

function mvota_updatechannel(Request $r): array
{
    $target = ota_target($r);
    if (!is_int($target[0] ?? null)) {
        return $target;
    }
    [$chid, $subchid] = $target;
    foreach (RELEASE_KEYS as $key) {
        if ($r->map === null || !array_key_exists($key, $r->map)) {
            return ota_reply('1', "缺少参数: $key");
        }
    }
    foreach (['nosdk', 'force', 'install', 'ntfymode', 'checked'] as $key) {
        if (!preg_match('/^[01]$/', $r->get($key))) {
            return ota_reply('1', "参数错误: $key");
        }
    }
    if ($r->get('ntfymode') === '1') {
        if (!array_key_exists('ntfyti', $r->map) || !array_key_exists('ntfymsg', $r->map)
            || trim($r->get('ntfyti')) === '' || trim($r->get('ntfymsg')) === '') {
            return ota_reply('1', '提示语不能为空');
        }
        if (preg_match('/[&<>\'"]/', $r->get('ntfyti') . $r->get('ntfymsg'))) {
            return ota_reply('1', '提示语不能含有 & < > \' " 字符');
        }
    }
    if ($r->get('rtime') !== '' && DateTime::createFromFormat('Y-m-d H:i:s', $r->get('rtime')) === false) {
        return ota_reply('1', '定时上线时间格式错误');
    }
    $apk = release_upload($r->get('apkfileid'), '3', $r->account);
    if ($apk === null || (string)$apk['chid'] !== (string)$chid) {
        return ota_reply('3', 'APK文件不存在，请重新上传');
    }
    $obb = null;
    if ($r->get('obbfileid') !== '') {
        $obb = release_upload($r->get('obbfileid'), '9', $r->account);
        if ($obb === null || (string)$obb['chid'] !== (string)$chid) {
            return ota_reply('3', 'OBB文件不存在，请重新上传');
        }
    }
    $facts = apk_facts(state_path((string)$apk['path']));
    if ($facts === null || $facts['vercode'] <= 0) {
        return ota_reply('4', 'APK文件无法解析');
    }

    $channel = channels_channel($r->account, (string)$subchid);
    if ($channel === null) {
        return ota_reply('2', '渠道不存在');
    }
    // A release whose main version is gone from the channel list was deleted.
    $live = 'deleted = 0 AND replaced = 0 AND (main_version_id IS NULL OR main_version_id IN (SELECT id FROM main_versions))';
    $previous = db_row(
        "SELECT * FROM releases WHERE chid = ? AND subchid = ? AND $live ORDER BY id DESC LIMIT 1",
        [$chid, $subchid]
    );
    $sameCode = null;
    $listed = db_row('SELECT id FROM main_versions WHERE subchid = ? AND vercode = ? LIMIT 1', [$subchid, $facts['vercode']]);
    if ($listed !== null) {
        $sameCode = ['deleted' => 0, 'id' => null];
    }
    $released = db_row(
        'SELECT * FROM releases WHERE chid = ? AND subchid = ? AND vercode = ? AND replaced = 0 ORDER BY id DESC LIMIT 1',
        [$chid, $subchid, $facts['vercode']]
    );
    if ($released !== null) {
        $gone = (int)$released['deleted'] === 1 || ($released['main_version_id'] !== null
            && db_row('SELECT id FROM main_versions WHERE id = ?', [(int)$released['main_version_id']]) === null);
        if ($sameCode === null || !$gone) {
            $sameCode = ['deleted' => $gone ? 1 : 0, 'id' => $released['id']];
        }
    }
    $conflict = release_conflict($facts, $previous, $sameCode);
    if ($conflict !== null && $r->get('checked') !== '1') {
        return ota_reply('180', '新版本与已有版本存在冲突，请确认', $conflict);
    }

    $options = [];
    foreach (array_merge(RELEASE_KEYS, ['ntfyti', 'ntfymsg', 'delup', 'insteadup']) as $key) {
        if (array_key_exists($key, $r->map)) {
            $options[$key] = $r->get($key);
        }
    }
    // The same versionCode: the new package takes the old one's place.
    if ($sameCode !== null && $sameCode['id'] !== null) {
        db_query('UPDATE releases SET replaced = 1 WHERE id = ?', [(int)$sameCode['id']]);
    }
    $newPerm = $previous !== null ? array_values(array_diff($facts['perms'], release_list((string)$previous['perms']))) : [];
    $main = channels_add_main_version($r->account, $subchid, [
        'apkfileid' => (string)$apk['fileid'],
        'obbfileid' => $obb ? (string)$obb['fileid'] : '',
        'gamevername' => $facts['vername'],
        'vercode' => $facts['vercode'],
        'forceflag' => $r->get('force'),
        // A scheduled version goes online at its time.
        'publishflag' => $r->get('rtime') === '' ? '1' : '0',
        'shellflag' => $r->get('install'),
        'verzippatch' => (string)$channel['verzippatch'],
        'patchsize' => sprintf('%.1fMB', (int)$apk['size'] / 1048576),
        'verdesc' => $r->get('verdesc'),
        'newperm' => implode('|', $newPerm),
        'options' => $options,
    ]);
    $common = (string)$channel['cpmeta'] === 'PATCH_V3';
    db_query(
        'UPDATE channels SET publishtime = ?, chntfytitle = ?, chntfymsg = ?, cpstr = ?, svstr = ? WHERE chid = ?',
        [$r->get('rtime'), $r->get('ntfymode') === '1' ? $r->get('ntfyti') : '',
            $r->get('ntfymode') === '1' ? $r->get('ntfymsg') : '',
            $common ? $r->get('subchstr') : (string)$channel['cpstr'],
            $common ? $r->get('startver') : (string)$channel['svstr'], $subchid]
    );
    db_query(
        'INSERT INTO releases (account_id, chid, subchid, apk_fileid, obb_fileid, md5, size, package, vercode, vername,
            signature, libs, perms, options, main_version_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)',
        [(int)$r->account['id'], $chid, $subchid, (int)$apk['fileid'], $obb ? (int)$obb['fileid'] : null,
            (string)$apk['md5'], (int)$apk['size'], $facts['package'], $facts['vercode'], $facts['vername'],
            $facts['signature'], json_encode($facts['libs']), json_encode($facts['perms']),
            json_encode((object)$options, JSON_UNESCAPED_UNICODE), (int)$main['id']]
    );

    // The release options are the new version's hot-update settings: the
    // settings editor ("advanced") shows them.
    $settings = ota_settings_of($chid, $subchid, ota_settings_row($chid, $subchid));
    $settings['force'] = $r->get('force');
    $settings['install'] = $r->get('install');
    $settings['ntfymode'] = (int)$r->get('ntfymode');
    $settings['ntfyti'] = $r->get('ntfymode') === '1' ? $r->get('ntfyti') : '';
    $settings['ntfymsg'] = $r->get('ntfymode') === '1' ? $r->get('ntfymsg') : '';
    $settings['rtime'] = $r->get('rtime');
    $settings['verdesc'] = $r->get('verdesc');
    db_query(
        'INSERT INTO ota_settings (chid, subchid, settings) VALUES (?, ?, ?)
         ON CONFLICT (chid, subchid) DO UPDATE SET settings = excluded.settings',
        [$chid, $subchid, ota_settings_json($settings)]
    );
    return ota_reply('0', '更新成功');
}

return [
    'updatechannel' => 'mvota_updatechannel',
];
