<?php
// ioschannel.php: the iOS channel list, a channel's versions and its release
// settings. Every value of the list replies is a text; "pagebar" carries
// "pagecode" as a text and "totalpage" as a number.

declare(strict_types=1);

require_once __DIR__ . '/../../lib/ios.php';

const IOSCHANNEL_PAGE_SIZE = 20;

// "chname" or "cpmeta" (the ClientChId) filter the list: channels whose
// value holds the text.
function ioschannel_getlist(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $where = 'account_id = ?';
    $params = [(int)$account['id']];
    if ($r->get('chname') !== '') {
        $where .= ' AND instr(chname, ?) > 0';
        $params[] = $r->get('chname');
    }
    if ($r->get('cpmeta') !== '') {
        $where .= ' AND instr(cpmeta, ?) > 0';
        $params[] = $r->get('cpmeta');
    }
    $channels = db_query("SELECT * FROM ios_channels WHERE $where ORDER BY subchid", $params);
    $size = (int)$r->get('pagesize', (string)IOSCHANNEL_PAGE_SIZE);
    $size = $size > 0 ? $size : IOSCHANNEL_PAGE_SIZE;
    $page = max(1, (int)$r->get('pagecode', '1'));
    $list = [];
    foreach (array_slice($channels, ($page - 1) * $size, $size) as $channel) {
        $latest = ios_latest_version((int)$channel['subchid']);
        $settings = ios_channel_settings($channel);
        $list[] = [
            'subchid' => (string)$channel['subchid'],
            'cpmeta' => (string)$channel['cpmeta'],
            'chname' => (string)$channel['chname'],
            'pkgname' => (string)$channel['pkgname'],
            'gamever' => $latest ? (string)$latest['gamever'] : '',
            'gamevername' => $latest ? (string)$latest['gamevername'] : '',
            'vercode' => $latest ? (string)$latest['vercode'] : '',
            'overflag' => (string)$channel['overflag'],
            'publishtime' => (string)($settings['rtime'] ?? ''),
        ];
    }
    return reply_ok([
        'list' => $list,
        'pagebar' => [
            'pagecode' => (string)$page,
            'totalpage' => max(1, (int)ceil(count($channels) / $size)),
            'total' => count($channels),
        ],
    ]);
}

function ioschannel_getverlist(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $channel = ios_channel($account, $r->get('subchid'));
    if ($channel === null) {
        return reply_fail(1, '渠道不存在');
    }
    $list = [];
    foreach (ios_versions((int)$channel['subchid']) as $version) {
        $list[] = [
            'gamever' => (string)$version['gamever'],
            'gamevername' => (string)$version['gamevername'],
            'vercode' => (string)$version['vercode'],
            'md5' => (string)$version['md5'],
            'publishflag' => $version['publishflag'] === '1' ? '已上线' : '未上线',
            'forceflag' => $version['forceflag'] === '1' ? '是' : '否',
            'modifydate' => (string)$version['modifydate'],
            'size' => ios_size_text((int)$version['size']),
            'usercnt' => (string)$version['usercnt'],
            'verdesc' => (string)$version['verdesc'],
            'download' => ios_file_url($r, (string)$version['path']),
        ];
    }
    return reply_ok(['list' => $list]);
}

// The settings the console sends, kept under the request's names.
const IOSCHANNEL_SETTINGS = ['minver', 'verdesc', 'fuflag', 'rtime', 'appflag', 'predflag', 'area', 'devmodel',
    'language', 'startver', 'network', 'wfmode', 'wnfmode', 'npmode', 'fnmode', 'dev_mode'];
const IOSCHANNEL_FLAGS = ['fuflag', 'appflag', 'predflag', 'network', 'wfmode', 'wnfmode', 'npmode', 'fnmode', 'dev_mode'];

function ioschannel_redactchannel(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $channel = ios_channel($account, $r->get('subchid'));
    if ($channel === null) {
        return reply_fail(1, '渠道不存在');
    }
    $settings = ios_channel_settings($channel);
    foreach (IOSCHANNEL_SETTINGS as $key) {
        $value = $r->get($key);
        if (in_array($key, IOSCHANNEL_FLAGS, true) && !in_array($value, ['0', '1'], true)) {
            return reply_fail(2, "参数 $key 无效");
        }
        $settings[$key] = $value;
    }
    if ($settings['rtime'] !== '' && strtotime($settings['rtime']) === false) {
        return reply_fail(2, '定时上线时间格式错误');
    }
    $hasWhite = $r->map !== null && array_key_exists('white_verlist', $r->map);
    $hasBlack = $r->map !== null && array_key_exists('black_verlist', $r->map);
    if ($hasWhite === $hasBlack) {
        return reply_fail(2, '版本名单参数错误');
    }
    $settings['verflag'] = $hasWhite ? '0' : '1';
    $settings['verlist'] = $r->get($hasWhite ? 'white_verlist' : 'black_verlist');
    db_query('UPDATE ios_channels SET settings = ?, network = ? WHERE subchid = ?',
        [json_encode($settings, JSON_UNESCAPED_UNICODE), $settings['network'], (int)$channel['subchid']]);
    return reply_ok();
}

// The stored settings under the names of the reply ("area" comes back as
// "district", ...), "net" and the four prompt modes as numbers, and the
// channel's versions.
function ioschannel_advancedoption(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $channel = ios_channel($account, $r->get('subchid'));
    if ($channel === null) {
        return reply_fail(1, '渠道不存在');
    }
    $s = ios_channel_settings($channel);
    $versions = [];
    foreach (ios_versions((int)$channel['subchid']) as $version) {
        $versions[] = [
            'gamever' => (string)$version['gamever'],
            'gamevername' => (string)$version['gamevername'],
            'vercode' => (string)$version['vercode'],
        ];
    }
    return reply_ok([
        'dir' => (string)$channel['patchdir'],
        'forceflag' => (string)($s['fuflag'] ?? '0'),
        'verdesc' => (string)($s['verdesc'] ?? ''),
        'net' => (int)($s['network'] ?? $channel['network']),
        'publishtime' => (string)($s['rtime'] ?? ''),
        'predload' => (string)($s['predflag'] ?? '0'),
        'district' => (string)($s['area'] ?? ''),
        'phoneflag' => (string)($s['dev_mode'] ?? '0'),
        'phone' => (string)($s['devmodel'] ?? ''),
        'verflag' => (string)($s['verflag'] ?? '0'),
        'ver' => (string)($s['verlist'] ?? ''),
        'appflag' => (string)($s['appflag'] ?? '0'),
        'minupvar' => (string)($s['minver'] ?? '0'),
        'vercode' => $versions,
        'wfmode' => (int)($s['wfmode'] ?? 0),
        'wnfmode' => (int)($s['wnfmode'] ?? 0),
        'npmode' => (int)($s['npmode'] ?? 0),
        'fnmode' => (int)($s['fnmode'] ?? 0),
    ]);
}

return [
    'getList' => 'ioschannel_getlist',
    'getVerList' => 'ioschannel_getverlist',
    'redactChannel' => 'ioschannel_redactchannel',
    'advancedOption' => 'ioschannel_advancedoption',
];
