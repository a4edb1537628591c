<?php
// What an uploaded IPA says about itself: the Info.plist of Payload/<app>.app/
// (XML or binary), read with the zip reader of lib/zip.php. The iOS actions take the
// version name, version code and bundle id of a new version from it.

declare(strict_types=1);

require_once __DIR__ . '/zip.php';

// The bytes of one entry that zip_entries listed; null when they cannot be read.
function ipa_entry_bytes(string $path, array $entry): ?string
{
    $in = @fopen($path, 'rb');
    if ($in === false) {
        return null;
    }
    try {
        fseek($in, $entry['offset']);
        $local = (string)fread($in, 30);
        if (strlen($local) < 30 || substr($local, 0, 4) !== "PK\x03\x04") {
            return null;
        }
        $lengths = unpack('vname/vextra', substr($local, 26, 4));
        fseek($in, $entry['offset'] + 30 + $lengths['name'] + $lengths['extra']);
        $data = $entry['csize'] > 0 ? (string)fread($in, $entry['csize']) : '';
    } finally {
        fclose($in);
    }
    if ($entry['method'] === 0) {
        return $data;
    }
    if ($entry['method'] === 8) {
        $inflated = @gzinflate($data);
        return $inflated === false ? null : $inflated;
    }
    return null;
}

// Values of an XML plist's top dictionary (strings, integers, booleans).
// Read by pattern: the stand-in has no XML extension, and Info.plist files
// keep to this simple form.
function ipa_xml_plist(string $xml): ?array
{
    if (preg_match('#<plist[^>]*>\s*<dict>(.*)</dict>\s*</plist>#s', $xml, $m) !== 1) {
        return null;
    }
    $values = [];
    $pattern = '#<key>(.*?)</key>\s*(?:<(string|integer)>(.*?)</\2>|<(string|integer)\s*/>|<(true|false)\s*/>|<(dict|array)>.*?</\6>|<(dict|array)\s*/>)#s';
    preg_match_all($pattern, $m[1], $matches, PREG_SET_ORDER);
    foreach ($matches as $match) {
        $key = html_entity_decode($match[1], ENT_QUOTES | ENT_XML1, 'UTF-8');
        if (($match[2] ?? '') !== '') {
            $text = html_entity_decode($match[3], ENT_QUOTES | ENT_XML1, 'UTF-8');
            $values[$key] = $match[2] === 'integer' ? (int)$text : $text;
        } elseif (($match[4] ?? '') !== '') {
            $values[$key] = $match[4] === 'integer' ? 0 : '';
        } elseif (($match[5] ?? '') !== '') {
            $values[$key] = $match[5] === 'true';
        }
    }
    return $values;
}

// Values of a binary plist's top dictionary (strings, integers, booleans).
function ipa_binary_plist(string $b): ?array
{
    if (strlen($b) < 40 || substr($b, 0, 8) !== 'bplist00') {
        return null;
    }
    $trailer = substr($b, -32);
    $offsetSize = ord($trailer[6]);
    $refSize = ord($trailer[7]);
    $count = (int)unpack('J', substr($trailer, 8, 8))[1];
    $top = (int)unpack('J', substr($trailer, 16, 8))[1];
    $tableAt = (int)unpack('J', substr($trailer, 24, 8))[1];
    $uint = static function (string $bytes): int {
        $value = 0;
        foreach (str_split($bytes) as $c) {
            $value = ($value << 8) | ord($c);
        }
        return $value;
    };
    $offsets = [];
    for ($i = 0; $i < $count; ++$i) {
        $offsets[] = $uint(substr($b, $tableAt + $i * $offsetSize, $offsetSize));
    }
    $length = static function (int &$pos, int $low) use ($b, $uint): int {
        if ($low !== 0x0F) {
            return $low;
        }
        $marker = ord($b[$pos]);
        $n = 1 << ($marker & 0x0F);
        $value = $uint(substr($b, $pos + 1, $n));
        $pos += 1 + $n;
        return $value;
    };
    $object = static function (int $ref) use (&$object, $b, $offsets, $refSize, $uint, $length) {
        $pos = $offsets[$ref] ?? -1;
        if ($pos < 0 || $pos >= strlen($b)) {
            return null;
        }
        $marker = ord($b[$pos]);
        $high = $marker >> 4;
        $low = $marker & 0x0F;
        ++$pos;
        switch ($high) {
        case 0x0:
            return $marker === 0x09 ? true : ($marker === 0x08 ? false : null);
        case 0x1:
            $n = 1 << $low;
            $value = $uint(substr($b, $pos, $n));
            // Eight-byte integers are signed.
            return $n === 8 && $value > PHP_INT_MAX ? (int)($value - 2 ** 64) : $value;
        case 0x5:
            $n = $length($pos, $low);
            return substr($b, $pos, $n);
        case 0x6:
            $n = $length($pos, $low);
            return (string)iconv('UTF-16BE', 'UTF-8', substr($b, $pos, 2 * $n));
        case 0xD:
            $n = $length($pos, $low);
            $dict = [];
            for ($i = 0; $i < $n; ++$i) {
                $k = $object($uint(substr($b, $pos + $i * $refSize, $refSize)));
                $v = $object($uint(substr($b, $pos + ($n + $i) * $refSize, $refSize)));
                if (is_string($k)) {
                    $dict[$k] = $v;
                }
            }
            return $dict;
        default:
            return null;
        }
    };
    $values = $object($top);
    return is_array($values) ? $values : null;
}

// The Info.plist values of the IPA at $path, or null when it has none that
// can be read.
function ipa_info(string $path): ?array
{
    $entries = zip_entries($path);
    if ($entries === null) {
        return null;
    }
    foreach ($entries as $entry) {
        if (preg_match('#^Payload/[^/]+\.app/Info\.plist$#', (string)$entry['name']) !== 1) {
            continue;
        }
        $plist = ipa_entry_bytes($path, $entry);
        if ($plist === null) {
            return null;
        }
        return str_starts_with($plist, 'bplist00') ? ipa_binary_plist($plist) : ipa_xml_plist($plist);
    }
    return null;
}
