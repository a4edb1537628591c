<?php
// Demo channel list of the Android demo account: two games, each in the
// usual stores (62 channels, three pages of 25), with main versions and the
// sub versions (diff packages from older versions) of each, and a small APK
// served for every main version under files/versions/. Deterministic.
//
// Channel 1 (官方渠道 of the first game) has 30 main versions (two pages) and
// its newest one 28 sub versions (two pages); every 13th channel has none;
// two channels have a revert set; some are offline, a few with a scheduled
// release; one is the common channel "PATCH_V3".

declare(strict_types=1);

require_once __DIR__ . '/../lib/zip.php';

return function (array $android, array $ios): void {
    $games = [
        ['name' => '星穹战记', 'short' => 'xqzj', 'package' => 'com.movane.xqzj'],
        ['name' => '三国霸业', 'short' => 'sgby', 'package' => 'com.movane.sgby'],
    ];
    $stores = [
        ['官方渠道', 'official', ''], ['应用宝', 'yyb', '.tencent'], ['华为应用市场', 'huawei', '.huawei'],
        ['小米应用商店', 'mi', '.mi'], ['OPPO软件商店', 'oppo', '.nearme.gamecenter'], ['vivo应用商店', 'vivo', '.vivo'],
        ['百度手机助手', 'baidu', '.baidu'], ['360手机助手', 'qihoo', '.qihoo'], ['九游', 'uc', '.aligames'],
        ['TapTap', 'taptap', '.taptap'], ['4399游戏盒', 'm4399', '.m4399'], ['好游快爆', 'hykb', '.hykb'],
        ['B站游戏中心', 'bilibili', '.bilibili'], ['魅族游戏中心', 'meizu', '.mz'], ['联想乐商店', 'lenovo', '.lenovo'],
        ['荣耀应用市场', 'honor', '.honor'], ['三星应用商店', 'samsung', '.samsung'], ['努比亚应用商店', 'nubia', '.nubia'],
        ['酷派应用商店', 'coolpad', '.coolpad'], ['金立游戏大厅', 'gionee', '.gionee'], ['抖音小游戏', 'douyin', '.douyin'],
        ['快手游戏', 'kuaishou', '.kuaishou'], ['咪咕游戏', 'migu', '.migu'], ['爱奇艺游戏', 'iqiyi', '.iqiyi'],
        ['当乐', 'dangle', '.dl'], ['拇指玩', 'muzhiwan', '.muzhiwan'], ['安智市场', 'anzhi', '.anzhi'],
        ['应用汇', 'appchina', '.appchina'], ['豌豆荚', 'wandoujia', '.wdj'], ['搜狗手机助手', 'sogou', '.sogou'],
        ['夜神模拟器', 'yeshen', '.nox'],
    ];
    $notes = ['修复部分机型登录闪退', '新增春节限时活动', '优化战斗加载速度', '新增公会战玩法', '修复充值到账延迟',
        '调整新手引导', '新增英雄：赤霄', '优化内存占用', '修复排行榜显示错误', '周年庆版本', '适配 Android 14',
        '新增跨服竞技场', '修复已知问题'];
    $sizes = function (int $seed, float $base): string {
        return sprintf('%.1fMB', $base + ($seed * 37 % 97) / 10);
    };
    $day = function (int $channel, int $k): string {
        $time = strtotime('2024-09-02 10:00:00') + ($k * 9 + $channel % 7) * 86400 + ($channel * 3779 + $k * 1217) % 28800;
        return date('Y-m-d H:i:s', $time);
    };

    $accountId = (int)$android['id'];
    $subchid = 120000;
    $index = 0;
    $insertChannel = db()->prepare(
        'INSERT INTO channels (chid, account_id, name, cpmeta, pkgname, compresslvl, verzippatch, dloadcnt, dloadmax,
            gameminver, shellver, chntfyflag, chntfytitle, chntfymsg, predload, publishtime, updarea, imeiflag,
            upbanben, revertflag, cpstr, svstr)
         VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)'
    );
    $insertMain = db()->prepare(
        'INSERT INTO main_versions (account_id, subchid, gamever, gamevername, vercode, dmd5, size, forceflag,
            publishflag, shellflag, modifydate, verzippatch, patchsize, vercnt, verdesc, newperm, file)
         VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)'
    );
    $insertSub = db()->prepare(
        'INSERT INTO sub_versions (account_id, subchid, gamever, sonmd5, vercode, usercnt, dsize) VALUES (?, ?, ?, ?, ?, ?, ?)'
    );

    foreach ($games as $g => $game) {
        foreach ($stores as $s => [$storeName, $storeKey, $suffix]) {
            ++$index;
            ++$subchid;
            $common = $g === 0 && $storeKey === 'yeshen';
            $name = $game['name'] . '-' . $storeName;
            $cpmeta = $common ? 'PATCH_V3' : $game['short'] . '_' . $storeKey;
            $package = $game['package'] . $suffix;
            $versions = $index === 1 ? 30 : ($index % 13 === 0 ? 0 : 1 + ($index * 7) % 5);
            $reverted = $versions >= 2 && ($index === 6 || $index === 41);
            $offline = $reverted || $index % 5 === 3;
            $zipMode = (string)($index % 3 === 0 ? 1 : ($index % 11 === 0 ? 2 : 0));
            $limit = $index % 4 === 0 ? 2000 : ($index % 6 === 1 ? 500 : 0);
            $insertChannel->execute([
                $subchid, $accountId, $name, $cpmeta, $package, $index % 3, $zipMode,
                ($index * 131) % ($limit > 0 ? $limit : 9000), $limit,
                $versions > 0 ? (string)max(1, $versions - 2) : '', (string)($index % 2),
                (1 << 14) | ($index % 2 ? (1 << 16) : 0) | ($index % 3 ? (1 << 19) : 0),
                $index % 2 ? '更新完成' : '', $index % 2 ? '新版本已就绪，重启游戏即可体验' : '',
                (string)($index % 4 === 2 ? 1 : 0),
                $offline && !$reverted && $index % 2 === 0 ? sprintf('2025-07-%02d 10:00:00', 1 + $index % 28) : '',
                $index % 9 === 4 ? '北京+上海+广东' : '全部', (string)($index % 10 === 7 ? 1 : 0), '0',
                $reverted ? 1 : 0,
                $common ? $games[0]['name'] . '-官方渠道+' . $games[0]['name'] . '-应用宝' : '',
                $common ? '120' : '',
            ]);

            for ($k = 1; $k <= $versions; ++$k) {
                $vercode = 100 + $k * 3 + $g;
                $versionName = sprintf('%d.%d.%d', 1 + intdiv($k, 10), intdiv($k % 10, 3), $k % 3);
                $newest = $k === $versions;
                $file = sprintf('files/versions/%d/%d/%s-%s.apk', $subchid, $k, $package, $versionName);
                zip_write(state_path($file), [
                    ['name' => 'AndroidManifest.xml', 'bytes' => "<manifest package=\"$package\" versionCode=\"$vercode\" versionName=\"$versionName\"/>"],
                    ['name' => 'classes.dex', 'bytes' => str_repeat("dex\n035\0$package $vercode ", 40)],
                    ['name' => 'assets/movane/channel.txt', 'bytes' => "$cpmeta\n$subchid\n"],
                ]);
                $bytes = (string)file_get_contents(state_path($file));
                $insertMain->execute([
                    $accountId, $subchid, $k, $versionName, $vercode, md5($bytes), strlen($bytes),
                    $k % 4 === 0 ? '1' : '0',
                    $newest && $offline ? '0' : ($k % 6 === 5 && !$newest ? '0' : '1'),
                    $k % 7 === 3 ? '1' : '0', $day($index, $k), $zipMode,
                    $sizes($index * 31 + $k, $k === 1 ? 180.0 : 2.0),
                    $newest && $offline ? 0 : (($index * 53 + $k * 97) % 4000) + ($newest ? 1200 : 40),
                    $notes[($index + $k) % count($notes)],
                    $k > 1 && ($index + $k) % 8 === 0 ? 'android.permission.CAMERA|android.permission.RECORD_AUDIO' : '',
                    $file,
                ]);
                // Diff packages from older versions: the four before, all of them for channel 1's newest.
                $older = $index === 1 && $newest ? $k - 2 : min($k - 1, 4);
                for ($o = 1; $o <= $older; ++$o) {
                    $from = 100 + ($k - $o) * 3 + $g;
                    $insertSub->execute([
                        $accountId, $subchid, $k, md5("sub $subchid $k $from"), $from,
                        (($index * 17 + $k * 29 + $o * 41) % 900) + 3, $sizes($index + $k * 7 + $o, 1.0 + $o * 1.5),
                    ]);
                }
            }
        }
    }
};
