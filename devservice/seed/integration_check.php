<?php
// Demo data of the integration check page (SDK集成 > 集成校验) for the Android
// demo account:
// - the check rules it is offered ("customsdk": "rulemd5", "ruleurl"), the
//   archive files/checkrules/movane-rules-1.zip: type "movane", versions
//   "3.2.0" and "3.2.1", each with the subpackage and the hot-update set;
// - packages to check in files/checksdk/ below the state folder
//   (build/devservice-state/files/checksdk/ with scripts/run), built with
//   Debian's aapt and aapt2:
//     movane-ok.apk          passes (集成成功)
//     movane-incomplete.apk  lacks assets/movane/sdk.properties (集成异常)
//     movane-nohot.apk       lacks the hot-update part: the notice, then 集成成功
//     unity-game.apk         an SDK type without rules: the page asks first
//     movane-bundle.aab      an App Bundle that passes
//     movane-80001.ipa       an IPA of the account (passes), other-app.ipa one of another (集成异常)
// Without aapt (scripts/install-deps) the APKs and the bundle are not built.

declare(strict_types=1);

require_once __DIR__ . '/../lib/lists.php';
require_once __DIR__ . '/../lib/zip.php';

const INTCHECK_FRAMEWORK_RES = '/usr/share/android-framework-res/framework-res.apk';

// The rule sets: the entries a package must hold, and the hot-update part.
function intcheck_rule_entries(): array
{
    $lists = [
        'update/compare_file_regeng.json' => [
            'files' => ['AndroidManifest.xml', 'classes.dex', 'assets/movane/sdk.properties'],
            'hotupdate' => ['assets/movane/hotupdate.properties'],
        ],
        'subpackage/compare_file_fenbao.json' => [
            'files' => ['AndroidManifest.xml', 'classes.dex', 'assets/movane/sdk.properties',
                        'assets/movane/subpackage.properties'],
            'hotupdate' => ['assets/movane/hotupdate.properties'],
        ],
    ];
    $entries = [];
    foreach (['3.2.0', '3.2.1'] as $version) {
        foreach ($lists as $name => $list) {
            $entries[] = ['name' => "movane/$version/$name",
                          'bytes' => json_encode($list, JSON_PRETTY_PRINT | JSON_UNESCAPED_SLASHES) . "\n"];
        }
        foreach (['subpackage' => 'fenbao', 'update' => 'regeng'] as $set => $word) {
            foreach (['l' => 'landscape', 'p' => 'portrait'] as $letter => $orientation) {
                $entries[] = ['name' => "movane/$version/$set/compare_content_{$word}_$letter.xml",
                              'bytes' => "<compare sdk=\"$version\" orientation=\"$orientation\">\n"
                                  . "  <activity name=\"com.movane.sdk.update.UpdateActivity\"/>\n</compare>\n"];
            }
            $entries[] = ['name' => "movane/$version/$set/res/values/movane_strings.xml",
                          'bytes' => "<resources><string name=\"movane_update\">更新</string></resources>\n"];
        }
    }
    return $entries;
}

function intcheck_manifest(array $meta): string
{
    $xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        . "<manifest xmlns:android=\"http://schemas.android.com/apk/res/android\" package=\"com.movane.demo.game\""
        . " android:versionCode=\"12\" android:versionName=\"1.2\">\n  <application android:label=\"Demo\">\n";
    foreach ($meta as $name => $value) {
        $xml .= "    <meta-data android:name=\"$name\" android:value=\"" . htmlspecialchars($value) . "\"/>\n";
    }
    return $xml . "  </application>\n</manifest>\n";
}

// An APK (aapt) or, with $bundle, an App Bundle (aapt2's protocol-buffer
// manifest below base/manifest/) holding $files (name => bytes). The result
// is kept in a cache of the machine's temporary folder under a digest of
// what went into it: the stand-in seeds every fresh state folder, and the
// tests start many.
function intcheck_build(string $out, array $meta, array $files, bool $bundle): bool
{
    $tool = trim((string)@shell_exec($bundle ? 'command -v aapt2' : 'command -v aapt'));
    if ($tool === '' || !is_file(INTCHECK_FRAMEWORK_RES)) {
        return false;
    }
    $manifest = intcheck_manifest($meta);
    $cache = sys_get_temp_dir() . '/movane-devservice-seed-cache';
    $cached = "$cache/" . md5(json_encode([$manifest, $files, $bundle, 1])) . ($bundle ? '.aab' : '.apk');
    @mkdir(dirname($out), 0755, true);
    if (is_file($cached) && copy($cached, $out)) {
        return true;
    }
    $work = sys_get_temp_dir() . '/mv-intcheck-seed-' . getmypid() . '-' . md5($out);
    @mkdir("$work/raw", 0700, true);
    file_put_contents("$work/AndroidManifest.xml", $manifest);
    $linked = "$work/linked.zip";
    if ($bundle) {
        $command = escapeshellarg($tool) . ' link --proto-format -I ' . escapeshellarg(INTCHECK_FRAMEWORK_RES)
            . ' --manifest ' . escapeshellarg("$work/AndroidManifest.xml") . ' -o ' . escapeshellarg($linked) . ' 2>&1';
    } else {
        foreach ($files as $name => $bytes) {
            @mkdir(dirname("$work/raw/$name"), 0700, true);
            file_put_contents("$work/raw/$name", $bytes);
        }
        $command = escapeshellarg($tool) . ' package -f -M ' . escapeshellarg("$work/AndroidManifest.xml")
            . ' -I ' . escapeshellarg(INTCHECK_FRAMEWORK_RES) . ' -F ' . escapeshellarg($linked) . ' '
            . escapeshellarg("$work/raw") . ' 2>&1';
    }
    exec($command, $output, $status);
    $ok = $status === 0 && is_file($linked);
    if ($ok && $bundle) {
        $entries = [];
        foreach (['AndroidManifest.xml' => 'base/manifest/AndroidManifest.xml', 'resources.pb' => 'base/resources.pb']
                 as $name => $inBundle) {
            $bytes = shell_exec('unzip -p ' . escapeshellarg($linked) . ' ' . escapeshellarg($name) . ' 2>/dev/null');
            if (is_string($bytes) && $bytes !== '') {
                $entries[] = ['name' => $inBundle, 'bytes' => $bytes];
            }
        }
        foreach ($files as $name => $bytes) {
            $entries[] = ['name' => $name === 'classes.dex' ? 'base/dex/classes.dex' : "base/$name", 'bytes' => $bytes];
        }
        $entries[] = ['name' => 'BundleConfig.pb', 'bytes' => ''];
        zip_write($linked, $entries);
    }
    if ($ok) {
        @mkdir($cache, 0755, true);
        $temp = "$cached.tmp" . getmypid();
        if (copy($linked, $temp)) {
            rename($temp, $cached);
        }
        $ok = copy($linked, $out);
    }
    exec('rm -rf ' . escapeshellarg($work));
    return $ok;
}

function intcheck_ipa(string $out, string $appId, string $secid): void
{
    $plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        . "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        . "<plist version=\"1.0\"><dict>\n"
        . "<key>CFBundleIdentifier</key><string>com.movane.demo.game</string>\n"
        . "<key>CFBundleShortVersionString</key><string>1.2.0</string>\n"
        . "<key>MOVANE_APPID</key><integer>$appId</integer>\n"
        . "<key>MOVANE_VERCODE</key><integer>12</integer>\n"
        . "<key>Movane_secid</key><string>$secid</string>\n"
        . "</dict></plist>\n";
    zip_write($out, [
        ['name' => 'Payload/Demo.app/Info.plist', 'bytes' => $plist],
        ['name' => 'Payload/Demo.app/Demo', 'bytes' => "\xcf\xfa\xed\xfe demo executable\n", 'mode' => 0755],
    ]);
}

return function (array $android, array $ios): void {
    $id = (int)$android['id'];
    $relative = 'checkrules/movane-rules-1.zip';
    $archive = state_path('files/' . $relative);
    zip_write($archive, intcheck_rule_entries());
    // The account as it stands now: earlier areas may have changed its profile.
    $account = account_by_id($id) ?? $android;
    $profile = account_profile($account);
    $profile['rulemd5'] = md5_file($archive);
    $profile['ruleurl'] = '/files/' . $relative;
    account_profile_save($id, $profile);

    $secid = account_secid($account);
    $sdk = ['movane_sdktype' => 'movane', 'MainChId' => (string)$id, 'ClientChId' => 'demo_store',
            'movane_secid' => $secid, 'movane_app' => 'com.movane.sdk.MovaneApp'];
    $full = [
        'classes.dex' => "dex\n035\0" . str_repeat('movane demo game ', 64),
        'assets/movane/sdk.properties' => "version=3.2.1\n",
        'assets/movane/hotupdate.properties' => "hotupdate=1\n",
        'assets/movane/subpackage.properties' => "subpackage=1\n",
    ];
    $folder = state_path('files/checksdk');
    $packages = [
        ['movane-ok.apk', $sdk + ['movane_sdkver' => '3.2.1', 'movane_show' => '0'], $full, false],
        ['movane-incomplete.apk', $sdk + ['movane_sdkver' => '3.2.0', 'movane_show' => '1'],
         array_diff_key($full, ['assets/movane/sdk.properties' => 1]), false],
        ['movane-nohot.apk', $sdk + ['movane_sdkver' => '3.2.1', 'movane_show' => '1'],
         array_diff_key($full, ['assets/movane/hotupdate.properties' => 1]), false],
        ['unity-game.apk', ['movane_sdktype' => 'unity', 'movane_sdkver' => '1.0', 'movane_show' => '0'] + $sdk,
         $full, false],
        ['movane-bundle.aab', $sdk + ['movane_sdkver' => '3.2.1', 'movane_show' => '0'], $full, true],
    ];
    foreach ($packages as [$name, $meta, $files, $bundle]) {
        intcheck_build("$folder/$name", $meta, $files, $bundle);
    }
    intcheck_ipa("$folder/movane-$id.ipa", (string)$id, $secid);
    intcheck_ipa("$folder/other-app.ipa", '70001', $secid);
};
