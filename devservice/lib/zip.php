<?php
// A small zip writer (PHP here has no zip extension). Entry names are written
// as they are given, so a test can build archives that no archiver would make.

declare(strict_types=1);

// Writes $entries, each ['name' => text, 'bytes' => text, 'mode' => int
// (Unix permission bits, default 0644)], deflated, to $path. Names ending in
// "/" are folders.
function zip_write(string $path, array $entries): void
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
        $packed = $folder ? '' : gzdeflate($bytes, 9);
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
