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

require_once __DIR__ . '/../lib/zip.php';

const BATCH_FRAMEWORK_RES = '/usr/share/android-framework-res/framework-res.apk';

function batch_seed_apk(string $out, string $package, int $vercode, array $meta, array $permissions, string $payload): bool
{
    $aapt = trim((string)@shell_exec('command -v aapt'));
    if ($aapt === '' || !is_file(BATCH_FRAMEWORK_RES)) {
        return false;
    }
    $work = sys_get_temp_dir() . '/mv-batch-seed-' . getmypid() . '-' . $vercode;
    @mkdir("$work/raw/META-INF", 0700, true);
    @mkdir("$work/raw/assets", 0700, true);
    $xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        . "<manifest xmlns:android=\"http://schemas.android.com/apk/res/android\" package=\"$package\""
        . " android:versionCode=\"$vercode\" android:versionName=\"3.0.$vercode\">\n";
    foreach ($permissions as $permission) {
        $xml .= "  <uses-permission android:name=\"$permission\"/>\n";
    }
    $xml .= "  <application android:label=\"Demo\">\n";
    foreach ($meta as $name => $value) {
        $xml .= "    <meta-data android:name=\"$name\" android:value=\"" . htmlspecialchars($value) . "\"/>\n";
    }
    $xml .= "  </application>\n</manifest>\n";
    file_put_contents("$work/AndroidManifest.xml", $xml);
    file_put_contents("$work/raw/META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nCreated-By: movane demo\r\n");
    file_put_contents("$work/raw/META-INF/CERT.SF", "Signature-Version: 1.0\r\n");
    file_put_contents("$work/raw/META-INF/CERT.RSA", str_repeat("\x30\x82", 64));
    file_put_contents("$work/raw/assets/game.bin", $payload);
    @mkdir(dirname($out), 0700, true);
    $command = escapeshellarg($aapt) . ' package -f -0 bin -M ' . escapeshellarg("$work/AndroidManifest.xml")
        . ' -I ' . escapeshellarg(BATCH_FRAMEWORK_RES) . ' -F ' . escapeshellarg($out) . ' '
        . escapeshellarg("$work/raw") . ' 2>&1';
    exec($command, $output, $status);
    foreach (['raw/META-INF/MANIFEST.MF', 'raw/META-INF/CERT.SF', 'raw/META-INF/CERT.RSA', 'raw/assets/game.bin',
              'AndroidManifest.xml'] as $file) {
        @unlink("$work/$file");
    }
    @rmdir("$work/raw/META-INF");
    @rmdir("$work/raw/assets");
    @rmdir("$work/raw");
    @rmdir($work);
    return $status === 0 && is_file($out);
}

// Bytes that do not compress, the same for every state folder.
function batch_seed_bytes(int $size, string $seed): string
{
    $bytes = '';
    for ($i = 0; strlen($bytes) < $size; ++$i) {
        $bytes .= hash('sha256', "$seed:$i", true);
    }
    return substr($bytes, 0, $size);
}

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
