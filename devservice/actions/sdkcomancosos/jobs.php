<?php
// sdkcomancosos.php: Cocos resource compression jobs on the job engine (lib/jobs.php).

declare(strict_types=1);

require_once __DIR__ . '/../../lib/jobs.php';

return [
    'saveCompress' => 'job_action_save',
    'getState' => 'job_action_state',
    'getList' => 'job_action_list',
    'delCompress' => 'job_action_delete',
    'redoCompress' => 'job_action_redo',
];
