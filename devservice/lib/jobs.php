<?php
// The job engine shared by the job scripts: small packages (sdktrial.php),
// hardening (sdkfasten.php), Unity and Cocos resource compression
// (sdkcomanunity.php, sdkcomancosos.php), and the scripts that define
// themselves with job_define_script() (the iOS job scripts).
//
// A job belongs to an account, a script and a package MD5; saving the same
// package again starts it anew. It runs a chain of steps one after another:
// the script's first step, then the steps that "option" orders ("1"
// hardening, "2" hot update, "1+2" both) when the save or a later "linkage"
// asks for them. A step is running ("1") for a few state queries (or a few
// seconds without queries), then ends done ("3"; "6" for hardening of a
// package simplified in fast mode) or failed ("2", with a note) as its plan
// says. A step that makes a file (the small package, the hardened package,
// the compressed package) writes it to files/jobs/<job id>/; the state and
// list replies link to it with its MD5.
//
// A script's actions are the job_action_* functions:
//
//     // actions/sdktrial/jobs.php
//     require_once __DIR__ . '/../../lib/jobs.php';
//     return ['saveTrial' => 'job_action_save', 'getState' => 'job_action_state', ...];
//
// A further script describes itself first (lib/jobs.php's JOB_SCRIPTS shows
// the keys), with steps of its own when the built-in ones do not fit:
//
//     job_define_step('ios_trial', ['field' => 'state', 'texts' => [...], 'produce' => 'my_producer']);
//     job_define_script('sdktrialios.php', ['part' => '11', 'first' => 'ios_trial', 'follow' => [],
//                                           'record' => 'trial']);
//
// Tests plan outcomes with `devservice/admin job` (job_admin below).

declare(strict_types=1);

require_once __DIR__ . '/lists.php';
require_once __DIR__ . '/zip.php';

// State queries that a step answers "running" before it ends.
const JOB_DEFAULT_QUERIES = 2;
// A step also ends when it is looked at this long after it started, so that
// jobs that nobody polls (a redo ordered from a records page) end as well.
const JOB_DEFAULT_SECONDS = 45;

// The built-in steps: the state field that reports them, their notes, and the
// function that makes their file from the previous file (null: no file).
// A producer is function (array $job, string $source, string $dir): array with
// 'result' (path of the file it wrote) and, optionally, 'resources' (a zip of
// what it split out); it throws JobFailure with the note of a failed step.
const JOB_STEPS = [
    'trial' => [
        'field' => 'state',
        'texts' => ['1' => '小包制作中……', '2' => '小包制作失败', '3' => '小包制作完成'],
        'produce' => 'job_make_small_package',
    ],
    'fasten' => [
        'field' => 'apkstate',
        'texts' => ['1' => '加固中', '2' => '加固失败', '3' => '加固完成', '6' => '极速 apk 加固完成'],
        'produce' => 'job_make_hardened',
    ],
    'hot' => [
        'field' => 'chanstate',
        'texts' => ['1' => '热更中', '2' => '热更失败', '3' => '热更完成'],
        'produce' => null,
    ],
    'compress' => [
        'field' => 'state',
        'texts' => ['1' => '压缩中', '2' => '压缩失败', '3' => '压缩完成'],
        'produce' => 'job_make_compressed',
    ],
];

// The job scripts: the upload part their saves take, their first step, the
// steps that "option" orders after it, the records of their list ('trial',
// 'fasten', 'compress' or a function (array $job, string $download): array),
// the page size of their list, and whether the list's pagebar.pagecode is a
// JSON number (the hardening records page reads it so). 'redo' (when given)
// is what "option" may name on a redo: the function picker offers hardening
// there too, which on the hardening script is the first step itself.
const JOB_SCRIPTS = [
    'sdktrial.php' => ['part' => '1', 'first' => 'trial', 'follow' => ['1' => 'fasten', '2' => 'hot'],
                       'record' => 'trial', 'pagesize' => 20, 'numeric_pagecode' => false],
    'sdkfasten.php' => ['part' => '2', 'first' => 'fasten', 'follow' => ['2' => 'hot'],
                        'redo' => ['1' => 'fasten', '2' => 'hot'],
                        'record' => 'fasten', 'pagesize' => 25, 'numeric_pagecode' => true],
    'sdkcomanunity.php' => ['part' => '5', 'first' => 'compress', 'follow' => [],
                            'record' => 'compress', 'pagesize' => 20, 'numeric_pagecode' => false],
    'sdkcomancosos.php' => ['part' => '4', 'first' => 'compress', 'follow' => [],
                            'record' => 'compress', 'pagesize' => 20, 'numeric_pagecode' => false],
];

// A step that could not make its file; the message is the step's note.
final class JobFailure extends RuntimeException
{
}

function job_define_step(string $name, array $definition): void
{
    $GLOBALS['devservice_job_steps'][$name] = $definition + ['field' => 'state', 'texts' => [], 'produce' => null];
}

function job_define_script(string $script, array $spec): void
{
    $GLOBALS['devservice_job_scripts'][$script] = $spec + ['part' => '', 'first' => '', 'follow' => [],
        'record' => 'trial', 'pagesize' => 20, 'numeric_pagecode' => false];
}

function job_step(string $name): array
{
    $step = $GLOBALS['devservice_job_steps'][$name] ?? JOB_STEPS[$name] ?? null;
    if ($step === null) {
        throw new RuntimeException("unknown job step $name");
    }
    return $step;
}

function job_script(string $script): array
{
    $spec = $GLOBALS['devservice_job_scripts'][$script] ?? JOB_SCRIPTS[$script] ?? null;
    if ($spec === null) {
        throw new RuntimeException("$script is not a job script");
    }
    return $spec;
}

function job_now(): string
{
    return date('Y-m-d H:i:s');
}

// ---- Rows ----

function job_decode(array $row): array
{
    $row['steps'] = json_decode((string)$row['steps'], true) ?: [];
    $row['states'] = json_decode((string)$row['states'], true) ?: [];
    $row['plan'] = json_decode((string)$row['plan'], true) ?: [];
    foreach (['id', 'account_id', 'current', 'queries', 'result_size'] as $key) {
        $row[$key] = (int)$row[$key];
    }
    $row['step_started'] = (float)$row['step_started'];
    return $row;
}

function job_find(int $account, string $script, string $md5): ?array
{
    $row = db_row('SELECT * FROM jobs WHERE account_id = ? AND script = ? AND md5 = ?', [$account, $script, $md5]);
    return $row === null ? null : job_decode($row);
}

function job_store(array $job): void
{
    db_query('UPDATE jobs SET steps = ?, states = ?, current = ?, option = ?, note = ?, queries = ?, step_started = ?,
                 result = ?, result_md5 = ?, result_size = ?, resources = ?, respath = ?, plan = ?, ended = ?
              WHERE id = ?', [
        json_encode(array_values($job['steps'])), json_encode((object)$job['states']), $job['current'],
        $job['option'], $job['note'], $job['queries'], $job['step_started'], $job['result'], $job['result_md5'],
        $job['result_size'], $job['resources'], $job['respath'], json_encode((object)$job['plan']), $job['ended'],
        $job['id'],
    ]);
}

// Adds a job (a seed, or a save) and returns it. $fields: the columns of
// jobs to set besides account, script and MD5.
function job_insert(int $account, string $script, string $md5, array $fields): array
{
    $old = job_find($account, $script, $md5);
    if ($old !== null) {
        db_query('DELETE FROM jobs WHERE id = ?', [$old['id']]);
        job_remove_files($old);
    }
    $columns = ['account_id' => $account, 'script' => $script, 'md5' => $md5] + $fields + ['created' => job_now()];
    foreach (['steps', 'states', 'plan'] as $json) {
        if (isset($columns[$json]) && is_array($columns[$json])) {
            $columns[$json] = $json === 'steps' ? json_encode(array_values($columns[$json]))
                                                : json_encode((object)$columns[$json], JSON_UNESCAPED_UNICODE);
        }
    }
    $names = array_keys($columns);
    db_query('INSERT INTO jobs (' . implode(',', $names) . ') VALUES (' . implode(',', array_fill(0, count($names), '?')) . ')',
        array_values($columns));
    return job_decode(db_row('SELECT * FROM jobs WHERE id = ?', [(int)db()->lastInsertId()]));
}

// ---- Plans: how a test wants a job to go ----
//
// {"queries": n, "seconds": s, "outcome": "done" | "fail" | "never",
//  "step": the step the outcome concerns (default: the first),
//  "note": the failure note, "download": false (a done job without a link),
//  "smd5": the MD5 announced for the result ("upper": the real one in upper case),
//  "download_failures": n (the result's download fails n times; -1: always)}

function job_plan_lookup(string $script, string $md5): array
{
    // The plans that match, the most specific laid over the others.
    $plan = [];
    foreach ([['*', '*'], ['*', $md5], [$script, '*'], [$script, $md5]] as [$s, $m]) {
        $row = db_row('SELECT plan FROM job_plans WHERE script = ? AND md5 = ?', [$s, $m]);
        if ($row !== null) {
            $plan = array_replace($plan, json_decode((string)$row['plan'], true) ?: []);
        }
    }
    return $plan;
}

// devservice/admin job SCRIPT|* MD5|* PLAN-JSON: plans the outcome of the
// jobs to come (and of the matching jobs that exist); "clear" removes every plan.
function job_admin(array $args): array
{
    if (($args[0] ?? '') === 'clear') {
        db_query('DELETE FROM job_plans');
        return ['plans' => 0];
    }
    if (count($args) < 3) {
        throw new RuntimeException('job SCRIPT|* MD5|* PLAN-JSON | job clear');
    }
    [$script, $md5, $text] = $args;
    $plan = json_decode($text, true);
    if (!is_array($plan)) {
        throw new RuntimeException('the plan is not a JSON object');
    }
    db_query('INSERT OR REPLACE INTO job_plans (script, md5, plan) VALUES (?, ?, ?)',
        [$script, $md5, json_encode((object)$plan, JSON_UNESCAPED_UNICODE)]);
    $where = [];
    $params = [];
    if ($script !== '*') {
        $where[] = 'script = ?';
        $params[] = $script;
    }
    if ($md5 !== '*') {
        $where[] = 'md5 = ?';
        $params[] = $md5;
    }
    $changed = 0;
    if ($where !== []) {
        foreach (db_query('SELECT * FROM jobs WHERE ' . implode(' AND ', $where), $params) as $row) {
            $job = job_decode($row);
            $job['plan'] = job_plan_lookup($job['script'], $job['md5']);
            job_store($job);
            ++$changed;
        }
    }
    return ['plan' => $plan, 'jobs' => $changed];
}

// ---- Running ----

// The step of the chain that runs now or ended last.
function job_current_step(array $job): ?string
{
    return $job['steps'][$job['current']] ?? null;
}

function job_running(array $job): bool
{
    $step = job_current_step($job);
    return $step !== null && ($job['states'][$step] ?? '') === '1';
}

// Starts step $index of the chain.
function job_start_step(array $job, int $index): array
{
    $job['current'] = $index;
    $step = $job['steps'][$index];
    $job['states'][$step] = '1';
    $job['note'] = job_step($step)['texts']['1'] ?? '';
    $job['queries'] = 0;
    $job['step_started'] = microtime(true);
    $job['ended'] = '';
    return $job;
}

// Lets the running step go on: one more state query when $query, and the
// step ends when its plan says so. Returns the job, stored.
function job_advance(array $job, bool $query): array
{
    if (!job_running($job)) {
        return $job;
    }
    $step = job_current_step($job);
    $plan = $job['plan'];
    $concerned = ($plan['step'] ?? $job['steps'][0]) === $step;
    $outcome = $concerned ? (string)($plan['outcome'] ?? 'done') : 'done';
    if ($query) {
        ++$job['queries'];
    }
    $queries = (int)($plan['queries'] ?? JOB_DEFAULT_QUERIES);
    $seconds = (float)($plan['seconds'] ?? JOB_DEFAULT_SECONDS);
    $due = $job['queries'] > $queries || ($seconds > 0 && microtime(true) - $job['step_started'] >= $seconds);
    if ($outcome === 'never' || !$due) {
        if ($query) {
            job_store($job);
        }
        return $job;
    }
    $definition = job_step($step);
    if ($outcome === 'fail') {
        return job_fail($job, (string)($plan['note'] ?? ''));
    }
    if ($definition['produce'] !== null) {
        $source = $job['result'] !== '' ? $job['result'] : $job['source'];
        $dir = state_path('files/jobs/' . $job['id']);
        try {
            $made = ($definition['produce'])($job, state_path($source), $dir);
        } catch (Throwable $e) {
            return job_fail($job, $e instanceof JobFailure ? $e->getMessage() : '');
        }
        $job['result'] = substr($made['result'], strlen(state_dir()) + 1);
        $job['result_md5'] = md5_file($made['result']);
        $job['result_size'] = filesize($made['result']);
        if (isset($made['resources'])) {
            $job['resources'] = substr($made['resources'], strlen(state_dir()) + 1);
            $job['respath'] = job_respath($job);
        }
        job_plan_download_faults($job);
    }
    $done = '3';
    if ($step === 'fasten' && str_contains($job['filename'] . ' ' . $job['source'], '_simplified')) {
        $done = '6';
    }
    $job['states'][$step] = $done;
    $job['note'] = $definition['texts'][$done] ?? '';
    $job['ended'] = job_now();
    if ($job['current'] + 1 < count($job['steps'])) {
        $job = job_start_step($job, $job['current'] + 1);
    }
    job_store($job);
    return $job;
}

function job_fail(array $job, string $note): array
{
    $step = job_current_step($job);
    $job['states'][$step] = '2';
    $job['note'] = $note !== '' ? $note : (job_step($step)['texts']['2'] ?? '');
    $job['ended'] = job_now();
    job_store($job);
    return $job;
}

// The planned failures of the result's download, as faults of its path.
function job_plan_download_faults(array $job): void
{
    $failures = (int)($job['plan']['download_failures'] ?? 0);
    if ($failures === 0 || !str_starts_with($job['result'], 'files/')) {
        return;
    }
    $fault = ['status' => 503];
    if ($failures > 0) {
        $fault['times'] = $failures;
    }
    $path = state_path('faults.json');
    $handle = fopen($path, 'c+');
    flock($handle, LOCK_EX);
    try {
        $faults = json_decode((string)stream_get_contents($handle), true) ?: [];
        $faults['files:' . substr($job['result'], strlen('files/'))] = $fault;
        ftruncate($handle, 0);
        rewind($handle);
        fwrite($handle, json_encode((object)$faults, JSON_UNESCAPED_UNICODE | JSON_UNESCAPED_SLASHES | JSON_PRETTY_PRINT));
        fflush($handle);
    } finally {
        flock($handle, LOCK_UN);
        fclose($handle);
    }
}

// Where the service keeps a small package's split-out resources; the last
// eleven characters name the archive ("20201224_1/").
function job_respath(array $job): string
{
    $pkg = preg_replace('/[^A-Za-z0-9_.]/', '_', $job['pkgname'] !== '' ? $job['pkgname'] : 'game');
    $code = preg_replace('/[^0-9]/', '', $job['vercode']) ?: '0';
    return "mvres/{$job['account_id']}/$pkg/$code/{$job['id']}/" . date('Ymd') . '_1/';
}

// ---- Producers ----

// A name of the package that is safe below files/.
function job_safe_name(string $name): string
{
    $safe = preg_replace('/[^A-Za-z0-9_.-]/', '_', basename(str_replace('\\', '/', $name)));
    $safe = ltrim((string)$safe, '.');
    return $safe === '' ? 'package.apk' : $safe;
}

function job_base_name(array $job): string
{
    $name = job_safe_name($job['filename'] !== '' ? $job['filename'] : basename($job['source']));
    $dot = strrpos($name, '.');
    return $dot > 0 ? substr($name, 0, $dot) : $name;
}

// The small package: the package without its largest assets (those that
// make up at least half of what assets/ holds), which go to the resources
// archive that "resDownload" offers.
function job_make_small_package(array $job, string $source, string $dir): array
{
    $entries = zip_entries($source);
    if ($entries === null) {
        throw new JobFailure('小包制作失败：安装包无法解析');
    }
    $assets = array_values(array_filter($entries, fn ($e) => str_starts_with($e['name'], 'assets/')
        && !str_ends_with($e['name'], '/')));
    usort($assets, fn ($a, $b) => $b['usize'] <=> $a['usize']);
    $total = array_sum(array_column($assets, 'usize'));
    $split = [];
    $moved = 0;
    foreach ($assets as $asset) {
        if ($total === 0 || $moved * 2 >= $total) {
            break;
        }
        $split[$asset['name']] = true;
        $moved += $asset['usize'];
    }
    $result = "$dir/" . job_base_name($job) . '.obb';
    zip_rewrite($source, $result, fn ($e) => isset($split[$e['name']]) ? 'drop' : 'keep');
    $resources = "$dir/res/" . date('Ymd') . '_1.zip';
    zip_rewrite($source, $resources, fn ($e) => isset($split[$e['name']]) ? 'keep' : 'drop');
    return ['result' => $result, 'resources' => $resources];
}

// The hardened package: as hardened packages come back, without the
// signature, to be signed again by the console.
function job_make_hardened(array $job, string $source, string $dir): array
{
    if (zip_entries($source) === null) {
        throw new JobFailure('加固失败：安装包无法解析');
    }
    $result = "$dir/" . job_base_name($job) . '_fastened.apk';
    zip_rewrite($source, $result, function (array $e): string {
        $name = strtoupper($e['name']);
        $signature = str_starts_with($name, 'META-INF/') && (str_ends_with($name, '.SF') || str_ends_with($name, '.RSA')
            || str_ends_with($name, '.DSA') || str_ends_with($name, '.EC') || $name === 'META-INF/MANIFEST.MF');
        return $signature ? 'drop' : 'keep';
    }, [['name' => 'assets/mvshell.dat', 'bytes' => 'movane shell ' . $job['md5']]]);
    return ['result' => $result];
}

// The compressed package: the resources under assets/ deflated.
function job_make_compressed(array $job, string $source, string $dir): array
{
    if (zip_entries($source) === null) {
        throw new JobFailure('压缩失败：安装包无法解析');
    }
    $result = "$dir/" . job_base_name($job) . '_compressed.apk';
    zip_rewrite($source, $result, fn ($e) => str_starts_with($e['name'], 'assets/') ? 'deflate' : 'keep');
    return ['result' => $result];
}

// Package name and version of an APK, by Debian's aapt; empty texts when it
// cannot tell.
function job_apk_info(string $path): array
{
    $info = ['pkgname' => '', 'vername' => '', 'vercode' => ''];
    $aapt = is_executable('/usr/bin/aapt') ? '/usr/bin/aapt' : null;
    if ($aapt === null) {
        return $info;
    }
    $process = proc_open([$aapt, 'dump', 'badging', $path], [1 => ['pipe', 'w'], 2 => ['pipe', 'w']], $pipes);
    if (!is_resource($process)) {
        return $info;
    }
    $out = (string)stream_get_contents($pipes[1]);
    stream_get_contents($pipes[2]);
    fclose($pipes[1]);
    fclose($pipes[2]);
    proc_close($process);
    if (preg_match("/^package: name='([^']*)' versionCode='([^']*)' versionName='([^']*)'/m", $out, $m)) {
        $info = ['pkgname' => $m[1], 'vercode' => $m[2], 'vername' => $m[3]];
    }
    return $info;
}

// ---- Replies ----

// The address of a file below the state folder's files/, as the request saw
// this stand-in ("/net" for the alternate set).
function job_file_url(Request $r, string $relative): string
{
    if ($relative === '' || !str_starts_with($relative, 'files/')) {
        return '';
    }
    $host = $_SERVER['HTTP_HOST'] ?? '127.0.0.1';
    $prefix = str_starts_with($r->path, '/net/') ? '/net' : '';
    return "http://$host$prefix/" . $relative;
}

// The link of the job's latest result, as the plan lets the replies show it.
function job_download(Request $r, array $job): string
{
    if (($job['plan']['download'] ?? true) === false) {
        return '';
    }
    return job_file_url($r, $job['result']);
}

function job_announced_md5(array $job): string
{
    $smd5 = $job['plan']['smd5'] ?? null;
    if ($smd5 === 'upper') {
        return strtoupper($job['result_md5']);
    }
    return is_string($smd5) ? $smd5 : $job['result_md5'];
}

// The state fields of every step that the script's jobs may run ("0" for a
// step not in the chain).
function job_state_fields(array $spec, array $job): array
{
    $fields = [];
    foreach (array_merge([$spec['first']], array_values($spec['follow'])) as $step) {
        $fields[job_step($step)['field']] = (string)($job['states'][$step] ?? '0');
    }
    return $fields;
}

function job_reply_data(Request $r, array $spec, array $job): array
{
    return job_state_fields($spec, $job) + [
        'option' => $job['option'],
        'note' => $job['note'],
        'download' => job_download($r, $job),
        'smd5' => $job['result'] !== '' ? job_announced_md5($job) : '',
        'md5' => $job['result'] !== '' ? job_announced_md5($job) : '',
        'apkmd5' => $job['md5'],
        'ssize' => (string)$job['result_size'],
    ];
}

// The steps an option orders after $first; null for an option the script
// does not know. $names is the script's vocabulary ('follow' unless given).
function job_option_steps(array $spec, string $option, ?array $names = null): ?array
{
    if ($option === '') {
        return [];
    }
    $names ??= $spec['follow'];
    $steps = [];
    foreach (explode('+', $option) as $part) {
        $step = $names[$part] ?? null;
        if ($step === null || in_array($step, $steps, true)) {
            return null;
        }
        $steps[] = $step;
    }
    return $steps;
}

function job_request_job(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return [null, reply_no_account()];
    }
    $md5 = strtolower($r->get('md5'));
    $job = $md5 === '' ? null : job_find((int)$account['id'], $r->script, $md5);
    if ($job === null) {
        return [null, reply_fail(3, '没有找到该文件的任务')];
    }
    return [$job, null];
}

// ---- Actions ----

// "saveTrial", "saveFasten", "saveCompress" ...: "fid" (an upload of the
// script's part), "option" (the steps after the first), "tool".
function job_action_save(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $spec = job_script($r->script);
    $fid = $r->get('fid');
    if (!preg_match('/^[0-9]{1,15}$/', $fid)) {
        return reply_fail(1, '缺少文件ID，请重新上传');
    }
    $upload = db_row('SELECT * FROM uploads WHERE fileid = ? AND account_id = ?', [(int)$fid, (int)$account['id']]);
    if ($upload === null || !is_file(state_path((string)$upload['path']))) {
        return reply_fail(2, '文件不存在，请重新上传');
    }
    if ($spec['part'] !== '' && (string)$upload['part'] !== $spec['part']) {
        return reply_fail(2, '文件类型不符，请重新上传');
    }
    $follow = job_option_steps($spec, $r->get('option'));
    if ($follow === null) {
        return reply_fail(4, '联动功能不正确');
    }
    $source = state_path((string)$upload['path']);
    $info = ($spec['info'] ?? 'job_apk_info')($source);
    $job = job_insert((int)$account['id'], $r->script, (string)$upload['md5'], [
        'fileid' => (int)$upload['fileid'],
        'source' => (string)$upload['path'],
        'filename' => (string)($upload['filename'] !== '' ? $upload['filename'] : basename((string)$upload['path'])),
        'pkgname' => $info['pkgname'] ?? '',
        'vername' => $info['vername'] ?? '',
        'vercode' => $info['vercode'] ?? '',
        'steps' => array_merge([$spec['first']], $follow),
        'option' => $r->get('option'),
        'plan' => job_plan_lookup($r->script, (string)$upload['md5']),
    ]);
    $job = job_start_step($job, 0);
    job_store($job);
    return reply_ok($job['note']);
}

// "getState": "md5". Every query lets the job go on.
function job_action_state(Request $r): array
{
    [$job, $refusal] = job_request_job($r);
    if ($refusal !== null) {
        return $refusal;
    }
    db()->exec('BEGIN IMMEDIATE');
    try {
        $job = job_find($job['account_id'], $job['script'], $job['md5']);
        $job = job_advance($job, true);
        db()->exec('COMMIT');
    } catch (Throwable $e) {
        db()->exec('ROLLBACK');
        throw $e;
    }
    $failed = in_array('2', array_map('strval', $job['states']), true);
    // The hardening page shows a failed job's "msg".
    return reply_ok(job_reply_data($r, job_script($r->script), $job), $failed ? $job['note'] : 'success');
}

// The records of the list pages.
function job_record_trial(array $job, string $download): array
{
    return [
        'oldname' => $job['filename'],
        'vername' => $job['vername'],
        'vercode' => $job['vercode'],
        'pkgname' => $job['pkgname'],
        'bmd5' => $job['md5'],
        'modifytime' => $job['created'],
        'endtime' => $job['ended'],
        'ssize' => (string)$job['result_size'],
        'note' => $job['note'],
        'download' => $download,
        'chkvcode' => $job['chkvcode'],
        'state' => (string)($job['states'][$job['steps'][0] ?? ''] ?? '0'),
    ];
}

function job_record_fasten(array $job, string $download): array
{
    return [
        'apkmd5' => $job['md5'],
        'apkname' => $job['filename'],
        'fastenstime' => $job['created'],
        'fastenetime' => $job['ended'],
        'apkdloadpath' => $download,
        'chanstate' => (string)($job['states']['hot'] ?? '0'),
        'apkstate' => (string)($job['states']['fasten'] ?? '0'),
        'note' => $job['note'],
    ];
}

function job_record_compress(array $job, string $download): array
{
    $record = job_record_trial($job, $download);
    unset($record['chkvcode']);
    // Seeded records keep the state as a JSON number where the seed says so.
    if (($job['plan']['numeric_state'] ?? false) === true) {
        $record['state'] = (int)$record['state'];
    }
    return $record;
}

// "getList": "pagecode", "pagesize"; the newest job first.
function job_action_list(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $spec = job_script($r->script);
    $size = (int)$r->get('pagesize', (string)$spec['pagesize']);
    if ($size < 1) {
        $size = $spec['pagesize'];
    }
    $page = max(1, (int)$r->get('pagecode', '1'));
    $rows = db_query('SELECT * FROM jobs WHERE account_id = ? AND script = ? ORDER BY id DESC',
        [(int)$account['id'], $r->script]);
    $total = count($rows);
    $record = is_string($spec['record']) ? 'job_record_' . $spec['record'] : $spec['record'];
    $list = [];
    foreach (array_slice($rows, ($page - 1) * $size, $size) as $row) {
        $job = job_advance(job_decode($row), false);
        $list[] = $record($job, job_download($r, $job));
    }
    return reply_ok([
        'list' => $list,
        'pagebar' => [
            'totalpage' => max(1, (int)ceil($total / $size)),
            'pagecode' => $spec['numeric_pagecode'] ? $page : (string)$page,
            'total' => $total,
        ],
    ]);
}

function job_remove_files(array $job): void
{
    $dir = state_path('files/jobs/' . $job['id']);
    if (!is_dir($dir)) {
        return;
    }
    $items = new RecursiveIteratorIterator(new RecursiveDirectoryIterator($dir, FilesystemIterator::SKIP_DOTS),
        RecursiveIteratorIterator::CHILD_FIRST);
    foreach ($items as $item) {
        $item->isDir() ? @rmdir($item->getPathname()) : @unlink($item->getPathname());
    }
    @rmdir($dir);
}

// "delTrial", "delFasten", "delCompress": "md5".
function job_action_delete(Request $r): array
{
    [$job, $refusal] = job_request_job($r);
    if ($refusal !== null) {
        return $refusal;
    }
    db_query('DELETE FROM jobs WHERE id = ?', [$job['id']]);
    job_remove_files($job);
    return reply_ok('', '删除成功');
}

// "redoTrial", "redoFasten" (with "option"), "redoCompress": the job runs
// again from its first step, followed by what "option" orders.
function job_action_redo(Request $r): array
{
    [$job, $refusal] = job_request_job($r);
    if ($refusal !== null) {
        return $refusal;
    }
    if (job_running($job)) {
        return reply_fail(3, '任务正在进行中，请稍后再试');
    }
    $spec = job_script($r->script);
    $option = $r->get('option', $job['option']);
    $follow = job_option_steps($spec, $option, $spec['redo'] ?? null);
    if ($follow === null) {
        return reply_fail(4, '联动功能不正确');
    }
    // The first step runs again anyway; an option that names it asks for nothing more.
    $follow = array_values(array_filter($follow, fn ($step) => $step !== $spec['first']));
    job_remove_files($job);
    $job['steps'] = array_merge([$spec['first']], $follow);
    $job['states'] = [];
    $job['option'] = $option;
    $job['result'] = '';
    $job['result_md5'] = '';
    $job['result_size'] = 0;
    $job['resources'] = '';
    $job['respath'] = '';
    $job['plan'] = job_plan_lookup($r->script, $job['md5']);
    $job = job_start_step($job, 0);
    job_store($job);
    return reply_ok($job['note'], '已重新提交制作');
}

// "linkage": "option" orders further steps on a job whose steps so far are
// done; steps that failed or never ran give way to the new ones.
function job_action_linkage(Request $r): array
{
    [$job, $refusal] = job_request_job($r);
    if ($refusal !== null) {
        return $refusal;
    }
    $job = job_advance($job, false);
    $spec = job_script($r->script);
    $first = $spec['first'];
    if (!in_array($job['states'][$first] ?? '', ['3', '6'], true)) {
        return reply_fail(4, job_step($first)['texts']['3'] . '后才能联动');
    }
    if (job_running($job)) {
        return reply_fail(3, '联动任务正在进行中');
    }
    $follow = job_option_steps($spec, $r->get('option'));
    if ($follow === null || $follow === []) {
        return reply_fail(4, '联动功能不正确');
    }
    $kept = array_values(array_filter($job['steps'], fn ($s) => in_array($job['states'][$s] ?? '', ['3', '6'], true)));
    $added = array_values(array_filter($follow, fn ($s) => !in_array($s, $kept, true)));
    if ($added === []) {
        return reply_fail(5, in_array('hot', $kept, true) ? '热更已完成,请勿重新制作' : '所选功能已完成');
    }
    foreach ($job['states'] as $step => $state) {
        if (!in_array($step, $kept, true)) {
            unset($job['states'][$step]);
        }
    }
    $job['steps'] = array_merge($kept, $added);
    $job['option'] = $r->get('option');
    $job['plan'] = job_plan_lookup($r->script, $job['md5']);
    $job = job_start_step($job, count($kept));
    job_store($job);
    return reply_ok($job['note'], '联动任务已提交');
}

// "resPath": where the small package's split-out resources are.
function job_action_respath(Request $r): array
{
    [$job, $refusal] = job_request_job($r);
    if ($refusal !== null) {
        return $refusal;
    }
    $job = job_advance($job, false);
    if ($job['respath'] === '') {
        return reply_fail(4, '请在小包制作完成后同步资源');
    }
    return reply_ok(['fullrespath' => $job['respath']]);
}

// "resDownload": "resPath" as "resPath" gave it; "data" is the link of the
// resources archive.
function job_action_resdownload(Request $r): array
{
    $account = request_account($r);
    if ($account === null) {
        return reply_no_account();
    }
    $row = db_row('SELECT * FROM jobs WHERE account_id = ? AND script = ? AND respath = ? AND respath != ?',
        [(int)$account['id'], $r->script, $r->get('resPath'), '']);
    if ($row === null) {
        return reply_fail(3, '没有找到该资源路径');
    }
    $job = job_decode($row);
    if ($job['resources'] === '' || !is_file(state_path($job['resources']))) {
        // Seeded jobs have no package: their archive is made when first asked for.
        $relative = "files/jobs/{$job['id']}/res/" . substr(rtrim($job['respath'], '/'), -10) . '.zip';
        zip_write(state_path($relative), [['name' => 'assets/res/readme.txt', 'bytes' => "movane resources\n"]]);
        $job['resources'] = $relative;
        job_store($job);
    }
    return reply_ok(job_file_url($r, $job['resources']));
}
