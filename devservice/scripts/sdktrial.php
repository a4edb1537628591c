<?php
// sdktrial.php: small-package jobs.
// An action is one function that takes the Request and returns its reply
// (reply_ok / reply_fail, lib/front.php); list it in the table below.

declare(strict_types=1);

require_once __DIR__ . '/../lib/lists.php';

// The account's small-package jobs, a page at a time. The stand-in keeps no jobs yet.
function sdktrial_getlist(Request $r): array
{
    if (request_account($r) === null) {
        return reply_no_account();
    }
    return list_reply($r, []);
}

serve([
    'getList' => 'sdktrial_getlist',
]);
