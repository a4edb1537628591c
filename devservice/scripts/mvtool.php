<?php
// mvtool.php: self-update ("wexlorupdate", self-update form), SDK packages, signing files and batch tools.
// An action is one function that takes the Request and returns its reply
// (reply_ok / reply_fail, lib/front.php); list it in the table below.

declare(strict_types=1);

require_once __DIR__ . '/../lib/selfupdate.php';
require_once __DIR__ . '/../lib/lists.php';

// The offer of selfupdate.json (lib/selfupdate.php). "data" is JSON held as
// text; code 10 when nothing is new, also when the console reports the
// offered tools archive as installed already.
function mvtool_wexlorupdate(Request $r): array
{
    $settings = selfupdate_settings();
    $offer = (string)($settings['offer'] ?? 'none');
    $none = reply_fail(10, '已是最新版本');
    $inner = ['wexlor_url' => '', 'wexlor_flag' => '1', 'script_url' => '', 'script_flag' => '0', 'script_md5' => ''];
    switch ($offer) {
    case 'tools':
        $md5 = (string)($settings['script_md5'] ?? '');
        if ($md5 !== '' && strcasecmp($md5, $r->get('script_md5')) === 0) {
            return $none;
        }
        $inner['script_url'] = selfupdate_absolute((string)($settings['script_url'] ?? ''), $r->path);
        $inner['script_flag'] = (string)($settings['script_flag'] ?? '1');
        $inner['script_md5'] = $md5;
        return reply_ok(json_text($inner));
    case 'build-optional':
    case 'build-forced':
        $inner['wexlor_url'] = selfupdate_absolute((string)($settings['wexlor_url'] ?? ''), $r->path);
        $inner['wexlor_flag'] = (string)($settings['wexlor_flag'] ?? ($offer === 'build-forced' ? '0' : '1'));
        return reply_ok(json_text($inner));
    default:
        return $none;
    }
}

serve([
    'wexlorupdate' => 'mvtool_wexlorupdate',
]);
