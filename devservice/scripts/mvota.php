<?php
// mvota.php: channels, versions and their hot-update settings.
// An action is one function that takes the Request and returns its reply
// (reply_ok / reply_fail, lib/front.php); list it in the table below.

declare(strict_types=1);

require_once __DIR__ . '/../lib/lists.php';

// The channel list and its actions: actions/mvota/channels.php.

// ---- Hot-update settings ("advanced" reads them, "configure" stores them) ----
//
// One row of ota_settings per main channel and sub-channel. "settings" holds
// the object that "advanced" answers, over the defaults below and what the
// channel list shows of the channel; a test seeds what it needs there
// (common, overlay, devdata, ...). "confirm" 1 makes "configure" answer "380"
// until the request carries "checked" "1".

// The settings of a version nobody has configured yet.
function ota_default_settings(): array
{
    return [
        'force' => '0', 'install' => '0', 'ntfymode' => 0, 'ntfyti' => '', 'ntfymsg' => '',
        'pred' => '0', 'numode' => 1, 'wfmode' => 0, 'wnfmode' => 0, 'fnmode' => 0, 'npmode' => 0,
        'modelmode' => '0', 'wbmode_imei' => '0', 'dloadmax' => '0', 'rtime' => '', 'verdesc' => '',
        'androidver' => '全部', 'area' => '全部', 'devdata' => [], 'modelstr' => '',
        'serverdata' => [], 'serverstr' => '', 'verdata' => [], 'blackverstr' => '', 'white_ver' => '',
    ];
}

// The service's own replies carry "code" as text.
function ota_reply(string $code, string $msg, $data = ''): array
{
    return ['code' => $code, 'msg' => $msg, 'data' => $data];
}

// [chid, subchid] of the request, or the reply that refuses it.
function ota_target(Request $r)
{
    $chid = $r->get('chid');
    $subchid = $r->get('subchid');
    if ($r->account === null) {
        return ota_reply('102', '请先登录');
    }
    if (!preg_match('/^[0-9]{1,18}$/', $chid) || !preg_match('/^[0-9]{1,18}$/', $subchid)) {
        return ota_reply('1', '渠道参数错误');
    }
    $owner = account_for_chid($chid);
    if ($owner === null || (int)$owner['id'] !== (int)$r->account['id']) {
        return ota_reply('2', '渠道不存在');
    }
    return [(int)$chid, (int)$subchid];
}

function ota_settings_row(int $chid, int $subchid): ?array
{
    return db_row('SELECT settings, confirm FROM ota_settings WHERE chid = ? AND subchid = ?', [$chid, $subchid]);
}

// Settings that the channel list shows too, kept in the channel's row and
// in its current version (the newest main version): settings key => column.
const OTA_CHANNEL_COLUMNS = [
    'dloadmax' => 'dloadmax', 'area' => 'updarea', 'ntfyti' => 'chntfytitle', 'ntfymsg' => 'chntfymsg',
    'pred' => 'predload', 'rtime' => 'publishtime',
];
const OTA_VERSION_COLUMNS = ['force' => 'forceflag', 'install' => 'shellflag', 'verdesc' => 'verdesc'];

// The channel `subchid` of main channel `chid` and its current version
// (null each when there is none).
function ota_channel(int $chid, int $subchid): array
{
    $owner = account_for_chid((string)$chid);
    if ($owner === null) {
        return [null, null];
    }
    $channel = db_row('SELECT * FROM channels WHERE chid = ? AND account_id = ?', [$subchid, (int)$owner['id']]);
    if ($channel === null) {
        return [null, null];
    }
    $version = db_row('SELECT * FROM main_versions WHERE subchid = ? ORDER BY gamever DESC LIMIT 1', [$subchid]);
    return [$channel, $version];
}

// What the channel list shows of a channel's settings, as "advanced" answers
// them (texts): the settings of a version nobody has configured yet.
function ota_channel_settings(int $chid, int $subchid): array
{
    [$channel, $version] = ota_channel($chid, $subchid);
    $settings = [];
    foreach ($channel === null ? [] : OTA_CHANNEL_COLUMNS as $key => $column) {
        $settings[$key] = (string)$channel[$column];
    }
    foreach ($version === null ? [] : OTA_VERSION_COLUMNS as $key => $column) {
        $settings[$key] = (string)$version[$column];
    }
    return $settings;
}

// Settings saved for the version keep the channel list in step: its row and
// its current version show the same values.
function ota_store_channel_settings(int $chid, int $subchid, array $settings): void
{
    [$channel, $version] = ota_channel($chid, $subchid);
    if ($channel !== null) {
        foreach (OTA_CHANNEL_COLUMNS as $key => $column) {
            $value = $column === 'dloadmax' ? (int)$settings[$key] : (string)$settings[$key];
            db_query("UPDATE channels SET $column = ? WHERE chid = ?", [$value, (int)$channel['chid']]);
        }
    }
    if ($version !== null) {
        foreach (OTA_VERSION_COLUMNS as $key => $column) {
            db_query("UPDATE main_versions SET $column = ? WHERE id = ?", [(string)$settings[$key], (int)$version['id']]);
        }
    }
}

// The settings of a version: the stored ones over what the channel list
// shows of its channel, over the defaults.
function ota_settings_of(int $chid, int $subchid, ?array $row): array
{
    $stored = $row ? json_decode((string)$row['settings'], true) : [];
    return array_merge(ota_default_settings(), ota_channel_settings($chid, $subchid), is_array($stored) ? $stored : []);
}

// JSON text of the settings; "common" stays an object even when empty.
function ota_settings_json(array $settings): string
{
    if (array_key_exists('common', $settings) && is_array($settings['common'])) {
        $settings['common'] = (object)$settings['common'];
    }
    return json_text($settings);
}

// The choices of the settings editor's pick lists come with the settings.
// A version's own lists win; where it has none, the account's: its phone
// models and game servers (profile "devdata", "serverdata") and, for a
// common version, the names of its channels.
function ota_with_pick_lists(array $settings, array $account): array
{
    $profile = account_profile($account);
    foreach (['devdata', 'serverdata'] as $key) {
        if (($settings[$key] ?? []) === [] && isset($profile[$key]) && is_array($profile[$key])) {
            $settings[$key] = array_values(array_map('strval', $profile[$key]));
        }
    }
    if (isset($settings['common']) && is_array($settings['common']) && ($settings['common']['cpdata'] ?? []) === []) {
        $settings['common']['cpdata'] = array_column(
            db_query('SELECT name FROM channels WHERE account_id = ? ORDER BY chid', [(int)$account['id']]),
            'name'
        );
    }
    return $settings;
}

// What "advanced" answers: the stored settings with their pick lists. The
// stored IMEI list is named only by its address ("imeiurl").
function ota_reply_settings(array $settings, Request $r): array
{
    $settings = ota_with_pick_lists($settings, $r->account);
    $fileid = (string)($settings['imei_fileid'] ?? '');
    unset($settings['imei_fileid']);
    if ($fileid !== '' && !array_key_exists('imeiurl', $settings)) {
        $url = ota_imei_url($fileid, $r);
        if ($url !== null) {
            $settings['imeiurl'] = $url;
        }
    }
    return $settings;
}

// An IMEI list that uploadfile.php took for this account (part "21"), or null.
function ota_imei_upload(string $fileid, array $account): ?array
{
    if (!preg_match('/^[0-9]{1,18}$/', $fileid)) {
        return null;
    }
    $row = db_row('SELECT fileid, part, path, account_id FROM uploads WHERE fileid = ?', [(int)$fileid]);
    if ($row === null || (string)$row['part'] !== '21' || (int)$row['account_id'] !== (int)$account['id']) {
        return null;
    }
    return $row;
}

// The address of a stored IMEI list (below /files/, as the request saw this
// stand-in), or null when there is none.
function ota_imei_url(string $fileid, Request $r): ?string
{
    $row = ota_imei_upload($fileid, $r->account);
    if ($row === null || !str_starts_with((string)$row['path'], 'files/')) {
        return null;
    }
    $host = $_SERVER['HTTP_HOST'] ?? '127.0.0.1';
    $prefix = str_starts_with($r->path, '/net/') ? '/net' : '';
    return "http://$host$prefix/" . $row['path'];
}

function mvota_advanced(Request $r): array
{
    $target = ota_target($r);
    if (!is_int($target[0] ?? null)) {
        return $target;
    }
    [$chid, $subchid] = $target;
    $settings = ota_reply_settings(ota_settings_of($chid, $subchid, ota_settings_row($chid, $subchid)), $r);
    return ota_reply('0', 'success', ota_settings_json($settings));
}

function mvota_configure(Request $r): array
{
    $target = ota_target($r);
    if (!is_int($target[0] ?? null)) {
        return $target;
    }
    [$chid, $subchid] = $target;

    // Request key => settings key. Index keys must be decimal digits.
    $indexes = [
        'force' => 'force', 'install' => 'install', 'pred' => 'pred',
        'wbmode_model' => 'modelmode', 'wbmode_imei' => 'wbmode_imei', 'dloadmax' => 'dloadmax',
    ];
    $numbers = ['ntfymode', 'numode', 'wfmode', 'wnfmode', 'npmode', 'fnmode'];
    $texts = [
        'rtime' => 'rtime', 'verdesc' => 'verdesc', 'ntfyti' => 'ntfyti', 'ntfymsg' => 'ntfymsg',
        'area' => 'area', 'andrver' => 'androidver', 'model' => 'modelstr', 'servername' => 'serverstr',
        'verlist_black' => 'blackverstr', 'verlist_white' => 'white_ver',
    ];
    foreach (array_merge(array_keys($indexes), $numbers, array_keys($texts), ['subchstr', 'startver']) as $key) {
        if ($r->map === null || !array_key_exists($key, $r->map)) {
            return ota_reply('1', "缺少参数: $key");
        }
    }
    foreach (array_merge(array_keys($indexes), $numbers) as $key) {
        if (!preg_match('/^[0-9]{1,9}$/', $r->get($key))) {
            return ota_reply('1', "参数错误: $key");
        }
    }
    if (preg_match('/[&<>\'"]/', $r->get('ntfyti') . $r->get('ntfymsg'))) {
        return ota_reply('1', '提示语不能含有 & < > \' " 字符');
    }
    $imeiMode = $r->get('wbmode_imei');
    $imeiFile = $r->get('imeifileid');
    if ($imeiMode !== '0' && $imeiFile === '') {
        return ota_reply('1', '请上传IMEI文件');
    }
    // A new list must be one this account uploaded as an IMEI list.
    if ($imeiMode !== '0' && $imeiFile !== '已设置' && ota_imei_upload($imeiFile, $r->account) === null) {
        return ota_reply('1', 'IMEI文件不存在，请重新上传');
    }

    $row = ota_settings_row($chid, $subchid);
    if ($row !== null && (int)$row['confirm'] === 1 && $r->get('checked') !== '1') {
        return ota_reply('380', '该版本已有设备在更新，修改将立即生效');
    }

    $settings = ota_settings_of($chid, $subchid, $row);
    foreach ($indexes as $key => $name) {
        $settings[$name] = $r->get($key);
    }
    foreach ($numbers as $key) {
        $settings[$key] = (int)$r->get($key);
    }
    foreach ($texts as $key => $name) {
        $settings[$name] = $r->get($key);
    }
    if (isset($settings['common']) && is_array($settings['common'])) {
        $settings['common']['cpstr'] = $r->get('subchstr');
        $settings['common']['svstr'] = $r->get('startver');
    }
    // "已设置" keeps the list stored before.
    if ($imeiMode !== '0' && $r->get('imeifileid') !== '已设置') {
        $settings['imei_fileid'] = $r->get('imeifileid');
    }

    db_query(
        'INSERT INTO ota_settings (chid, subchid, settings) VALUES (?, ?, ?)
         ON CONFLICT (chid, subchid) DO UPDATE SET settings = excluded.settings',
        [$chid, $subchid, ota_settings_json($settings)]
    );
    ota_store_channel_settings($chid, $subchid, $settings);
    return ota_reply('0', '修改成功');
}

serve([
    'advanced' => 'mvota_advanced',
    'configure' => 'mvota_configure',
]);
