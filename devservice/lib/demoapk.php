<?php
// Real APKs for the demo data, built with Debian's aapt: a manifest with the
// package, version and meta-data given, a signature block that the console's
// checks accept (META-INF/MANIFEST.MF, CERT.SF, CERT.RSA) and a payload.
// Used by the seeds of the batch pages.

declare(strict_types=1);

const BATCH_FRAMEWORK_RES = '/usr/share/android-framework-res/framework-res.apk';

// Writes the APK to $out. aapt takes about a second on its framework
// resources, so every APK made is kept in a per-user cache keyed by what went
// into it (the keystore cache's folder): each fresh state folder of the tests
// gets its demo packages at the cost of a copy.
function batch_seed_apk(string $out, string $package, int $vercode, array $meta, array $permissions, string $payload): bool
{
    $cacheDir = getenv('MV_KEYSTORE_CACHE') ?: sys_get_temp_dir() . '/movane-devservice-' . posix_geteuid();
    if (!is_dir($cacheDir) && !@mkdir($cacheDir, 0700, true) && !is_dir($cacheDir)) {
        return demo_apk_build($out, $package, $vercode, $meta, $permissions, $payload);
    }
    $key = md5(json_encode([$package, $vercode, $meta, $permissions, md5($payload), @filemtime(BATCH_FRAMEWORK_RES)]));
    $cached = "$cacheDir/demo-$key.apk";
    @mkdir(dirname($out), 0700, true);
    if (is_file($cached) && @copy($cached, $out)) {
        return true;
    }
    if (!demo_apk_build($out, $package, $vercode, $meta, $permissions, $payload)) {
        return false;
    }
    $temporary = "$cached." . getmypid() . '.tmp';
    if (@copy($out, $temporary)) {
        rename($temporary, $cached);
    }
    return true;
}

function demo_apk_build(string $out, string $package, int $vercode, array $meta, array $permissions, string $payload): bool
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
    // AES-CTR over zeros: the same bytes for the same seed, made at C speed.
    $bytes = openssl_encrypt(str_repeat("\0", $size), 'aes-128-ctr', md5($seed, true), OPENSSL_RAW_DATA, str_repeat("\0", 16));
    if (is_string($bytes) && strlen($bytes) === $size) {
        return $bytes;
    }
    $bytes = '';
    for ($i = 0; strlen($bytes) < $size; ++$i) {
        $bytes .= hash('sha256', "$seed:$i", true);
    }
    return substr($bytes, 0, $size);
}
