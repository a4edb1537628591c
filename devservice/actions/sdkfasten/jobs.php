<?php
// sdkfasten.php: hardening jobs on the job engine (lib/jobs.php). "getState"
// comes as the hardening page's form post ("chid" a JSON number) and as the
// linkage poller's envelope post with "tool" "1"; both read the same.

declare(strict_types=1);

require_once __DIR__ . '/../../lib/jobs.php';

return [
    'saveFasten' => 'job_action_save',
    'getState' => 'job_action_state',
    'getList' => 'job_action_list',
    'delFasten' => 'job_action_delete',
    'redoFasten' => 'job_action_redo',
    'linkage' => 'job_action_linkage',
];
