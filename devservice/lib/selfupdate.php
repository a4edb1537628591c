<?php
// What the self-update check ("wexlorupdate" of mvtool.php) offers. The
// choice lives in the state folder's selfupdate.json; without it nothing is new.
//
//   {"offer": "none" | "tools" | "build-optional" | "build-forced",
//    "script_url": "/files/toolupdate.zip", "script_md5": "...", "script_flag": "1",
//    "wexlor_url": "/files/movane-console-setup.html", "wexlor_flag": "0" | "1"}
//
// URLs that begin with "/" are completed with the address the request came to.

declare(strict_types=1);

require_once __DIR__ . '/state.php';
require_once __DIR__ . '/zip.php';

const SELFUPDATE_ARCHIVE = 'files/toolupdate.zip';
const SELFUPDATE_BUILD_PAGE = 'files/movane-console-setup.html';

// Where the console's working directory keeps each tool stand-in, and where
// the tools archive carries it (below its "toolupdate/" folder).
const SELFUPDATE_TOOLS = [
    'data/apkmerger/Merger' => 'Merger/Merger',
    'data/checksdk/CheckSdk' => 'CheckSDK/CheckSdk',
    'data/tools/apktools/Sign' => 'SignAlign/Sign',
    'data/CheckApk/py_script' => 'CheckApk/py_script',
    'data/apkmerger/tools/apktool-cli4.jar' => 'apktool-cli4.jar',
    'data/apkmerger/tools/apktool-cli3.jar' => 'apktool-cli3.jar',
    'data/apkmerger/tools/apktool-cli2.jar' => 'apktool-cli2.jar',
];

function selfupdate_settings(): array
{
    $path = state_path('selfupdate.json');
    $settings = is_file($path) ? json_decode((string)file_get_contents($path), true) : null;
    return is_array($settings) ? $settings : ['offer' => 'none'];
}

function selfupdate_save(array $settings): void
{
    $path = state_path('selfupdate.json');
    file_put_contents("$path.tmp", json_encode($settings, JSON_UNESCAPED_UNICODE | JSON_UNESCAPED_SLASHES | JSON_PRETTY_PRINT));
    rename("$path.tmp", $path);
}

// Builds files/toolupdate.zip from the tool stand-ins found below $workDir
// (the console's working directory, e.g. build/run), plus $extra entries
// ("name" => text, names as they stand). Returns the settings it saved.
function selfupdate_offer_tools(string $workDir, array $extra = [], ?string $md5 = null): array
{
    $entries = [];
    foreach (SELFUPDATE_TOOLS as $from => $to) {
        $file = rtrim($workDir, '/') . '/' . $from;
        if (is_file($file)) {
            $entries[] = ['name' => "toolupdate/$to", 'bytes' => (string)file_get_contents($file),
                'mode' => fileperms($file) & 0777];
        }
    }
    if ($entries === [] && $extra === []) {
        throw new RuntimeException("no tool stand-ins below $workDir");
    }
    foreach ($extra as $name => $bytes) {
        $entries[] = ['name' => (string)$name, 'bytes' => (string)$bytes, 'mode' => 0755];
    }
    $archive = state_path(SELFUPDATE_ARCHIVE);
    // Built anew for every offer from a few MB of tool programs: the best
    // compression took most of an offer's time and buys nothing here.
    zip_write($archive, $entries, 1);
    $settings = [
        'offer' => 'tools',
        'script_url' => '/' . SELFUPDATE_ARCHIVE,
        'script_md5' => $md5 ?? md5_file($archive),
        'script_flag' => '1',
        'entries' => array_column($entries, 'name'),
    ];
    selfupdate_save($settings);
    return $settings;
}

// A new console build, forced or optional, announced by a download page.
function selfupdate_offer_build(bool $forced, ?string $url = null): array
{
    $page = state_path(SELFUPDATE_BUILD_PAGE);
    if (!is_dir(dirname($page))) {
        mkdir(dirname($page), 0755, true);
    }
    file_put_contents($page, "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Movane 控制台</title></head>"
        . "<body><p>Movane 控制台 2.1.6 安装包（本地替身服务）</p></body></html>\n");
    $settings = [
        'offer' => $forced ? 'build-forced' : 'build-optional',
        'wexlor_url' => $url ?? '/' . SELFUPDATE_BUILD_PAGE,
        'wexlor_flag' => $forced ? '0' : '1',
    ];
    selfupdate_save($settings);
    return $settings;
}

function selfupdate_offer_none(): array
{
    $settings = ['offer' => 'none'];
    selfupdate_save($settings);
    return $settings;
}

// "/files/x" as seen from the request (keeping a "/net" prefix); other texts as they are.
function selfupdate_absolute(string $url, string $requestPath): string
{
    if (!str_starts_with($url, '/')) {
        return $url;
    }
    $host = $_SERVER['HTTP_HOST'] ?? '127.0.0.1';
    $prefix = str_starts_with($requestPath, '/net/') ? '/net' : '';
    return "http://$host$prefix$url";
}
