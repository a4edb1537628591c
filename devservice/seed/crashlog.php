<?php
// Demo crash reports of crashlog.php for the Android demo account (the crash
// pages are Android-only): 150 reports over the last 30 days up to today, of
// the Java, Native and other kinds, at several crash points, on several
// sub-channels, versions and phone models, each with a log.

declare(strict_types=1);

return function (array $android, array $ios): void {
    $id = (int)$android['id'];
    mt_srand(80002);
    $points = [
        ['0', 'java.lang.NullPointerException', 'Attempt to invoke virtual method \'int java.lang.String.length()\' on a null object reference',
            'at com.movane.demo.war.ui.ShopActivity.onResume(ShopActivity.java:118)'],
        ['0', 'java.lang.OutOfMemoryError', 'Failed to allocate a 33177612 byte allocation with 16777216 free bytes',
            'at android.graphics.BitmapFactory.nativeDecodeAsset(Native Method)'],
        ['0', 'java.lang.IllegalStateException', 'Fragment LoginFragment not attached to a context.',
            'at androidx.fragment.app.Fragment.requireContext(Fragment.java:805)'],
        ['0', 'java.lang.ArrayIndexOutOfBoundsException', 'length=4; index=4',
            'at com.movane.demo.war.battle.Deck.draw(Deck.java:52)'],
        ['1', 'libil2cpp.so', 'signal 11 (SIGSEGV), code 1 (SEGV_MAPERR), fault addr 0x0000000000000010',
            '#00 pc 00000000004a2f1c  /data/app/com.movane.demo.war/lib/arm64/libil2cpp.so'],
        ['1', 'libunity.so', 'signal 6 (SIGABRT), code -6 (SI_TKILL)',
            '#00 pc 0000000000081c8c  /data/app/com.movane.demo.war/lib/arm64/libunity.so'],
        ['1', 'libc.so', 'signal 7 (SIGBUS), code 2 (BUS_ADRERR), fault addr 0x7a3c4d1000',
            '#00 pc 000000000001d9a8  /apex/com.android.runtime/lib64/bionic/libc.so (memcpy+168)'],
        ['2', 'ANR', 'Input dispatching timed out (Waiting to send non-key event)',
            'at com.movane.demo.war.net.Sync.block(Sync.java:77)'],
    ];
    // The sub-channels of the account's channel list where there is one.
    $subChannels = array_map(fn(array $row) => (string)$row['chid'],
        db_query('SELECT chid FROM channels WHERE account_id = ? ORDER BY chid LIMIT 5', [$id]));
    if ($subChannels === []) {
        $subChannels = ['8000101', '8000102', '8000103', '8000105', '8000108'];
    }
    $versions = ['210', '211', '212', '215'];
    $models = ['MI 9', 'vivo X27', 'HUAWEI P30', 'OPPO R17', 'SM-G9730', 'Redmi Note 8'];
    for ($n = 0; $n < 150; ++$n) {
        $point = $points[$n < count($points) ? $n : mt_rand(0, count($points) - 1)];
        $day = new DateTime('today');
        $day->modify('-' . ($n % 30) . ' days');
        $at = sprintf('%02d:%02d:%02d', mt_rand(0, 23), mt_rand(0, 59), mt_rand(0, 59));
        $model = $models[mt_rand(0, count($models) - 1)];
        $version = $versions[mt_rand(0, count($versions) - 1)];
        $subChannel = $subChannels[mt_rand(0, count($subChannels) - 1)];
        $log = implode("\n", [
            "Build: com.movane.demo.war versionCode $version",
            "Device: $model",
            'Time: ' . $day->format('Y-m-d') . " $at",
            "Crash: {$point[1]}: {$point[2]}",
            "    {$point[3]}",
            '',
        ]);
        db_query(
            'INSERT INTO crash_reports (account_id, subchid, versioncode, model, type, name, msg, times, day, at, log)
             VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)',
            [$id, $subChannel, $version, $model, $point[0], $point[1], $point[2], mt_rand(1, 12),
                $day->format('Y-m-d'), $at, $log]
        );
    }
};
