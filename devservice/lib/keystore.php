<?php
// Keystores of the signing actions: making one with Debian's keytool, and
// checking an uploaded one against its passwords and alias the way the
// service's signing would (JKS read here; PKCS#12 through OpenSSL).

declare(strict_types=1);

require_once __DIR__ . '/state.php';

// Makes a JKS keystore with one RSA key under $alias (store and key
// passwords apart) and returns its bytes. keytool takes a second or more, so
// the result is kept in a per-user cache keyed by the parameters: every fresh
// state folder of the tests gets the same demo keystore at the cost of a copy.
function keystore_generate(string $alias, string $storePass, string $keyPass, string $dname): string
{
    $cacheDir = getenv('MV_KEYSTORE_CACHE') ?: sys_get_temp_dir() . '/movane-devservice-' . posix_geteuid();
    if (!is_dir($cacheDir) && !@mkdir($cacheDir, 0700, true) && !is_dir($cacheDir)) {
        throw new RuntimeException("cannot create $cacheDir");
    }
    $cached = $cacheDir . '/' . md5("jks\n$alias\n$storePass\n$keyPass\n$dname") . '.keystore';
    $bytes = @file_get_contents($cached);
    if (is_string($bytes) && keystore_jks_check($bytes, $storePass, $alias, $keyPass) === null) {
        return $bytes;
    }

    $keytool = trim((string)shell_exec('command -v keytool'));
    if ($keytool === '') {
        throw new RuntimeException('keytool is not installed (scripts/install-deps)');
    }
    $temporary = $cached . '.' . getmypid() . '.tmp';
    @unlink($temporary);
    // The passwords go through keytool's environment form, not its command line.
    $env = getenv();
    $env['MV_KS_STORE'] = $storePass;
    $env['MV_KS_KEY'] = $keyPass;
    $command = [$keytool, '-genkeypair', '-noprompt', '-keystore', $temporary, '-storetype', 'JKS',
        '-storepass:env', 'MV_KS_STORE', '-keypass:env', 'MV_KS_KEY', '-alias', $alias,
        '-keyalg', 'RSA', '-keysize', '2048', '-validity', '10000', '-dname', $dname];
    $process = proc_open($command, [0 => ['file', '/dev/null', 'r'], 1 => ['pipe', 'w'], 2 => ['pipe', 'w']],
        $pipes, null, $env);
    if (!is_resource($process)) {
        throw new RuntimeException('keytool did not start');
    }
    $output = stream_get_contents($pipes[1]) . stream_get_contents($pipes[2]);
    fclose($pipes[1]);
    fclose($pipes[2]);
    $status = proc_close($process);
    $bytes = @file_get_contents($temporary);
    if ($status !== 0 || !is_string($bytes) || $bytes === '') {
        @unlink($temporary);
        throw new RuntimeException("keytool failed ($status): " . trim($output));
    }
    rename($temporary, $cached);
    return $bytes;
}

// Why the keystore does not open with these credentials, or null when it
// does: "format", "storepass", "alias" or "keypass".
function keystore_check(string $bytes, string $storePass, string $alias, string $keyPass): ?string
{
    if (strlen($bytes) >= 4 && substr($bytes, 0, 4) === "\xFE\xED\xFE\xED") {
        return keystore_jks_check($bytes, $storePass, $alias, $keyPass);
    }
    // PKCS#12 (keytool's default type): one password; its aliases are not read here.
    $certificates = [];
    if (@openssl_pkcs12_read($bytes, $certificates, $storePass)) {
        return null;
    }
    return strlen($bytes) > 0 && $bytes[0] === "\x30" ? 'storepass' : 'format';
}

// Java's char[] password as its key store digests take it: UTF-16BE.
function keystore_password_bytes(string $password): string
{
    return (string)iconv('UTF-8', 'UTF-16BE', $password);
}

function keystore_jks_check(string $bytes, string $storePass, string $alias, string $keyPass): ?string
{
    $length = strlen($bytes);
    if ($length < 32) {
        return 'format';
    }
    $body = substr($bytes, 0, $length - 20);
    $expected = substr($bytes, $length - 20);
    if (sha1(keystore_password_bytes($storePass) . 'Mighty Aphrodite' . $body, true) !== $expected) {
        return 'storepass';
    }
    $entries = keystore_jks_entries($body);
    if ($entries === null) {
        return 'format';
    }
    // Aliases are kept in lower case by the JKS provider.
    $key = $entries[strtolower($alias)] ?? null;
    if ($key === null) {
        return 'alias';
    }
    return keystore_jks_key_opens($key, $keyPass) ? null : 'keypass';
}

// alias => protected key bytes (EncryptedPrivateKeyInfo) of the key entries;
// null when the structure does not read.
function keystore_jks_entries(string $body): ?array
{
    $at = 0;
    $take = function (int $n) use ($body, &$at): ?string {
        if ($n < 0 || $at + $n > strlen($body)) {
            return null;
        }
        $part = substr($body, $at, $n);
        $at += $n;
        return $part;
    };
    $int = function () use ($take): ?int {
        $b = $take(4);
        return $b === null ? null : unpack('N', $b)[1];
    };
    $utf = function () use ($take): ?string {
        $b = $take(2);
        return $b === null ? null : $take(unpack('n', $b)[1]);
    };
    if ($int() !== 0xFEEDFEED) {
        return null;
    }
    $version = $int();
    $count = $int();
    if (($version !== 1 && $version !== 2) || $count === null || $count > 10000) {
        return null;
    }
    $keys = [];
    for ($i = 0; $i < $count; ++$i) {
        $tag = $int();
        $name = $utf();
        if ($name === null || $take(8) === null) {
            return null;
        }
        if ($tag === 1) {
            $size = $int();
            $protected = $size === null ? null : $take($size);
            $chain = $int();
            if ($protected === null || $chain === null || $chain > 100) {
                return null;
            }
            for ($c = 0; $c < $chain; ++$c) {
                if (($version === 2 && $utf() === null) || ($size = $int()) === null || $take($size) === null) {
                    return null;
                }
            }
            $keys[$name] = $protected;
        } elseif ($tag === 2) {
            if (($version === 2 && $utf() === null) || ($size = $int()) === null || $take($size) === null) {
                return null;
            }
        } else {
            return null;
        }
    }
    return $keys;
}

// The encrypted data of a DER EncryptedPrivateKeyInfo: SEQUENCE { algorithm, OCTET STRING }.
function keystore_der_encrypted_data(string $der): ?string
{
    $at = 0;
    $read = function (int $expectedTag) use ($der, &$at): ?array {
        if ($at + 2 > strlen($der) || ord($der[$at]) !== $expectedTag) {
            return null;
        }
        $length = ord($der[$at + 1]);
        $at += 2;
        if ($length & 0x80) {
            $octets = $length & 0x7F;
            if ($octets < 1 || $octets > 4 || $at + $octets > strlen($der)) {
                return null;
            }
            $length = 0;
            for ($i = 0; $i < $octets; ++$i) {
                $length = ($length << 8) | ord($der[$at++]);
            }
        }
        if ($at + $length > strlen($der)) {
            return null;
        }
        return [$at, $length];
    };
    if ($read(0x30) === null) {
        return null;
    }
    $algorithm = $read(0x30);
    if ($algorithm === null) {
        return null;
    }
    $at = $algorithm[0] + $algorithm[1];
    $data = $read(0x04);
    return $data === null ? null : substr($der, $data[0], $data[1]);
}

// Sun's key protector: salt (20) | key XOR SHA-1 stream | SHA-1(password | key).
function keystore_jks_key_opens(string $protected, string $keyPass): bool
{
    $data = keystore_der_encrypted_data($protected);
    if ($data === null || strlen($data) < 41) {
        return false;
    }
    $password = keystore_password_bytes($keyPass);
    $salt = substr($data, 0, 20);
    $encrypted = substr($data, 20, strlen($data) - 40);
    $check = substr($data, -20);
    $stream = '';
    $digest = $salt;
    while (strlen($stream) < strlen($encrypted)) {
        $digest = sha1($password . $digest, true);
        $stream .= $digest;
    }
    $plain = $encrypted ^ substr($stream, 0, strlen($encrypted));
    return hash_equals($check, sha1($password . $plain, true));
}

// The account's keystore row, or null.
function keystore_of(int $accountId): ?array
{
    return db_row('SELECT * FROM keystores WHERE account_id = ?', [$accountId]);
}

// Makes $bytes the account's keystore with these credentials.
function keystore_assign(int $accountId, string $bytes, string $alias, string $storePass, string $keyPass,
                         ?int $fileId, string $appName = ''): array
{
    $md5 = md5($bytes);
    $name = $accountId . '_' . substr($md5, 0, 12) . '.keystore';
    $relative = "keystores/$accountId/$name";
    $target = state_path($relative);
    if (!is_dir(dirname($target)) && !@mkdir(dirname($target), 0700, true) && !is_dir(dirname($target))) {
        throw new RuntimeException('cannot create ' . dirname($target));
    }
    $temporary = $target . '.' . getmypid() . '.tmp';
    if (file_put_contents($temporary, $bytes) !== strlen($bytes) || !rename($temporary, $target)) {
        @unlink($temporary);
        throw new RuntimeException("cannot store $relative");
    }
    db_query(
        'INSERT OR REPLACE INTO keystores (account_id, keystorefile, keyalias, keypwd, aliaspwd, path, md5, keyfileid, appname, updated)'
        . " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, datetime('now'))",
        [$accountId, $name, $alias, $storePass, $keyPass, $relative, $md5, $fileId, $appName]
    );
    return keystore_of($accountId);
}
