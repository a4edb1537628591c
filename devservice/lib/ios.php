<?php
// Shared by the iOS actions (ioschannel.php, sdktrialios.php, sdkcomios.php):
// an account's iOS channels and versions, and what an uploaded IPA holds.

declare(strict_types=1);

require_once __DIR__ . '/lists.php';
require_once __DIR__ . '/ipa.php';

// Channels and versions added within this many seconds ask for a
// confirmation before they are deleted (codes 1030 and 1010).
const IOS_RECENT_SECONDS = 3 * 24 * 3600;

// The address of a file below the state folder's files/, as the request saw
// this stand-in ("/net" kept for the alternate set).
function ios_file_url(Request $r, string $path): string
{
    if ($path === '' || !str_starts_with($path, 'files/')) {
        return '';
    }
    $host = $_SERVER['HTTP_HOST'] ?? '127.0.0.1';
    $prefix = str_starts_with($r->path, '/net/') ? '/net' : '';
    return "http://$host$prefix/" . implode('/', array_map('rawurlencode', explode('/', $path)));
}

// The channel $subchid of the account, or null.
function ios_channel(array $account, string $subchid): ?array
{
    if (preg_match('/^[0-9]{1,18}$/', $subchid) !== 1) {
        return null;
    }
    return db_row('SELECT * FROM ios_channels WHERE subchid = ? AND account_id = ?', [(int)$subchid, (int)$account['id']]);
}

// The channel's versions, newest first.
function ios_versions(int $subchid): array
{
    return db_query('SELECT * FROM ios_versions WHERE subchid = ? ORDER BY gamever DESC', [$subchid]);
}

function ios_latest_version(int $subchid): ?array
{
    return db_row('SELECT * FROM ios_versions WHERE subchid = ? ORDER BY gamever DESC LIMIT 1', [$subchid]);
}

function ios_is_recent(string $created): bool
{
    $time = strtotime($created . ' UTC');
    return $time !== false && time() - $time < IOS_RECENT_SECONDS;
}

function ios_channel_settings(array $channel): array
{
    $settings = json_decode((string)$channel['settings'], true);
    return is_array($settings) ? $settings : [];
}

// "12.50MB" (or "0.71KB"): the size column of the version list.
function ios_size_text(int $bytes): string
{
    return $bytes >= 1048576 ? sprintf('%.2fMB', $bytes / 1048576) : sprintf('%.2fKB', $bytes / 1024);
}

// The IPA that uploadfile.php took as $fileid for the account with part
// $part, with what its Info.plist says ("info"), or a refusal.
function ios_uploaded_ipa(array $account, string $fileid, string $part): array
{
    if (preg_match('/^[0-9]{1,18}$/', $fileid) !== 1) {
        return reply_fail(3, '文件ID无效,请重新上传IPA');
    }
    $upload = db_row('SELECT * FROM uploads WHERE fileid = ?', [(int)$fileid]);
    if ($upload === null || (string)$upload['part'] !== $part
        || (int)($upload['account_id'] ?? 0) !== (int)$account['id']) {
        return reply_fail(3, '文件ID无效,请重新上传IPA');
    }
    $info = ipa_info(state_path((string)$upload['path']));
    if ($info === null) {
        return reply_fail(4, 'IPA解析失败');
    }
    if ((string)($info['MOVANE_APPID'] ?? '') !== (string)$account['id']) {
        return reply_fail(4, 'IPA的MOVANE_APPID与账号不符');
    }
    if ((string)($info['Movane_secid'] ?? '') !== account_secid($account)) {
        return reply_fail(4, 'IPA的movane_secid与账号不符');
    }
    return ['upload' => $upload, 'info' => $info];
}

// The next free sub-channel id of the account: account id * 1000 + n.
function ios_next_subchid(int $accountId): int
{
    $row = db_row('SELECT MAX(subchid) AS top FROM ios_channels WHERE account_id = ?', [$accountId]);
    $top = (int)($row['top'] ?? 0);
    return max($top + 1, $accountId * 1000 + 1);
}
