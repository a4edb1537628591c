<?php
// sdkcomanunity.php: Unity resource compression jobs.
// An action is one function that takes the Request and returns its reply
// (reply_ok / reply_fail, lib/front.php); list it in the table below.

declare(strict_types=1);

require_once __DIR__ . '/../lib/lists.php';

// The account's Unity compression jobs, a page at a time. The stand-in keeps no jobs yet.
function sdkcomanunity_getlist(Request $r): array
{
    if (request_account($r) === null) {
        return reply_no_account();
    }
    return list_reply($r, []);
}

serve([
    'getList' => 'sdkcomanunity_getlist',
]);
