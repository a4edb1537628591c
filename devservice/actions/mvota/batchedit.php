<?php
// mvota.php: settings and versions of many sub-channels at once.
//   "buildchannel"  the account's sub-channels for the pickers: data [{"chname", "subchid"}]
//   "multiconfig"   the ticked settings ("m_function") applied to every channel of
//                   "m_subchid"; data [{"chname", "msg"}], one line per channel
//   "batch"         the uploaded APK ("apkfileid") released as the newest main
//                   version of every channel of "mechid"; data [{"meta", "info"}]
// A malformed request is refused as a whole (code "1", nothing changes); a
// channel that cannot take the change gets its own result line and the others
// go on. Codes are texts, as the service's.

declare(strict_types=1);

require_once __DIR__ . '/../../lib/apkfacts.php';
require_once __DIR__ . '/../../lib/lists.php';

// The function ids of "m_function" and the request keys each one carries.
const BATCHEDIT_FUNCTIONS = [
    '4' => ['force'], '12' => ['install'], '14' => ['area'], '5' => ['dloadmax'],
    '9' => ['ntfyti', 'ntfymsg', 'ntfymode'], '13' => ['pred'], '15' => ['rtime'], '8' => ['ver_desc'],
    '20' => ['numode', 'wfmode', 'wnfmode', 'npmode', 'fnmode'], '50' => ['release'],
];
const BATCHEDIT_FLAGS = ['force', 'install', 'ntfymode', 'pred', 'numode', 'wfmode', 'wnfmode', 'npmode', 'fnmode',
    'release'];

function batchedit_reply(string $code, string $msg, $data = ''): array
{
    return ['code' => $code, 'msg' => $msg, 'data' => $data];
}

// The account of the request when "chid" is its main channel id, else null.
function batchedit_account(Request $r): ?array
{
    $account = request_account($r);
    if ($account === null || $r->get('chid') !== (string)$account['id']) {
        return null;
    }
    return $account;
}

// "+"-separated sub-channel ids, in order and without repeats; null when
// empty or when one is not a number.
function batchedit_ids(string $text): ?array
{
    if ($text === '') {
        return null;
    }
    $ids = [];
    foreach (explode('+', $text) as $id) {
        if (!preg_match('/^[0-9]{1,18}$/', $id)) {
            return null;
        }
        $ids[$id] = true;
    }
    return array_map('strval', array_keys($ids));
}

function mvota_buildchannel(Request $r): array
{
    if (request_account($r) === null) {
        return reply_no_account();
    }
    $account = batchedit_account($r);
    if ($account === null) {
        return batchedit_reply('2', '渠道不存在');
    }
    $list = [];
    foreach (db_query('SELECT chid, name FROM channels WHERE account_id = ? ORDER BY chid', [(int)$account['id']]) as $row) {
        $list[] = ['chname' => (string)$row['name'], 'subchid' => (string)$row['chid']];
    }
    return batchedit_reply('0', 'success', $list);
}

// Why the ticked functions cannot be applied as sent, or null.
function batchedit_invalid(Request $r, array $functions): ?string
{
    foreach ($functions as $function) {
        foreach (BATCHEDIT_FUNCTIONS[$function] as $key) {
            if ($r->map === null || !array_key_exists($key, $r->map)) {
                return "缺少参数: $key";
            }
            if (in_array($key, BATCHEDIT_FLAGS, true) && !preg_match('/^[01]$/', $r->get($key))) {
                return "参数错误: $key";
            }
        }
    }
    if (in_array('5', $functions, true) && !preg_match('/^[0-9]{1,10}$/', $r->get('dloadmax'))) {
        return '升级数量只能是数字';
    }
    if (in_array('14', $functions, true) && trim($r->get('area')) === '') {
        return '请选择更新区域';
    }
    if (in_array('9', $functions, true)) {
        if ($r->get('ntfymode') === '1' && (trim($r->get('ntfyti')) === '' || trim($r->get('ntfymsg')) === '')) {
            return '提示语不能为空';
        }
        if (preg_match('/[&<>\'"]/', $r->get('ntfyti') . $r->get('ntfymsg'))) {
            return '提示语不能含有 & < > \' " 字符';
        }
    }
    if (in_array('15', $functions, true) && $r->get('rtime') !== ''
        && DateTime::createFromFormat('Y-m-d H:i:s', $r->get('rtime')) === false) {
        return '定时上线时间格式错误';
    }
    return null;
}

// Applies the ticked functions to one channel; the result line's text.
function batchedit_apply(Request $r, array $account, array $channel, array $functions): string
{
    $subchid = (int)$channel['chid'];
    $ticked = array_flip($functions);
    $current = channels_current_version($subchid);
    if (isset($ticked['50'])) {
        if ($current === null) {
            return '该渠道没有版本，无法上下线';
        }
        if ($r->get('release') === '1' && (int)$channel['revertflag'] === 1) {
            return '该渠道已经设置版本回退,请勿上线';
        }
    }

    // What the settings editor ("advanced") shows of the channel.
    $mainChid = (int)$account['id'];
    $settings = ota_settings_of($mainChid, $subchid, ota_settings_row($mainChid, $subchid));
    $columns = [];
    if (isset($ticked['4'])) {
        $settings['force'] = $r->get('force');
    }
    if (isset($ticked['12'])) {
        $settings['install'] = $r->get('install');
    }
    if (isset($ticked['14'])) {
        $settings['area'] = $r->get('area');
        $columns['updarea'] = $r->get('area');
    }
    if (isset($ticked['5'])) {
        $settings['dloadmax'] = $r->get('dloadmax');
        $columns['dloadmax'] = (int)$r->get('dloadmax');
    }
    if (isset($ticked['9'])) {
        $on = $r->get('ntfymode') === '1';
        $settings['ntfymode'] = (int)$r->get('ntfymode');
        $settings['ntfyti'] = $on ? $r->get('ntfyti') : '';
        $settings['ntfymsg'] = $on ? $r->get('ntfymsg') : '';
        $columns['chntfytitle'] = $settings['ntfyti'];
        $columns['chntfymsg'] = $settings['ntfymsg'];
    }
    if (isset($ticked['13'])) {
        $settings['pred'] = $r->get('pred');
        $columns['predload'] = $r->get('pred');
    }
    if (isset($ticked['15'])) {
        $settings['rtime'] = $r->get('rtime');
        $columns['publishtime'] = $r->get('rtime');
    }
    if (isset($ticked['8'])) {
        $settings['verdesc'] = $r->get('ver_desc');
    }
    if (isset($ticked['20'])) {
        foreach (['numode', 'wfmode', 'wnfmode', 'npmode', 'fnmode'] as $key) {
            $settings[$key] = (int)$r->get($key);
        }
    }
    db_query(
        'INSERT INTO ota_settings (chid, subchid, settings) VALUES (?, ?, ?)
         ON CONFLICT (chid, subchid) DO UPDATE SET settings = excluded.settings',
        [$mainChid, $subchid, ota_settings_json($settings)]
    );
    foreach ($columns as $column => $value) {
        db_query("UPDATE channels SET $column = ? WHERE chid = ?", [$value, $subchid]);
    }

    // What the channel list shows of the current version.
    if ($current !== null) {
        $version = [];
        if (isset($ticked['4'])) {
            $version['forceflag'] = $r->get('force');
        }
        if (isset($ticked['12'])) {
            $version['shellflag'] = $r->get('install');
        }
        if (isset($ticked['8'])) {
            $version['verdesc'] = $r->get('ver_desc');
        }
        if (isset($ticked['50'])) {
            $version['publishflag'] = $r->get('release');
        }
        foreach ($version as $column => $value) {
            db_query("UPDATE main_versions SET $column = ? WHERE id = ?", [$value, (int)$current['id']]);
        }
    }
    return '修改成功';
}

function mvota_multiconfig(Request $r): array
{
    if (request_account($r) === null) {
        return reply_no_account();
    }
    $account = batchedit_account($r);
    if ($account === null) {
        return batchedit_reply('2', '渠道不存在');
    }
    $ids = batchedit_ids($r->get('m_subchid'));
    if ($ids === null) {
        return batchedit_reply('1', '请选择渠道');
    }
    $functions = $r->get('m_function') === '' ? [] : explode('+', $r->get('m_function'));
    if ($functions === [] || array_diff($functions, array_map('strval', array_keys(BATCHEDIT_FUNCTIONS))) !== []) {
        return batchedit_reply('1', '请选择对应的功能');
    }
    $invalid = batchedit_invalid($r, $functions);
    if ($invalid !== null) {
        return batchedit_reply('1', $invalid);
    }
    $lines = [];
    foreach ($ids as $id) {
        $channel = channels_channel($account, $id);
        if ($channel === null) {
            $lines[] = ['chname' => $id, 'msg' => '渠道不存在'];
            continue;
        }
        $lines[] = ['chname' => (string)$channel['name'], 'msg' => batchedit_apply($r, $account, $channel, $functions)];
    }
    return batchedit_reply('0', 'success', $lines);
}

function mvota_batch(Request $r): array
{
    if (request_account($r) === null) {
        return reply_no_account();
    }
    $account = batchedit_account($r);
    if ($account === null) {
        return batchedit_reply('2', '渠道不存在');
    }
    $fileid = $r->get('apkfileid');
    $upload = preg_match('/^[0-9]{1,18}$/', $fileid)
        ? db_row('SELECT * FROM uploads WHERE fileid = ? AND account_id = ? AND part = ?', [(int)$fileid, (int)$account['id'], '3'])
        : null;
    if ($upload === null) {
        return batchedit_reply('3', 'APK文件不存在，请重新上传');
    }
    $ids = batchedit_ids($r->get('mechid'));
    if ($ids === null) {
        return batchedit_reply('1', '请选择渠道');
    }
    $facts = apk_facts(state_path((string)$upload['path']));
    if ($facts === null || $facts['vercode'] <= 0) {
        return batchedit_reply('4', 'APK文件无法解析');
    }
    $lines = [];
    foreach ($ids as $id) {
        $channel = channels_channel($account, $id);
        if ($channel === null) {
            $lines[] = ['meta' => $id, 'info' => '渠道不存在'];
            continue;
        }
        $meta = (string)$channel['cpmeta'];
        $current = channels_current_version((int)$channel['chid']);
        if ((int)$channel['revertflag'] === 1) {
            $lines[] = ['meta' => $meta, 'info' => '该渠道已设置版本回退，无法更新'];
            continue;
        }
        if ($current !== null && (int)$current['vercode'] >= $facts['vercode']) {
            $lines[] = ['meta' => $meta,
                'info' => "versionCode {$facts['vercode']} 须大于当前版本的 {$current['vercode']}"];
            continue;
        }
        channels_add_main_version($account, (int)$channel['chid'], [
            'apkfileid' => (string)$upload['fileid'],
            'gamevername' => $facts['vername'],
            'vercode' => $facts['vercode'],
            'publishflag' => '1',
            'verzippatch' => (string)$channel['verzippatch'],
            'patchsize' => sprintf('%.1fMB', (int)$upload['size'] / 1048576),
            'verdesc' => $r->get('verdesc'),
            'options' => ['batch' => '1'],
        ]);
        $lines[] = ['meta' => $meta, 'info' => '更新成功'];
    }
    return batchedit_reply('0', 'success', $lines);
}

return [
    'buildchannel' => 'mvota_buildchannel',
    'multiconfig' => 'mvota_multiconfig',
    'batch' => 'mvota_batch',
];
