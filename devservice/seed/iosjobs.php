<?php
// Demo jobs of the iOS demo account: subpackaging records (two pages of 20)
// and compression records (one page), in every state the records pages tell
// apart. Running jobs are planned never to end, so the pages always show
// them; jobs that the account orders itself (saveTrial, saveComIos, a redo)
// run as usual.

declare(strict_types=1);

require_once __DIR__ . '/../lib/iosjobs.php';

return function (array $android, array $ios): void {
    $account = (int)$ios['id'];
    $seedDir = 'files/jobs/seed-ios';

    // One IPA for all seeded jobs (a redo makes its results from it), and one
    // result of each kind, shared by the finished records.
    $plist = '<?xml version="1.0" encoding="UTF-8"?>' . "\n"
        . '<plist version="1.0"><dict>'
        . '<key>CFBundleIdentifier</key><string>com.movane.demo</string>'
        . '<key>CFBundleShortVersionString</key><string>1.0.0</string>'
        . '<key>MOVANE_VERCODE</key><integer>100</integer>'
        . "<key>MOVANE_APPID</key><integer>$account</integer>"
        . '</dict></plist>' . "\n";
    $source = "$seedDir/demo_game.ipa";
    zip_write(state_path($source), [
        ['name' => 'Payload/', 'bytes' => ''],
        ['name' => 'Payload/Demo.app/', 'bytes' => ''],
        ['name' => 'Payload/Demo.app/Info.plist', 'bytes' => $plist],
        ['name' => 'Payload/Demo.app/Demo', 'bytes' => str_repeat("demo binary\n", 2000), 'mode' => 0755],
        ['name' => 'Payload/Demo.app/Data/level0.unity3d', 'bytes' => str_repeat('level data ', 4096)],
        ['name' => 'Payload/Demo.app/Data/sharedassets0.assets', 'bytes' => str_repeat('shared assets ', 2048)],
        ['name' => 'Payload/Demo.app/AppIcon60x60@2x.png', 'bytes' => str_repeat("\x89PNG", 256)],
    ]);
    $demo = ['id' => 0, 'md5' => md5_file(state_path($source)), 'filename' => 'demo_game.ipa', 'source' => $source];
    $relative = fn (string $path): string => substr($path, strlen(state_dir()) + 1);
    $trial = ios_make_subpackage($demo, state_path($source), state_path("$seedDir/trial"));
    $compressed = ios_make_compressed($demo, state_path($source), state_path("$seedDir/compress"));
    $results = [
        'ios_trial' => ['result' => $relative($trial['result']), 'result_md5' => md5_file($trial['result']),
                        'resources' => $relative($trial['resources'])],
        'ios_compress' => ['result' => $relative($compressed['result']),
                           'result_md5' => md5_file($compressed['result'])],
    ];

    $games = [
        ['梦幻西游', 'mhxy', 'com.movane.demo'],
        ['王者征途', 'wzzt', 'com.movane.demo.ch2'],
        ['天天消除', 'ttxc', 'com.movane.demo.ch4'],
        ['星海战记', 'xhzj', 'com.movane.demo.ch6'],
    ];
    $start = strtotime('2025-04-01 10:00:00');
    $seq = 0;
    // One seeded job of $script with the state of its only step ('' for a job
    // the service lost track of); $extra overrides columns.
    $add = function (string $script, string $step, string $state, string $note, array $extra = [])
        use ($account, $source, $results, $games, $start, &$seq): void {
        $game = $games[$seq % count($games)];
        $version = sprintf('%d.%d.%d', 1 + intdiv($seq, 10), $seq % 10, $seq % 3);
        $code = (string)(200 + $seq);
        $created = $start + $seq * 4500;
        $filename = ($seq % 3 === 1 ? $game[0] : $game[1]) . "_v$version.ipa";
        $fields = [
            'source' => $source,
            'filename' => $filename,
            'pkgname' => $game[2],
            'vername' => $version,
            'vercode' => $code,
            'steps' => [$step],
            'states' => $state === '' ? [] : [$step => $state],
            'note' => $note,
            'step_started' => (float)$created,
            'plan' => $state === '1' || $state === '' ? ['outcome' => 'never'] : [],
            'created' => date('Y-m-d H:i:s', $created),
            'ended' => $state === '1' || $state === '' ? '' : date('Y-m-d H:i:s', $created + 900),
        ];
        if ($state === '3') {
            $fields += $results[$step] + ['result_size' => 1572864 * (1 + $seq % 5) + 262144 * ($seq % 3)];
            if ($step === 'ios_trial') {
                $fields['respath'] = "mvres/$account/{$game[2]}/$code/seed$seq/" . date('Ymd', $created) . '_1/';
            }
        }
        job_insert($account, $script, md5("seed:$script:$seq"), array_replace($fields, $extra));
        ++$seq;
    };

    // Subpackaging: 26 records; the newest (inserted last) come first on the page.
    $patterns = [
        ['3', '分包完成', []],
        ['2', '分包失败：IPA无法解析', []],
        ['3', '分包完成', ['chkvcode' => '0']],
        ['1', '分包中', []],
        ['3', '分包完成', []],
        ['2', '分包失败', []],
    ];
    for ($i = 0; $i < 22; ++$i) {
        [$state, $note, $extra] = $patterns[$i % count($patterns)];
        $add('sdktrialios.php', 'ios_trial', $state, $note, $extra);
    }
    // On the first page: a job without a state the service could name, one
    // the system subpackaged alone, a subpackage above 4 GiB, one running.
    $add('sdktrialios.php', 'ios_trial', '', '');
    $add('sdktrialios.php', 'ios_trial', '3', '分包完成', ['chkvcode' => '0']);
    $add('sdktrialios.php', 'ios_trial', '3', '分包完成', ['result_size' => 4831838208]);
    $add('sdktrialios.php', 'ios_trial', '1', '分包中');

    // Compression: 13 records.
    $patterns = [
        ['3', '压缩完成'],
        ['2', '压缩失败：IPA无法解析'],
        ['1', '压缩中'],
        ['3', '压缩完成'],
    ];
    for ($i = 0; $i < 12; ++$i) {
        [$state, $note] = $patterns[$i % count($patterns)];
        $add('sdkcomios.php', 'ios_compress', $state, $note);
    }
    $add('sdkcomios.php', 'ios_compress', '3', '压缩完成', ['result_size' => 5368709120]);
};
