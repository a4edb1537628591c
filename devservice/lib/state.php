<?php
// State of the stand-in: the SQLite database, the account key pairs and the
// journal, all below the state folder named by MV_STATE_DIR.

declare(strict_types=1);

function state_dir(): string
{
    static $dir = null;
    if ($dir === null) {
        $dir = getenv('MV_STATE_DIR') ?: '';
        if ($dir === '') {
            throw new RuntimeException('MV_STATE_DIR is not set');
        }
        $dir = rtrim($dir, '/');
        if (!is_dir($dir) && !mkdir($dir, 0700, true) && !is_dir($dir)) {
            throw new RuntimeException("cannot create state folder $dir");
        }
    }
    return $dir;
}

function state_path(string $relative): string
{
    return state_dir() . '/' . $relative;
}

// Schema changes, applied in order once per state folder (PRAGMA user_version
// counts the applied ones). Append new steps; never edit an applied one.
const MIGRATIONS = [
    // 1: accounts and the channels that belong to them
    "CREATE TABLE accounts (
        id INTEGER PRIMARY KEY,            -- the account id, also its main channel id
        name TEXT NOT NULL UNIQUE,
        pwd_md5 TEXT NOT NULL,             -- what the console sends as \"pwd\"
        nm TEXT NOT NULL DEFAULT '',
        plat TEXT NOT NULL DEFAULT 'a',
        role INTEGER NOT NULL DEFAULT 1,
        rights INTEGER NOT NULL DEFAULT 0,
        profile TEXT NOT NULL DEFAULT '{}' -- further login reply members, JSON
     );
     CREATE TABLE channels (
        chid INTEGER PRIMARY KEY,
        account_id INTEGER NOT NULL REFERENCES accounts(id),
        name TEXT NOT NULL DEFAULT ''
     );",
    // 2: what the login reply tells about an account: its level and feature switches
    "ALTER TABLE accounts ADD COLUMN lvl INTEGER NOT NULL DEFAULT 1;
     ALTER TABLE accounts ADD COLUMN mhot TEXT NOT NULL DEFAULT '1';
     ALTER TABLE accounts ADD COLUMN subpack TEXT NOT NULL DEFAULT '1';
     ALTER TABLE accounts ADD COLUMN compress TEXT NOT NULL DEFAULT '1';
     ALTER TABLE accounts ADD COLUMN fasten TEXT NOT NULL DEFAULT '1';
     ALTER TABLE accounts ADD COLUMN settable_mobile INTEGER NOT NULL DEFAULT 1;
     ALTER TABLE accounts ADD COLUMN is_merge INTEGER NOT NULL DEFAULT 1;
     ALTER TABLE accounts ADD COLUMN is_dirs INTEGER NOT NULL DEFAULT 1;",
    // 3: test phones of an account's channels (mvbasic.php "addtester", "testerlist")
    "CREATE TABLE testers (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        account_id INTEGER NOT NULL REFERENCES accounts(id),
        chid INTEGER NOT NULL,
        type TEXT NOT NULL,                -- \"2\" an IP address, \"1\" a device id
        ip TEXT NOT NULL DEFAULT '',
        meid TEXT NOT NULL DEFAULT '',
        addtime TEXT NOT NULL
     );",
    // 4: hot-update settings of a version, per main channel and sub-channel
    "CREATE TABLE ota_settings (
        chid INTEGER NOT NULL,             -- the account's main channel id
        subchid INTEGER NOT NULL,
        settings TEXT NOT NULL DEFAULT '{}', -- what \"advanced\" answers, JSON (over the defaults)
        confirm INTEGER NOT NULL DEFAULT 0,  -- 1: \"configure\" asks to be confirmed (\"380\")
        PRIMARY KEY (chid, subchid)
     );",
    // 5: files taken by uploadfile.php (joined piece uploads and whole files)
    "CREATE TABLE uploads (
        fileid INTEGER PRIMARY KEY AUTOINCREMENT,
        name TEXT NOT NULL DEFAULT '',     -- upload name of a piece upload; '' for a whole file
        md5 TEXT NOT NULL,
        size INTEGER NOT NULL,
        part TEXT NOT NULL,
        chid TEXT NOT NULL DEFAULT '',
        nosdk INTEGER NOT NULL DEFAULT 0,
        filename TEXT NOT NULL DEFAULT '',
        path TEXT NOT NULL DEFAULT '',     -- below the state folder: files/uploads/<fileid>/<filename>
        account_id INTEGER,
        created TEXT NOT NULL DEFAULT (datetime('now'))
     );",
    // 6: the areas' own schema steps (schema/*.php) and the demo data seeded (seed/*.php)
    "CREATE TABLE schema_areas (
        area TEXT PRIMARY KEY,
        applied INTEGER NOT NULL DEFAULT 0
     );
     CREATE TABLE seeded (
        area TEXT PRIMARY KEY,
        time TEXT NOT NULL DEFAULT (datetime('now'))
     );",
];

// Columns of accounts that add-account and demo.ini may set.
const ACCOUNT_FIELDS = ['id', 'nm', 'plat', 'role', 'rights', 'profile', 'lvl', 'mhot', 'subpack', 'compress',
    'fasten', 'settable_mobile', 'is_merge', 'is_dirs'];

function db(): PDO
{
    static $pdo = null;
    if ($pdo !== null) {
        return $pdo;
    }
    $pdo = new PDO('sqlite:' . state_path('service.sqlite'));
    $pdo->setAttribute(PDO::ATTR_ERRMODE, PDO::ERRMODE_EXCEPTION);
    $pdo->setAttribute(PDO::ATTR_DEFAULT_FETCH_MODE, PDO::FETCH_ASSOC);
    // Several workers share the file: wait for each other instead of failing.
    $pdo->exec('PRAGMA busy_timeout = 20000');
    $pdo->exec('PRAGMA journal_mode = WAL');
    $pdo->exec('PRAGMA foreign_keys = ON');
    migrate($pdo);
    return $pdo;
}

function migrate(PDO $pdo): void
{
    $steps = schema_steps();
    $version = (int)$pdo->query('PRAGMA user_version')->fetchColumn();
    if ($version >= count(MIGRATIONS) && schema_areas_current($pdo, $steps)) {
        return;
    }
    $pdo->exec('BEGIN IMMEDIATE');
    try {
        // Another worker may have migrated while this one waited for the lock.
        $version = (int)$pdo->query('PRAGMA user_version')->fetchColumn();
        for ($i = $version; $i < count(MIGRATIONS); ++$i) {
            $pdo->exec(MIGRATIONS[$i]);
        }
        $pdo->exec('PRAGMA user_version = ' . count(MIGRATIONS));
        foreach ($steps as $area => $list) {
            $row = $pdo->prepare('SELECT applied FROM schema_areas WHERE area = ?');
            $row->execute([$area]);
            $applied = (int)($row->fetchColumn() ?: 0);
            for ($i = $applied; $i < count($list); ++$i) {
                $pdo->exec($list[$i]);
            }
            $pdo->prepare('INSERT OR REPLACE INTO schema_areas (area, applied) VALUES (?, ?)')
                ->execute([$area, count($list)]);
        }
        $pdo->exec('COMMIT');
    } catch (Throwable $e) {
        $pdo->exec('ROLLBACK');
        throw $e;
    }
}

// The schema steps of each area: schema/<area>.php returns a list of SQL
// texts, applied in order once per state folder. Like MIGRATIONS: append new
// steps, never edit an applied one. Areas keep the tables of one part of the
// service apart, so that they grow without touching each other.
function schema_steps(): array
{
    static $steps = null;
    if ($steps === null) {
        $steps = [];
        $files = glob(__DIR__ . '/../schema/*.php') ?: [];
        sort($files);
        foreach ($files as $file) {
            $list = require $file;
            if (!is_array($list)) {
                throw new RuntimeException("$file does not return a list of SQL steps");
            }
            $steps[basename($file, '.php')] = array_values($list);
        }
    }
    return $steps;
}

function schema_areas_current(PDO $pdo, array $steps): bool
{
    $applied = [];
    foreach ($pdo->query('SELECT area, applied FROM schema_areas')->fetchAll(PDO::FETCH_ASSOC) as $row) {
        $applied[$row['area']] = (int)$row['applied'];
    }
    foreach ($steps as $area => $list) {
        if (($applied[$area] ?? 0) < count($list)) {
            return false;
        }
    }
    return true;
}

// Runs one statement with bound parameters; SELECTs give their rows.
function db_query(string $sql, array $params = []): array
{
    $statement = db()->prepare($sql);
    $statement->execute($params);
    return $statement->columnCount() > 0 ? $statement->fetchAll() : [];
}

function db_row(string $sql, array $params = []): ?array
{
    $rows = db_query($sql, $params);
    return $rows[0] ?? null;
}

// ---- Accounts ----

function account_by_id(int $id): ?array
{
    return db_row('SELECT * FROM accounts WHERE id = ?', [$id]);
}

function account_by_name(string $name): ?array
{
    return db_row('SELECT * FROM accounts WHERE name = ?', [$name]);
}

// The account whose key opens an envelope with this "chid": the account's
// own id, or one of its channels.
function account_for_chid(string $chid): ?array
{
    if (!preg_match('/^[0-9]{1,18}$/', $chid)) {
        return null;
    }
    $account = account_by_id((int)$chid);
    if ($account !== null) {
        return $account;
    }
    $channel = db_row('SELECT account_id FROM channels WHERE chid = ?', [(int)$chid]);
    return $channel ? account_by_id((int)$channel['account_id']) : null;
}

// Adds an account (the password in clear, stored as the MD5 the console
// sends) and makes its key pair. Returns the new row.
function account_add(string $name, string $password, array $fields = []): array
{
    $columns = ['name' => $name, 'pwd_md5' => md5($password)];
    foreach (ACCOUNT_FIELDS as $key) {
        if (array_key_exists($key, $fields)) {
            $columns[$key] = $key === 'profile' && is_array($fields[$key])
                ? json_encode($fields[$key], JSON_UNESCAPED_UNICODE)
                : $fields[$key];
        }
    }
    $names = array_keys($columns);
    db_query(
        'INSERT INTO accounts (' . implode(',', $names) . ') VALUES (' . implode(',', array_fill(0, count($names), '?')) . ')',
        array_values($columns)
    );
    $account = account_by_name($name);
    account_keys((int)$account['id']);
    return $account;
}

// The demo accounts of demo.ini: [demo] (Android) and [demo_ios] (iOS).
function demo_settings(string $section = 'demo'): array
{
    $ini = parse_ini_file(__DIR__ . '/../demo.ini', true, INI_SCANNER_RAW);
    if (!isset($ini[$section])) {
        throw new RuntimeException("demo.ini has no [$section]");
    }
    return $ini[$section];
}

// Seeds one demo account of demo.ini into a fresh state folder.
function seed_demo_account(string $section = 'demo'): array
{
    $demo = demo_settings($section);
    $account = account_by_name($demo['name']);
    if ($account === null) {
        $fields = [];
        foreach (ACCOUNT_FIELDS as $key) {
            if (array_key_exists($key, $demo)) {
                $fields[$key] = $demo[$key];
            }
        }
        $fields['role'] = (int)$demo['role'];
        $fields['rights'] = (int)$demo['rights'];
        $account = account_add($demo['name'], $demo['password'], $fields);
    }
    account_keys((int)$account['id']);
    return $account;
}

// Both demo accounts, then the demo data of every area: seed/<area>.php
// returns a function(array $android, array $ios) that fills the area's tables
// (and files) for the two accounts. Each area is seeded once per state folder.
function seed_demo_data(): array
{
    $android = seed_demo_account('demo');
    $ios = seed_demo_account('demo_ios');
    $files = glob(__DIR__ . '/../seed/*.php') ?: [];
    sort($files);
    foreach ($files as $file) {
        $area = basename($file, '.php');
        if (db_row('SELECT area FROM seeded WHERE area = ?', [$area]) !== null) {
            continue;
        }
        $seed = require $file;
        if (!is_callable($seed)) {
            throw new RuntimeException("$file does not return a seeding function");
        }
        db()->exec('BEGIN IMMEDIATE');
        try {
            $seed($android, $ios);
            db_query('INSERT INTO seeded (area) VALUES (?)', [$area]);
            db()->exec('COMMIT');
        } catch (Throwable $e) {
            db()->exec('ROLLBACK');
            throw new RuntimeException("seeding $area: " . $e->getMessage(), 0, $e);
        }
    }
    return ['android' => $android, 'ios' => $ios];
}

// ---- Key pairs: keys/<id>.pem (private) and keys/<id>.pub.pem (public) ----

// Paths of the account's key pair, made on first need (RSA, 2048 bits).
function account_keys(int $id): array
{
    $dir = state_path('keys');
    if (!is_dir($dir)) {
        @mkdir($dir, 0700, true);
    }
    $private = "$dir/$id.pem";
    $public = "$dir/$id.pub.pem";
    if (is_file($private) && is_file($public)) {
        return ['private' => $private, 'public' => $public];
    }
    // One worker makes the pair; the others wait for it.
    $lock = fopen("$dir/.lock", 'c');
    flock($lock, LOCK_EX);
    try {
        if (!is_file($private) || !is_file($public)) {
            $key = openssl_pkey_new(['private_key_bits' => 2048, 'private_key_type' => OPENSSL_KEYTYPE_RSA]);
            if ($key === false || !openssl_pkey_export($key, $privatePem)) {
                throw new RuntimeException('cannot generate a key pair: ' . openssl_error_string());
            }
            $publicPem = openssl_pkey_get_details($key)['key'];
            file_put_contents("$private.tmp", $privatePem);
            chmod("$private.tmp", 0600);
            file_put_contents("$public.tmp", $publicPem);
            rename("$public.tmp", $public);
            rename("$private.tmp", $private);
        }
    } finally {
        flock($lock, LOCK_UN);
        fclose($lock);
    }
    return ['private' => $private, 'public' => $public];
}

// The PEM text of the account's public key, as the login hands it out.
function account_public_key(int $id): string
{
    return (string)file_get_contents(account_keys($id)['public']);
}
