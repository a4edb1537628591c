<?php
// Demo package for the batch update dialog of the channel list, in
// files/batchupdate/ below the state folder (build/devservice-state/files/batchupdate/
// with scripts/run): a signed APK of the Android demo account's first game,
// versionCode 150, two pieces long. Sent to many channels with "batch", it
// becomes their newest version, except where a channel already has a higher
// one (the first channel has 190) or a revert is set: those lines of the
// result table tell why. Without aapt (scripts/install-deps) nothing is built.

declare(strict_types=1);

require_once __DIR__ . '/../lib/demoapk.php';
require_once __DIR__ . '/../lib/lists.php';

return function (array $android, array $ios): void {
    $id = (int)$android['id'];
    $name = 'xqzj-batchupdate-150.apk';
    batch_seed_apk(state_path("files/batchupdate/$name"), 'com.movane.xqzj', 150, [
        'MainChId' => (string)$id,
        'ClientChId' => 'xqzj_official',
        'movane_secid' => account_secid($android),
        'movane_app' => 'com.movane.sdk.MovaneApp',
        'movane_vercode' => '30',
    ], ['android.permission.INTERNET'], batch_seed_bytes(5600000, $name));
};
