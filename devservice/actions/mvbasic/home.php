<?php
// mvbasic.php "basicinfo": what the admin home page shows of an account and
// the values it hands on (the secid that package checks compare with, the
// notification bits, the signing form's account values).

declare(strict_types=1);

require_once __DIR__ . '/../../lib/lists.php';
require_once __DIR__ . '/../../lib/keystore.php';

// The account's game values from its profile, with a default for each.
function mvbasic_gameinfo(array $account): array
{
    $profile = account_profile($account);
    $id = (int)$account['id'];
    $text = function (string $key, string $default) use ($profile): string {
        return (string)($profile[$key] ?? $default);
    };
    return [
        // Text, as the service sends it.
        'gameflag' => (string)(int)($profile['gameflag'] ?? MVBASIC_DEFAULT_GAMEFLAG),
        'keystore' => keystore_of($id) === null ? '0' : '1',
        'mvsecid' => account_secid($account),
        'seckey' => $text('seckey', substr(md5("seckey:$id"), 0, 24)),
        'gamedomain' => $text('gamedomain', "game$id.movane.test"),
        'gamedomainbak' => $text('gamedomainbak', "game$id-bak.movane.test"),
        'resdomain' => $text('resdomain', "res$id.movane.test"),
        'resdomainbak' => $text('resdomainbak', "res$id-bak.movane.test"),
        'gamename' => $text('gamename', (string)$account['nm']),
    ];
}

function mvbasic_basicinfo(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    return reply_ok([
        'gameinfo' => mvbasic_gameinfo($account),
        'accinfo' => ['plat' => (string)$account['plat'], 'is_subpack' => (string)$account['subpack']],
    ]);
}

return [
    'basicinfo' => 'mvbasic_basicinfo',
];
