<?php
// Test users of the Android demo account: twenty devices (two pages of 17),
// by IP address and by IMEI/MEID, with remarks; a few switched off.
// Deterministic.

declare(strict_types=1);

return function (array $android, array $ios): void {
    $testers = [
        ['2', '192.168.1.23', '', '办公室 Wi-Fi 出口', '1'],
        ['1', '', '861234050012345', '小米 13 测试机', '1'],
        ['1', '', '868901041234567', '华为 Mate 40 Pro', '1'],
        ['2', '10.20.3.41', '', '测试组内网', '0'],
        ['1', '', '869712033456781', 'OPPO Reno 8', '1'],
        ['1', '', 'A0000037D1E9F2', 'vivo X27（MEID）', '1'],
        ['2', '172.16.8.100', '', '上海机房', '1'],
        ['1', '', '352099001761481', '三星 Galaxy S21', '0'],
        ['1', '', '860588040998877', '荣耀 70', '1'],
        ['2', '113.87.161.12', '', '深圳办公区', '1'],
        ['1', '', '866001057654321', 'Redmi K60 自动化测试', '1'],
        ['1', '', '864502038888123', '一加 11', '1'],
        ['2', '58.246.12.200', '', '外包团队', '0'],
        ['1', '', '867392045500012', '魅族 20', '1'],
        ['1', '', '861995031234098', '策划 张三', '1'],
        ['2', '10.20.3.42', '', '测试组内网（备用）', '1'],
        ['1', '', '869331052224455', '运营 李四', '1'],
        ['1', '', 'A1000049BCD3A7', '老版本兼容机（MEID）', '0'],
        ['2', '192.168.31.5', '', '家里宽带', '1'],
        ['1', '', '860037069876543', '客服演示机', '1'],
    ];
    $id = (int)$android['id'];
    foreach ($testers as $i => [$type, $ip, $meid, $remarks, $status]) {
        db_query(
            'INSERT INTO testers (account_id, chid, type, ip, meid, addtime, remarks, status) VALUES (?, ?, ?, ?, ?, ?, ?, ?)',
            [$id, $id, $type, $ip, $meid, sprintf('2024-09-%02d 10:%02d:00', 1 + $i, 3 * $i), $remarks, $status]
        );
    }
};
