<?php
// A small zip writer (PHP here has no zip extension). Entry names are written
// as they are given, so a test can build archives that no archiver would make.

declare(strict_types=1);

// Writes $entries, each ['name' => text, 'bytes' => text, 'mode' => int
// (Unix permission bits, default 0644)], deflated, to $path. Names ending in
// "/" are folders. $level is deflate's, 1 (fast) to 9 (small).
function zip_write(string $path, array $entries, int $level = 9): void
{
    $body = '';
    $central = '';
    // 1 January 2025, 12:00, in DOS form; the console does not read it.
    $time = (12 << 11);
    $date = ((2025 - 1980) << 9) | (1 << 5) | 1;
    foreach ($entries as $entry) {
        $name = (string)$entry['name'];
        $bytes = (string)($entry['bytes'] ?? '');
        $folder = str_ends_with($name, '/');
        $mode = (int)($entry['mode'] ?? ($folder ? 0755 : 0644));
        $type = $folder ? 0040000 : 0100000;
        $packed = $folder ? '' : gzdeflate($bytes, $level);
        $method = $folder ? 0 : 8;
        $crc = $folder ? 0 : crc32($bytes);
        $offset = strlen($body);
        // Bit 11: the name is UTF-8.
        $flags = 0x0800;
        $body .= pack('VvvvvvVVVvv', 0x04034b50, 20, $flags, $method, $time, $date, $crc,
            strlen($packed), strlen($bytes), strlen($name), 0) . $name . $packed;
        $central .= pack('VvvvvvvVVVvvvvvVV', 0x02014b50, (3 << 8) | 20, 20, $flags, $method, $time, $date,
            $crc, strlen($packed), strlen($bytes), strlen($name), 0, 0, 0, 0, (($type | $mode) << 16) & 0xffffffff,
            $offset) . $name;
    }
    $end = pack('VvvvvVVv', 0x06054b50, 0, 0, count($entries), count($entries), strlen($central), strlen($body), 0);
    $dir = dirname($path);
    if (!is_dir($dir) && !mkdir($dir, 0755, true) && !is_dir($dir)) {
        throw new RuntimeException("cannot create $dir");
    }
    // Beside the target first, so that a download never sees half an archive.
    $temp = "$path.tmp" . getmypid();
    if (file_put_contents($temp, $body . $central . $end) === false || !rename($temp, $path)) {
        @unlink($temp);
        throw new RuntimeException("cannot write $path");
    }
}

// ---- Reading and rewriting archives (the job engine's results) ----

// The entries of the zip archive at $path as its central directory lists
// them: ['name', 'method', 'flags', 'crc', 'csize', 'usize', 'time', 'date',
// 'made_by', 'attributes', 'offset' (of the local header)]. Null when the file
// is no archive this reader understands (no end record, a zip64 archive, a
// damaged directory).
function zip_entries(string $path): ?array
{
    $size = @filesize($path);
    $in = @fopen($path, 'rb');
    if ($size === false || $size < 22 || $in === false) {
        return null;
    }
    try {
        $tail = min($size, 22 + 65535);
        fseek($in, $size - $tail);
        $bytes = (string)fread($in, $tail);
        $at = strrpos($bytes, "PK\x05\x06");
        if ($at === false || strlen($bytes) - $at < 22) {
            return null;
        }
        $end = unpack('Vsig/vdisk/vcddisk/vdiskentries/ventries/Vcdsize/Vcdoffset/vcommentlen', substr($bytes, $at, 22));
        if ($end['cdoffset'] === 0xffffffff || $end['cdoffset'] + $end['cdsize'] > $size) {
            return null;
        }
        fseek($in, $end['cdoffset']);
        $directory = $end['cdsize'] > 0 ? (string)fread($in, $end['cdsize']) : '';
        $entries = [];
        $position = 0;
        for ($i = 0; $i < $end['entries']; ++$i) {
            if (strlen($directory) - $position < 46 || substr($directory, $position, 4) !== "PK\x01\x02") {
                return null;
            }
            $e = unpack('Vsig/vmade/vneed/vflags/vmethod/vtime/vdate/Vcrc/Vcsize/Vusize/vnamelen/vextralen/vcommentlen/vdisk/vinternal/Vexternal/Voffset',
                substr($directory, $position, 46));
            if ($e['csize'] === 0xffffffff || $e['usize'] === 0xffffffff || $e['offset'] === 0xffffffff) {
                return null;
            }
            $entries[] = [
                'name' => substr($directory, $position + 46, $e['namelen']),
                'method' => $e['method'],
                'flags' => $e['flags'],
                'crc' => $e['crc'],
                'csize' => $e['csize'],
                'usize' => $e['usize'],
                'time' => $e['time'],
                'date' => $e['date'],
                'made_by' => $e['made'],
                'attributes' => $e['external'],
                'offset' => $e['offset'],
            ];
            $position += 46 + $e['namelen'] + $e['extralen'] + $e['commentlen'];
        }
        return $entries;
    } finally {
        fclose($in);
    }
}

// Writes a new archive at $target from the entries of $source. $choose gets
// each entry (as zip_entries gives it) and answers 'keep' (copied as it is),
// 'drop', or 'deflate' (a stored entry is written deflated; others are kept).
// $extra entries (as for zip_write) are added after them. Returns the names
// of the dropped entries; throws when $source cannot be read.
function zip_rewrite(string $source, string $target, callable $choose, array $extra = []): array
{
    $entries = zip_entries($source);
    if ($entries === null) {
        throw new RuntimeException("$source is no zip archive");
    }
    $dir = dirname($target);
    if (!is_dir($dir) && !mkdir($dir, 0755, true) && !is_dir($dir)) {
        throw new RuntimeException("cannot create $dir");
    }
    $temp = "$target.tmp" . getmypid();
    $in = fopen($source, 'rb');
    $out = fopen($temp, 'wb');
    $central = '';
    $written = 0;
    $count = 0;
    $dropped = [];
    try {
        foreach ($entries as $entry) {
            $choice = $choose($entry);
            if ($choice === 'drop') {
                $dropped[] = $entry['name'];
                continue;
            }
            fseek($in, $entry['offset']);
            $local = unpack('Vsig/vneed/vflags/vmethod/vtime/vdate/Vcrc/Vcsize/Vusize/vnamelen/vextralen', (string)fread($in, 30));
            if (($local['sig'] ?? 0) !== 0x04034b50) {
                throw new RuntimeException("$source: damaged entry {$entry['name']}");
            }
            $dataAt = $entry['offset'] + 30 + $local['namelen'] + $local['extralen'];
            $method = $entry['method'];
            $csize = $entry['csize'];
            $packed = null;
            if ($choice === 'deflate' && $method === 0) {
                fseek($in, $dataAt);
                $packed = gzdeflate($entry['usize'] > 0 ? (string)fread($in, $entry['usize']) : '', 9);
                $method = 8;
                $csize = strlen($packed);
            }
            // No data descriptor follows: the sizes stand in the header.
            $flags = $entry['flags'] & ~0x0008;
            $name = $entry['name'];
            $offset = $written;
            $header = pack('VvvvvvVVVvv', 0x04034b50, 20, $flags, $method, $entry['time'], $entry['date'],
                $entry['crc'], $csize, $entry['usize'], strlen($name), 0) . $name;
            fwrite($out, $header);
            if ($packed !== null) {
                fwrite($out, $packed);
            } elseif ($csize > 0 && stream_copy_to_stream($in, $out, $csize, $dataAt) !== $csize) {
                throw new RuntimeException("$source: entry $name is cut short");
            }
            $written += strlen($header) + $csize;
            $central .= pack('VvvvvvvVVVvvvvvVV', 0x02014b50, $entry['made_by'], 20, $flags, $method, $entry['time'],
                $entry['date'], $entry['crc'], $csize, $entry['usize'], strlen($name), 0, 0, 0, 0,
                $entry['attributes'], $offset) . $name;
            ++$count;
        }
        foreach ($extra as $entry) {
            $name = (string)$entry['name'];
            $bytes = (string)($entry['bytes'] ?? '');
            $packed = gzdeflate($bytes, 9);
            $crc = crc32($bytes);
            $time = (12 << 11);
            $date = ((2025 - 1980) << 9) | (1 << 5) | 1;
            $offset = $written;
            $header = pack('VvvvvvVVVvv', 0x04034b50, 20, 0x0800, 8, $time, $date, $crc, strlen($packed),
                strlen($bytes), strlen($name), 0) . $name;
            fwrite($out, $header . $packed);
            $written += strlen($header) + strlen($packed);
            $central .= pack('VvvvvvvVVVvvvvvVV', 0x02014b50, (3 << 8) | 20, 20, 0x0800, 8, $time, $date, $crc,
                strlen($packed), strlen($bytes), strlen($name), 0, 0, 0, 0, (0100644 << 16) & 0xffffffff,
                $offset) . $name;
            ++$count;
        }
        fwrite($out, $central);
        fwrite($out, pack('VvvvvVVv', 0x06054b50, 0, 0, $count, $count, strlen($central), $written, 0));
    } catch (Throwable $e) {
        fclose($out);
        fclose($in);
        @unlink($temp);
        throw $e;
    }
    fclose($in);
    if (!fclose($out) || !rename($temp, $target)) {
        @unlink($temp);
        throw new RuntimeException("cannot write $target");
    }
    return $dropped;
}
