<?php
// mvtool.php: self-update ("wexlorupdate", self-update form), SDK packages, signing files and batch tools.
// An action is one function that takes the Request and returns its reply
// (reply_ok / reply_fail, lib/front.php); list it in the table below.

declare(strict_types=1);

require_once __DIR__ . '/../lib/lists.php';

// The SDK package and the integration-check rules on offer: none unless the
// account's profile names them ("sdkmd5", "sdkurl", "rulemd5", "ruleurl").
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
    return reply_ok($data);
}

serve([
    'customsdk' => 'mvtool_customsdk',
]);
