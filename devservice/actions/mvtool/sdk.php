<?php
// mvtool.php: the SDK package and check rules on offer ("customsdk") and the
// merge tool's dex rules ("getDexConfig").

declare(strict_types=1);

require_once __DIR__ . '/../../lib/lists.php';
require_once __DIR__ . '/../../lib/selfupdate.php';

// What the account's profile names: "sdkmd5"/"sdkurl" (the SDK package),
// "rulemd5"/"ruleurl" (the check rules); nothing by default. An address
// beginning with "/" is a file of this stand-in ("/files/sdk/..."), answered
// as an absolute address of the server the request reached.
function mvtool_customsdk(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $profile = account_profile($account);
    $data = [];
    foreach (['sdkmd5', 'sdkurl', 'rulemd5', 'ruleurl'] as $key) {
        $data[$key] = (string)($profile[$key] ?? '');
    }
    foreach (['sdkurl', 'ruleurl'] as $key) {
        $data[$key] = selfupdate_absolute($data[$key], $r->path);
    }
    return reply_ok($data);
}

// The merge tool's main-dex rules, base64 in "data": the profile's
// "dexrules" when it names some, else the default below.
function mvtool_getdexconfig(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $profile = account_profile($account);
    $rules = (string)($profile['dexrules'] ?? sdk_default_dex_rules());
    return reply_ok(base64_encode($rules));
}

function sdk_default_dex_rules(): string
{
    return "# Classes the Movane SDK needs in the main dex file\n"
        . "com/movane/sdk/MovaneApp.class\n"
        . "com/movane/sdk/MovaneApp\$*.class\n"
        . "com/movane/sdk/update/**\n";
}

return [
    'customsdk' => 'mvtool_customsdk',
    'getDexConfig' => 'mvtool_getdexconfig',
];
