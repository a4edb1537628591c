<?php
// Demo jobs of the Android demo account: small-package records (two pages of
// 20), hardening records (two pages of 25, every pair of hot-update and
// hardening state) and the Unity and Cocos compression records (two pages
// each). Running jobs are planned never to end, so the pages always show
// each state; jobs that the demo account orders itself run as usual.

declare(strict_types=1);

require_once __DIR__ . '/../lib/jobs.php';

return function (array $android, array $ios): void {
    $account = (int)$android['id'];
    $seedDir = 'files/jobs/seed';

    // One package for all seeded jobs (a redo makes its results from it),
    // and one result of each kind, shared by the finished records.
    $source = "$seedDir/demo_game.apk";
    zip_write(state_path($source), [
        ['name' => 'AndroidManifest.xml', 'bytes' => str_repeat("\0manifest", 64)],
        ['name' => 'classes.dex', 'bytes' => "dex\n035\0" . str_repeat('code', 512)],
        ['name' => 'assets/bin/Data/level0', 'bytes' => str_repeat('level data ', 4096)],
        ['name' => 'assets/bin/Data/sharedassets0.assets', 'bytes' => str_repeat('shared assets ', 2048)],
        ['name' => 'assets/config.json', 'bytes' => '{"server":"demo"}'],
        ['name' => 'META-INF/MANIFEST.MF', 'bytes' => "Manifest-Version: 1.0\r\n\r\n"],
        ['name' => 'META-INF/CERT.SF', 'bytes' => "Signature-Version: 1.0\r\n\r\n"],
        ['name' => 'META-INF/CERT.RSA', 'bytes' => str_repeat('0', 256)],
    ]);
    $results = [];
    $demo = ['id' => 0, 'md5' => md5_file(state_path($source)), 'filename' => 'demo_game.apk', 'source' => $source];
    foreach (['trial' => 'job_make_small_package', 'fasten' => 'job_make_hardened',
              'compress' => 'job_make_compressed'] as $kind => $make) {
        $made = $make($demo, state_path($source), state_path("$seedDir/$kind"));
        $relative = substr($made['result'], strlen(state_dir()) + 1);
        $results[$kind] = ['result' => $relative, 'result_md5' => md5_file($made['result'])];
    }

    $games = [
        ['三国群英传', 'sanguo', 'com.movane.sanguo'],
        ['仙侠世界', 'xianxia', 'com.movane.xianxia'],
        ['星际战歌', 'xingji', 'com.movane.starsong'],
        ['武林外传', 'wulin', 'com.movane.wulin'],
        ['天天跑酷', 'paoku', 'com.movane.runner'],
    ];
    $start = strtotime('2025-03-01 09:30:00');
    $seq = 0;
    // One seeded job. $states: step -> state; the running step (if any) never ends.
    $add = function (string $script, array $steps, array $states, string $note, array $extra = [])
        use ($account, $source, $results, $games, $start, &$seq): void {
        $game = $games[$seq % count($games)];
        $version = sprintf('%d.%d.%d', 1 + intdiv($seq, 10), $seq % 10, $seq % 3);
        $code = (string)(100 + $seq);
        $created = $start + $seq * 5400;
        $running = array_search('1', $states, true);
        $current = $running !== false ? (int)array_search($running, $steps, true) : count($states) - 1;
        $done = array_values(array_filter($states, fn ($s) => in_array($s, ['3', '6'], true))) !== [];
        $kind = $steps[0];
        $filename = ($seq % 4 === 1 ? $game[0] : $game[1]) . "_v$version.apk";
        $fields = [
            'source' => $source,
            'filename' => $filename,
            'pkgname' => $game[2],
            'vername' => $version,
            'vercode' => $code,
            'steps' => $steps,
            'states' => $states,
            'current' => max(0, $current),
            'note' => $note,
            'step_started' => (float)$created,
            'plan' => $running !== false ? ['outcome' => 'never', 'step' => $running] : [],
            'created' => date('Y-m-d H:i:s', $created),
            'ended' => $running === false ? date('Y-m-d H:i:s', $created + 1260) : '',
        ];
        if ($done && isset($results[$kind])) {
            $fields += $results[$kind] + ['result_size' => 3145728 * (1 + $seq % 7) + 524288 * ($seq % 2)];
        }
        if ($kind === 'trial' && ($states['trial'] ?? '') === '3') {
            $fields['respath'] = "mvres/$account/{$game[2]}/$code/seed$seq/" . date('Ymd', $created) . '_1/';
        }
        job_insert($account, $script, md5("seed:$script:$seq"), array_replace($fields, $extra));
        ++$seq;
    };

    // Small packages: 26 records, the newest first on the page.
    $trial = [
        [['trial'], ['trial' => '3'], '小包制作完成', []],
        [['trial'], ['trial' => '3'], '小包制作完成', ['chkvcode' => '0']],
        [['trial'], ['trial' => '2'], '小包制作失败', []],
        [['trial'], ['trial' => '1'], '小包制作中……', []],
        [['trial', 'fasten'], ['trial' => '3', 'fasten' => '3'], '加固完成', ['option' => '1']],
        [['trial', 'fasten', 'hot'], ['trial' => '3', 'fasten' => '3', 'hot' => '3'], '热更完成', ['option' => '1+2']],
        [['trial'], ['trial' => '2'], '小包制作失败：安装包中没有可分离的资源', []],
        [['trial', 'fasten'], ['trial' => '3', 'fasten' => '1'], '加固中', ['option' => '1']],
    ];
    for ($i = 0; $i < 26; ++$i) {
        [$steps, $states, $note, $extra] = $trial[$i % count($trial)];
        $add('sdktrial.php', $steps, $states, $note, $extra);
    }

    // Hardening: every pair of chanstate and apkstate the records page tells
    // apart, then finished jobs up to 30 records.
    $hardening = [
        ['0', '1', '加固中'], ['0', '2', '加固失败：APK已被其他工具加固过'], ['0', '3', '加固完成'],
        ['0', '6', '极速 apk 加固完成'], ['0', '0', ''],
        ['1', '1', '热更中'], ['1', '2', '热更中'], ['1', '3', '热更中'], ['1', '6', '热更中'],
        ['2', '1', '热更失败'], ['2', '2', '热更失败：渠道版本已下线'], ['2', '3', '热更失败：渠道版本已下线'], ['2', '6', '热更失败'],
        ['3', '1', '热更完成'], ['3', '2', '热更完成'], ['3', '3', '热更完成'], ['3', '6', '热更完成'],
    ];
    // The pairs last, so that the newest page (the one the page opens on) shows them all.
    foreach (array_merge(range(count($hardening), 29), range(0, count($hardening) - 1)) as $i) {
        [$chan, $apk, $note] = $hardening[$i] ?? ['0', $i % 2 ? '3' : '6', $i % 2 ? '加固完成' : '极速 apk 加固完成'];
        $steps = $chan === '0' ? ['fasten'] : ['fasten', 'hot'];
        $states = ['fasten' => $apk] + ($chan === '0' ? [] : ['hot' => $chan]);
        $extra = $chan === '0' ? [] : ['option' => '2'];
        if ($apk === '0') {
            // A job the service lost track of: no state it could name.
            $states = [];
            $extra['plan'] = ['outcome' => 'never'];
        }
        $add('sdkfasten.php', $steps, $states, $note, $extra);
    }

    // Compression: 23 records per engine; some give their state as a JSON number.
    foreach (['sdkcomanunity.php', 'sdkcomancosos.php'] as $script) {
        $compress = [
            [['compress' => '3'], '压缩完成'],
            [['compress' => '2'], '压缩失败：资源格式不支持'],
            [['compress' => '3'], '压缩完成'],
            [['compress' => '1'], '压缩中'],
        ];
        for ($i = 0; $i < 23; ++$i) {
            [$states, $note] = $compress[$i % count($compress)];
            $extra = $i % 3 === 0 ? ['plan' => ($states['compress'] === '1' ? ['outcome' => 'never'] : [])
                + ['numeric_state' => true]] : [];
            $add($script, ['compress'], $states, $note, $extra);
        }
    }
};
