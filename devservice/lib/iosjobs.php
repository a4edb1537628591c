<?php
// The iOS job scripts on the job engine (lib/jobs.php): subpackaging
// (sdktrialios.php, uploads of part "11") and compression (sdkcomios.php,
// part "12"). A job reads the IPA's name, version and bundle id from its
// Info.plist, and writes:
//
// - the subpackage (`<name>_trial.ipa`): the IPA without its largest
//   resources (those that make up half of what the app bundle holds besides
//   Info.plist and the executable), which go to `res/<yyyyMMdd>_1.zip` for
//   "resDownload";
// - the compressed package (`<name>_compressed.ipa`): the stored entries of
//   the app bundle deflated.

declare(strict_types=1);

require_once __DIR__ . '/jobs.php';
require_once __DIR__ . '/ipa.php';

// Package name and version of an IPA for the job records; empty texts when
// its Info.plist cannot be read.
function ios_job_ipa_info(string $path): array
{
    $info = ipa_info($path) ?? [];
    $code = $info['MOVANE_VERCODE'] ?? ($info['CFBundleVersion'] ?? '');
    return [
        'pkgname' => (string)($info['CFBundleIdentifier'] ?? ''),
        'vername' => (string)($info['CFBundleShortVersionString'] ?? ''),
        'vercode' => is_bool($code) ? '' : (string)$code,
    ];
}

// The entries of the app bundle that are resources: files below
// Payload/<app>.app/ other than its Info.plist and its executable.
function ios_job_resources(array $entries): array
{
    $resources = [];
    foreach ($entries as $entry) {
        $name = (string)$entry['name'];
        if (preg_match('#^Payload/[^/]+\.app/(.+)$#', $name, $m) !== 1 || str_ends_with($name, '/')) {
            continue;
        }
        // Info.plist and the executable (a file at the bundle's top without an extension) stay.
        if ($m[1] === 'Info.plist' || (!str_contains($m[1], '/') && !str_contains($m[1], '.'))) {
            continue;
        }
        $resources[] = $entry;
    }
    return $resources;
}

function ios_make_subpackage(array $job, string $source, string $dir): array
{
    $entries = zip_entries($source);
    if ($entries === null || ipa_info($source) === null) {
        throw new JobFailure('分包失败：IPA无法解析');
    }
    $resources = ios_job_resources($entries);
    usort($resources, fn ($a, $b) => $b['usize'] <=> $a['usize']);
    $total = array_sum(array_column($resources, 'usize'));
    $split = [];
    $moved = 0;
    foreach ($resources as $resource) {
        if ($total === 0 || $moved * 2 >= $total) {
            break;
        }
        $split[$resource['name']] = true;
        $moved += $resource['usize'];
    }
    $result = "$dir/" . job_base_name($job) . '_trial.ipa';
    zip_rewrite($source, $result, fn ($e) => isset($split[$e['name']]) ? 'drop' : 'keep');
    $archive = "$dir/res/" . date('Ymd') . '_1.zip';
    zip_rewrite($source, $archive, fn ($e) => isset($split[$e['name']]) ? 'keep' : 'drop');
    return ['result' => $result, 'resources' => $archive];
}

function ios_make_compressed(array $job, string $source, string $dir): array
{
    if (zip_entries($source) === null || ipa_info($source) === null) {
        throw new JobFailure('压缩失败：IPA无法解析');
    }
    $result = "$dir/" . job_base_name($job) . '_compressed.ipa';
    zip_rewrite($source, $result, fn ($e) => str_starts_with($e['name'], 'Payload/') ? 'deflate' : 'keep');
    return ['result' => $result];
}

job_define_step('ios_trial', [
    'field' => 'state',
    'texts' => ['1' => '分包中', '2' => '分包失败', '3' => '分包完成'],
    'produce' => 'ios_make_subpackage',
]);
job_define_step('ios_compress', [
    'field' => 'state',
    'texts' => ['1' => '压缩中', '2' => '压缩失败', '3' => '压缩完成'],
    'produce' => 'ios_make_compressed',
]);
job_define_script('sdktrialios.php', ['part' => '11', 'first' => 'ios_trial', 'follow' => [], 'record' => 'trial',
                                      'info' => 'ios_job_ipa_info', 'pagesize' => 20]);
job_define_script('sdkcomios.php', ['part' => '12', 'first' => 'ios_compress', 'follow' => [], 'record' => 'compress',
                                    'info' => 'ios_job_ipa_info', 'pagesize' => 20]);
