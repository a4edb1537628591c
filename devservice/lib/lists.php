<?php
// Shared by the actions that answer for an account: who is asking, and the
// paged list replies ({"list": [...], "pagecode": n, "pagecount": n, "total": n}).

declare(strict_types=1);

// The account whose key opened the request, or null for a request that no
// account's key opened (plain form, unknown "chid").
function request_account(Request $r): ?array
{
    return $r->account;
}

function reply_no_account(): array
{
    return reply_fail(102, '账号无效，请重新登录');
}

// One page of $rows as the list pages read it; "pagecode" and "pagesize" come
// from the request (1 and $defaultSize when missing or not numbers).
function list_reply(Request $r, array $rows, int $defaultSize = 20): array
{
    $size = (int)$r->get('pagesize', (string)$defaultSize);
    if ($size < 1) {
        $size = $defaultSize;
    }
    $page = max(1, (int)$r->get('pagecode', '1'));
    $total = count($rows);
    return reply_ok([
        'list' => array_values(array_slice($rows, ($page - 1) * $size, $size)),
        'pagecode' => $page,
        'pagecount' => max(1, (int)ceil($total / $size)),
        'total' => $total,
    ]);
}

// The account's profile (further members of the login reply and the
// account's settings), as an array.
function account_profile(array $account): array
{
    $profile = json_decode((string)($account['profile'] ?? '{}'), true);
    return is_array($profile) ? $profile : [];
}

// The account's secid: what "basicinfo" reports and what the account's
// packages carry as their secid. A test account may set its own in the profile.
function account_secid(array $account): string
{
    $profile = account_profile($account);
    $id = (int)$account['id'];
    return (string)($profile['secid'] ?? substr(md5("secid:$id"), 0, 16));
}

function account_profile_save(int $id, array $profile): void
{
    db_query('UPDATE accounts SET profile = ? WHERE id = ?', [json_encode((object)$profile, JSON_UNESCAPED_UNICODE), $id]);
}
