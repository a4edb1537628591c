<?php
// mvtool.php: self-update ("wexlorupdate", self-update form), SDK packages, signing files and batch tools.
// An action is one function that takes the Request and returns its reply
// (reply_ok / reply_fail, lib/front.php); list it in the table below.

declare(strict_types=1);

require_once __DIR__ . '/../lib/selfupdate.php';
require_once __DIR__ . '/../lib/lists.php';

// The offer of selfupdate.json (lib/selfupdate.php). "data" is JSON held as
// text; code 10 when nothing is new, also when the console reports the
// offered tools archive as installed already.
function mvtool_wexlorupdate(Request $r): array
{
    $settings = selfupdate_settings();
    $offer = (string)($settings['offer'] ?? 'none');
    $none = reply_fail(10, '已是最新版本');
    $inner = ['wexlor_url' => '', 'wexlor_flag' => '1', 'script_url' => '', 'script_flag' => '0', 'script_md5' => ''];
    switch ($offer) {
    case 'tools':
        $md5 = (string)($settings['script_md5'] ?? '');
        if ($md5 !== '' && strcasecmp($md5, $r->get('script_md5')) === 0) {
            return $none;
        }
        $inner['script_url'] = selfupdate_absolute((string)($settings['script_url'] ?? ''), $r->path);
        $inner['script_flag'] = (string)($settings['script_flag'] ?? '1');
        $inner['script_md5'] = $md5;
        return reply_ok(json_text($inner));
    case 'build-optional':
    case 'build-forced':
        $inner['wexlor_url'] = selfupdate_absolute((string)($settings['wexlor_url'] ?? ''), $r->path);
        $inner['wexlor_flag'] = (string)($settings['wexlor_flag'] ?? ($offer === 'build-forced' ? '0' : '1'));
        return reply_ok(json_text($inner));
    default:
        return $none;
    }
}

// The SDK package and the integration-check rules on offer: none unless the
// account's profile names them ("sdkmd5", "sdkurl", "rulemd5", "ruleurl";
// an address may be a path below the stand-in, "/files/...").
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
    // An address below the stand-in ("/files/...") is answered absolute.
    foreach (['sdkurl', 'ruleurl'] as $key) {
        $data[$key] = selfupdate_absolute($data[$key], $r->path);
    }
    return reply_ok($data);
}

serve([
    'wexlorupdate' => 'mvtool_wexlorupdate',
    'customsdk' => 'mvtool_customsdk',
]);
