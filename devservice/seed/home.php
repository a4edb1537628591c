<?php
// The admin home page of the iOS demo account: the secid its packages must
// carry. (What "SDK下载" opens for the Android account is the SDK package that
// seed/integration.php offers through "customsdk".)

declare(strict_types=1);

require_once __DIR__ . '/../lib/lists.php';

return function (array $android, array $ios): void {
    // Kept in the profile, so that "basicinfo" and the IPA checks read one value.
    $iosProfile = account_profile($ios);
    if (!isset($iosProfile['secid'])) {
        $iosProfile['secid'] = account_secid($ios);
        account_profile_save((int)$ios['id'], $iosProfile);
    }
};
