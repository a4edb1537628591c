<?php
// Demo packages for the batch update page, in files/batch/ below the state
// folder (build/devservice-state/files/batch/ with scripts/run): real APKs of
// the Android demo account, built with Debian's aapt, for three of its
// channels. Choosing them all on the page shows both roads of "batchmeta":
//   <short>_<store>-whole.apk    a channel that takes packages whole (code "0"),
//                                 asks for the camera: the service points it out
//   <short>_<store>-pieces.apk   a channel that wants pieces (code "10"), three pieces
//   <short>_<store>-obb.apk      needs main.<versionCode>.<package>.obb, which lies beside it
// Without aapt (scripts/install-deps) nothing is built.

declare(strict_types=1);

require_once __DIR__ . '/../lib/demoapk.php';
require_once __DIR__ . '/../lib/zip.php';

return function (array $android, array $ios): void {
    $id = (int)$android['id'];
    $profile = json_decode((string)($android['profile'] ?? ''), true) ?: [];
    $secid = (string)($profile['secid'] ?? substr(md5("secid:$id"), 0, 16));
    $pick = function (bool $whole, int $skip) use ($id): ?array {
        return db_row('SELECT chid, cpmeta, pkgname FROM channels WHERE account_id = ? AND cpmeta <> ? AND verzippatch '
            . ($whole ? '=' : '<>') . " '0' AND pkgname <> '' ORDER BY chid LIMIT 1 OFFSET $skip", [$id, 'PATCH_V3']);
    };
    $packages = [
        ['whole', $pick(true, 0), 310, 30, ['android.permission.INTERNET', 'android.permission.CAMERA'], 300000],
        ['pieces', $pick(false, 0), 320, 20, ['android.permission.INTERNET'], 11000000],
        ['obb', $pick(true, 1), 330, 25, ['android.permission.INTERNET'], 200000],
    ];
    foreach ($packages as [$kind, $channel, $vercode, $sdk, $permissions, $size]) {
        if ($channel === null) {
            continue;
        }
        $name = "{$channel['cpmeta']}-$kind.apk";
        $out = state_path("files/batch/$name");
        $built = batch_seed_apk($out, (string)$channel['pkgname'], $vercode, [
            'MainChId' => (string)$id,
            'ClientChId' => (string)$channel['cpmeta'],
            'movane_secid' => $secid,
            'movane_app' => 'com.movane.sdk.MovaneApp',
            'movane_vercode' => (string)$sdk,
        ], $permissions, batch_seed_bytes($size, $name));
        if ($built && $kind === 'obb') {
            zip_write(state_path("files/batch/main.$vercode.{$channel['pkgname']}.obb"), [
                ['name' => 'assets/obb/data.pak', 'bytes' => batch_seed_bytes(400000, "obb:$name")],
            ]);
        }
    }
};
