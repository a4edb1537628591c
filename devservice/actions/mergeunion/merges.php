<?php
// mergeunion.php: merging an account's channels into a main channel. The
// merge script answers "code" as a JSON number. Table: schema/merges.php.
//
// A channel (known by its ClientChId) belongs to at most one merge, as its
// main channel or as a member. The candidates for a main channel are the
// account's channels that are no member of a merge; those that can be merged
// into a main channel are the others that are in no merge, and its own
// members.

declare(strict_types=1);

require_once __DIR__ . '/../../lib/lists.php';

function merge_reply(int $code, string $msg, $data = []): array
{
    return ['code' => $code, 'msg' => $msg, 'data' => $data];
}

// The request's account when "chid" is its main channel id, or the refusal.
function merge_account(Request $r)
{
    $account = request_account($r);
    if ($account === null) {
        return merge_reply(102, '请先登录');
    }
    if ($r->get('chid') !== (string)$account['id']) {
        return merge_reply(2, '渠道不存在');
    }
    return $account;
}

function merge_members(string $members): array
{
    return array_values(array_filter(array_map('trim', explode('+', $members)), fn ($m) => $m !== ''));
}

function merge_rows(int $accountId): array
{
    return db_query('SELECT * FROM merges WHERE account_id = ? ORDER BY id', [$accountId]);
}

// ClientChId => package of the account's channels (the first channel of a ClientChId wins).
function merge_channels(int $accountId): array
{
    $channels = [];
    foreach (db_query("SELECT cpmeta, pkgname FROM channels WHERE account_id = ? AND cpmeta != '' ORDER BY chid",
                 [$accountId]) as $row) {
        $channels[(string)$row['cpmeta']] ??= (string)$row['pkgname'];
    }
    return $channels;
}

// ClientChId => id of the merge it belongs to (as main or member).
function merge_taken(int $accountId): array
{
    $taken = [];
    foreach (merge_rows($accountId) as $row) {
        $taken[(string)$row['main']] = (int)$row['id'];
        foreach (merge_members((string)$row['members']) as $member) {
            $taken[$member] = (int)$row['id'];
        }
    }
    return $taken;
}

function merge_of_main(int $accountId, string $main): ?array
{
    return db_row('SELECT * FROM merges WHERE account_id = ? AND main = ?', [$accountId, $main]);
}

// What may be merged into $main: channels in no merge, and $main's own members.
function merge_candidates(int $accountId, string $main): array
{
    $own = merge_of_main($accountId, $main);
    $ownId = $own ? (int)$own['id'] : -1;
    $taken = merge_taken($accountId);
    $names = [];
    foreach (array_keys(merge_channels($accountId)) as $cpmeta) {
        $cpmeta = (string)$cpmeta;
        if ($cpmeta !== $main && (!isset($taken[$cpmeta]) || $taken[$cpmeta] === $ownId)) {
            $names[] = $cpmeta;
        }
    }
    return $names;
}

function mergeunion_get_mergelist(Request $r): array
{
    $account = merge_account($r);
    if (!isset($account['id'])) {
        return $account;
    }
    $list = [];
    foreach (merge_rows((int)$account['id']) as $row) {
        $list[] = ['id' => (string)$row['id'], 'mixcpmeta' => (string)$row['main'],
                   'ch_cpmeta' => (string)$row['members'], 'pkgname' => (string)$row['pkgname']];
    }
    return merge_reply(0, 'success', $list);
}

function mergeunion_get_mergeto(Request $r): array
{
    $account = merge_account($r);
    if (!isset($account['id'])) {
        return $account;
    }
    $accountId = (int)$account['id'];
    $taken = merge_taken($accountId);
    $list = [];
    foreach (merge_channels($accountId) as $cpmeta => $pkgname) {
        $cpmeta = (string)$cpmeta;
        $merge = $taken[$cpmeta] ?? null;
        $ownMain = $merge !== null && merge_of_main($accountId, $cpmeta) !== null;
        if ($merge === null || $ownMain) {
            $list[] = ['cpmeta' => $cpmeta, 'pkgname' => $pkgname];
        }
    }
    return merge_reply(0, 'success', $list);
}

// A main channel of the request: "mixcpmeta" must be a candidate, "pkg"
// (when given) its package.
function merge_main(Request $r, int $accountId)
{
    $main = $r->get('mixcpmeta');
    $channels = merge_channels($accountId);
    if ($main === '' || !isset($channels[$main])) {
        return merge_reply(3, "主渠道 $main 不存在");
    }
    $pkg = $r->get('pkg');
    if ($pkg !== '' && $pkg !== $channels[$main]) {
        return merge_reply(3, "主渠道 $main 的包名不是 $pkg");
    }
    return $main;
}

function mergeunion_get_mergecplist(Request $r): array
{
    $account = merge_account($r);
    if (!isset($account['id'])) {
        return $account;
    }
    $accountId = (int)$account['id'];
    $main = merge_main($r, $accountId);
    if (!is_string($main)) {
        return $main;
    }
    $own = merge_of_main($accountId, $main);
    return merge_reply(0, 'success', [
        'cpmetalist' => merge_candidates($accountId, $main),
        'mergecplist' => $own ? merge_members((string)$own['members']) : [],
    ]);
}

function mergeunion_save_merge_check(Request $r): array
{
    $account = merge_account($r);
    if (!isset($account['id'])) {
        return $account;
    }
    $accountId = (int)$account['id'];
    $main = merge_main($r, $accountId);
    if (!is_string($main)) {
        return $main;
    }
    $members = merge_members($r->get('cpmeta'));
    if ($members === []) {
        return merge_reply(4, '合并渠道不能为空');
    }
    $candidates = array_flip(merge_candidates($accountId, $main));
    foreach ($members as $member) {
        if (!isset($candidates[$member])) {
            return merge_reply(5, "渠道 $member 不能合并到 $main");
        }
    }
    $members = array_values(array_unique($members));
    db_query(
        'INSERT INTO merges (account_id, main, members, pkgname) VALUES (?, ?, ?, ?)
         ON CONFLICT (account_id, main) DO UPDATE SET members = excluded.members, pkgname = excluded.pkgname',
        [$accountId, $main, implode('+', $members), merge_channels($accountId)[$main]]
    );
    return merge_reply(0, '保存成功');
}

function mergeunion_merge_del(Request $r): array
{
    $account = merge_account($r);
    if (!isset($account['id'])) {
        return $account;
    }
    $id = $r->get('mergeid');
    if (!preg_match('/^[0-9]{1,18}$/', $id)
        || db_row('SELECT id FROM merges WHERE id = ? AND account_id = ?', [(int)$id, (int)$account['id']]) === null) {
        return merge_reply(6, '合并记录不存在');
    }
    db_query('DELETE FROM merges WHERE id = ?', [(int)$id]);
    return merge_reply(0, '删除成功');
}

return [
    'get_mergelist' => 'mergeunion_get_mergelist',
    'get_mergeto' => 'mergeunion_get_mergeto',
    'get_mergecplist' => 'mergeunion_get_mergecplist',
    'save_merge_check' => 'mergeunion_save_merge_check',
    'merge_del' => 'mergeunion_merge_del',
];
