<?php
// Demo data of the SDK integration: the SDK package the Android demo account
// is offered ("customsdk"), a small APK under files/sdk/.

declare(strict_types=1);

require_once __DIR__ . '/../lib/lists.php';
require_once __DIR__ . '/../lib/zip.php';

return function (array $android, array $ios): void {
    $relative = 'sdk/movane-sdk-3.2.1.apk';
    $path = state_path('files/' . $relative);
    zip_write($path, [
        ['name' => 'AndroidManifest.xml', 'bytes' => "<manifest package=\"com.movane.sdk\" android:versionName=\"3.2.1\"/>\n"],
        ['name' => 'classes.dex', 'bytes' => "dex\n035\0" . str_repeat('movane sdk classes ', 256)],
        ['name' => 'res/layout/movane_update_dialog.xml', 'bytes' => "<LinearLayout/>\n"],
        ['name' => 'assets/movane/sdk.properties', 'bytes' => "version=3.2.1\n"],
    ]);
    $profile = account_profile($android);
    $profile['sdkmd5'] = md5_file($path);
    $profile['sdkurl'] = '/files/' . $relative;
    account_profile_save((int)$android['id'], $profile);
};
