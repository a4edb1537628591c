<?php
// The admin home page of the two demo accounts: the address "SDK下载" opens
// for the Android account (a small package below files/, served by the
// stand-in; a relative address that "customsdk" answers absolute) and the
// secid of the iOS account, which its packages must carry.

declare(strict_types=1);

require_once __DIR__ . '/../lib/lists.php';
require_once __DIR__ . '/../lib/zip.php';

return function (array $android, array $ios): void {
    $profile = account_profile($android);
    if (!isset($profile['sdkurl'])) {
        $relative = 'files/sdk/movane-sdk-android.zip';
        $target = state_path($relative);
        if (!is_dir(dirname($target)) && !@mkdir(dirname($target), 0700, true) && !is_dir(dirname($target))) {
            throw new RuntimeException('cannot create ' . dirname($target));
        }
        zip_write($target, [
            ['name' => 'README.txt', 'bytes' => "Movane SDK (stand-in)\n接入说明见 Movane 开发者文档。\n"],
            ['name' => 'libs/movane-sdk.aar', 'bytes' => str_repeat("movane sdk stand-in\n", 64)],
        ]);
        $profile['sdkurl'] = '/' . $relative;
        account_profile_save((int)$android['id'], $profile);
    }

    // Kept in the profile, so that "basicinfo" and the IPA checks read one value.
    $iosProfile = account_profile($ios);
    if (!isset($iosProfile['secid'])) {
        $iosProfile['secid'] = account_secid($ios);
        account_profile_save((int)$ios['id'], $iosProfile);
    }
};
