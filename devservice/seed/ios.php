<?php
// Demo data of the iOS side: the iOS account's channels (more than one page
// of them), channels with several versions, one with a single version and one
// with none, each version downloadable from files/ios/.

declare(strict_types=1);

require_once __DIR__ . '/../lib/zip.php';
require_once __DIR__ . '/../lib/lists.php';

// Writes a small IPA for a seeded version and returns its path below the state folder.
function seed_ios_ipa(array $account, int $subchid, int $gamever, string $bundle, string $name, string $code): string
{
    $appid = (int)$account['id'];
    $secid = account_secid($account);
    $relative = "files/ios/$subchid/$gamever.ipa";
    $plist = '<?xml version="1.0" encoding="UTF-8"?>' . "\n"
        . '<plist version="1.0"><dict>'
        . "<key>CFBundleIdentifier</key><string>$bundle</string>"
        . "<key>CFBundleShortVersionString</key><string>$name</string>"
        . "<key>MOVANE_VERCODE</key><integer>$code</integer>"
        . "<key>MOVANE_APPID</key><integer>$appid</integer>"
        . "<key>Movane_secid</key><string>$secid</string>"
        . '</dict></plist>' . "\n";
    zip_write(state_path($relative), [
        ['name' => 'Payload/', 'bytes' => ''],
        ['name' => 'Payload/Demo.app/', 'bytes' => ''],
        ['name' => 'Payload/Demo.app/Info.plist', 'bytes' => $plist],
        ['name' => 'Payload/Demo.app/Demo', 'bytes' => str_repeat("demo $subchid $gamever\n", 2000), 'mode' => 0755],
    ]);
    return $relative;
}

return function (array $android, array $ios): void {
    $account = (int)$ios['id'];
    $names = ['App Store', 'TestFlight 内测', '企业签名', '爱思助手', 'PP助手', '同步推', 'XY助手', '海马助手',
        'iTools', '91助手', '快用苹果助手', '果盘', '当乐', '九游', '4399', 'UC', '百度', '360', '小米互娱',
        '腾讯', '网易', 'App Store 海外', '新渠道'];
    // Versions per channel: the first has four, the second one, the third none.
    $versionCounts = [4, 1, 0, 3, 2, 2, 1, 1, 2, 1, 1, 2, 1, 1, 1, 2, 1, 1, 1, 1, 1, 3, 1];
    $old = gmdate('Y-m-d H:i:s', time() - 30 * 24 * 3600);
    foreach ($names as $i => $name) {
        $subchid = $account * 1000 + $i + 1;
        $bundle = $i === 0 ? 'com.movane.demo' : 'com.movane.demo.ch' . ($i + 1);
        // The last channel is new: deleting it asks first.
        $created = $i === count($names) - 1 ? gmdate('Y-m-d H:i:s', time() - 3600) : $old;
        // Two offline channels, one of them with a release time.
        $overflag = in_array($i, [4, 7], true) ? '1' : '0';
        $settings = $i === 4 ? ['rtime' => gmdate('Y-m-d', time() + 7 * 24 * 3600) . ' 10:00:00'] : [];
        db_query(
            'INSERT INTO ios_channels (subchid, account_id, cpmeta, chname, pkgname, patchdir, overflag, settings, created)
             VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)',
            [$subchid, $account, 'ios' . (1001 + $i), $name, $bundle, 'Data/', $overflag,
             json_encode((object)$settings, JSON_UNESCAPED_UNICODE), $created]
        );
        for ($v = 0; $v < $versionCounts[$i]; ++$v) {
            $versionName = '1.0.' . $v;
            $code = (string)(100 + $v);
            db_query(
                'INSERT INTO ios_versions (subchid, gamevername, vercode, publishflag, forceflag, verdesc, usercnt, modifydate, created)
                 VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)',
                [$subchid, $versionName, $code, '1', $v === 2 ? '1' : '0',
                 $v === 0 ? '首个版本' : "修复问题,优化体验($versionName)", (($i + 1) * 37 + $v * 11) % 500,
                 date('Y-m-d H:i:s', time() - (40 - $v) * 24 * 3600), $old]
            );
            $gamever = (int)db()->lastInsertId();
            $path = seed_ios_ipa($ios, $subchid, $gamever, $bundle, $versionName, $code);
            db_query('UPDATE ios_versions SET path = ?, md5 = ?, size = ? WHERE gamever = ?',
                [$path, md5_file(state_path($path)), filesize(state_path($path)), $gamever]);
        }
    }
};
