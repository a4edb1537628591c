<?php
// What the service reads from an uploaded APK: versionCode, versionName and
// permissions from its manifest (Debian's aapt, no shell), and from the zip's
// central directory the native libraries and the signature block.

declare(strict_types=1);

// Central-directory entries of a zip: name => [method, csize, offset].
function apk_zip_entries(string $path): ?array
{
    $file = @fopen($path, 'rb');
    if ($file === false) {
        return null;
    }
    $size = filesize($path);
    $tail = min($size, 65557);
    fseek($file, $size - $tail);
    $end = (string)fread($file, $tail);
    $at = strrpos($end, "PK\x05\x06");
    if ($at === false || strlen($end) < $at + 22) {
        fclose($file);
        return null;
    }
    $eocd = unpack('Vsig/vdisk/vcd_disk/vcount_disk/vcount/Vcd_size/Vcd_offset/vcomment', substr($end, $at, 22));
    fseek($file, $eocd['cd_offset']);
    $central = (string)fread($file, $eocd['cd_size']);
    $entries = [];
    $pos = 0;
    while ($pos + 46 <= strlen($central) && substr($central, $pos, 4) === "PK\x01\x02") {
        $h = unpack('vmade/vneed/vflags/vmethod/vtime/vdate/Vcrc/Vcsize/Vusize/vnlen/velen/vclen/vdisk/vint/Vext/Voffset',
            substr($central, $pos + 4, 42));
        $name = substr($central, $pos + 46, $h['nlen']);
        $entries[$name] = ['method' => $h['method'], 'csize' => $h['csize'], 'offset' => $h['offset']];
        $pos += 46 + $h['nlen'] + $h['elen'] + $h['clen'];
    }
    // The signature block's raw bytes identify the signer well enough here.
    foreach ($entries as $name => &$entry) {
        if (preg_match('#^META-INF/[^/]+\.(RSA|DSA|EC)$#i', $name)) {
            fseek($file, $entry['offset']);
            $local = unpack('Vsig/vneed/vflags/vmethod/vtime/vdate/Vcrc/Vcsize/Vusize/vnlen/velen', (string)fread($file, 30));
            fseek($file, $entry['offset'] + 30 + $local['nlen'] + $local['elen']);
            $entry['bytes'] = $entry['csize'] > 0 ? (string)fread($file, min($entry['csize'], 1 << 20)) : '';
        }
    }
    unset($entry);
    fclose($file);
    return $entries;
}

// ['vercode', 'vername', 'package', 'perms' (list), 'libs' (list), 'signature'] or null.
function apk_facts(string $path): ?array
{
    $entries = apk_zip_entries($path);
    if ($entries === null) {
        return null;
    }
    $libs = [];
    $signature = '';
    foreach ($entries as $name => $entry) {
        if (preg_match('#^lib/[^/]+/([^/]+\.so)$#', $name, $m)) {
            $libs[$m[1]] = true;
        }
        if (isset($entry['bytes']) && $signature === '') {
            $signature = md5($entry['bytes']);
        }
    }
    $facts = ['vercode' => 0, 'vername' => '', 'package' => '', 'perms' => [], 'libs' => array_keys($libs),
        'signature' => $signature];
    $process = proc_open(['aapt', 'dump', 'badging', $path], [1 => ['pipe', 'w'], 2 => ['pipe', 'w']], $pipes);
    if (is_resource($process)) {
        $out = (string)stream_get_contents($pipes[1]);
        stream_get_contents($pipes[2]);
        fclose($pipes[1]);
        fclose($pipes[2]);
        proc_close($process);
        if (preg_match("/^package: name='([^']*)' versionCode='([0-9]*)' versionName='([^']*)'/m", $out, $m)) {
            $facts['package'] = $m[1];
            $facts['vercode'] = (int)$m[2];
            $facts['vername'] = $m[3];
        }
        if (preg_match_all("/^uses-permission: name='([^']+)'/m", $out, $m)) {
            $facts['perms'] = array_values(array_unique($m[1]));
        }
    }
    sort($facts['libs']);
    return $facts;
}
