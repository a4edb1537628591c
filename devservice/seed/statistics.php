<?php
// Demo figures of statistics.php for the Android demo account (the statistics
// pages are Android-only): 26 client channels (two pages), one of them with
// 14 versions (two version pages), and new users for each of the last 40 days
// up to today.

declare(strict_types=1);

return function (array $android, array $ios): void {
    $id = (int)$android['id'];
    mt_srand(80001);
    $stores = ['official', 'huawei', 'xiaomi', 'oppo', 'vivo', 'meizu', 'samsung', 'lenovo', 'coolpad', 'zte',
        'qihoo360', 'baidu', 'tencent', 'wandoujia', 'pp', 'uc', 'anzhi', 'sogou', 'jinli', 'letv', 'bilibili',
        'taptap', 'kuaishou', 'douyin', 'googleplay', 'amazon'];
    $packages = ['com.movane.demo.war', 'com.movane.demo.war.huawei', 'com.movane.demo.war.mi'];
    foreach ($stores as $i => $store) {
        $cpmeta = sprintf('mv_%02d_%s', $i + 1, $store);
        db_query('INSERT INTO stat_channels (account_id, cpmeta, lusercnt) VALUES (?, ?, ?)',
            [$id, $cpmeta, mt_rand(40, 4000)]);
        $versions = $store === 'official' ? 14 : 1 + ($i % 5);
        for ($v = 0; $v < $versions; ++$v) {
            $code = 100 + $v;
            $first = new DateTime('today');
            $first->modify('-' . (($versions - $v) * 9 + $i) . ' days');
            db_query(
                'INSERT INTO stat_versions (account_id, cpmeta, apkmd5, vercode, pkgname, firstdate, firsttime, usercnt)
                 VALUES (?, ?, ?, ?, ?, ?, ?, ?)',
                [$id, $cpmeta, md5("$cpmeta/$code"), (string)$code, $packages[$i % count($packages)],
                    $first->format('Y-m-d'), sprintf('%02d:%02d:%02d', mt_rand(0, 23), mt_rand(0, 59), mt_rand(0, 59)),
                    mt_rand(20, 9000)]
            );
        }
    }

    db_query('INSERT INTO stat_accounts (account_id, users_before) VALUES (?, ?)', [$id, 182345]);
    for ($d = 39; $d >= 0; --$d) {
        $day = new DateTime('today');
        $day->modify("-$d days");
        // A slow rise with a weekend bump, so that the trend has a shape.
        $weekend = in_array((int)$day->format('N'), [6, 7], true) ? 600 : 0;
        db_query('INSERT INTO stat_daily (account_id, day, new_users) VALUES (?, ?, ?)',
            [$id, $day->format('Y-m-d'), 1200 + (39 - $d) * 35 + $weekend + mt_rand(0, 400)]);
    }
};
