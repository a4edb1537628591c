<?php
// sdkcomios.php: iOS compression jobs on the job engine (lib/iosjobs.php).

declare(strict_types=1);

require_once __DIR__ . '/../../lib/iosjobs.php';

return [
    'saveComIos' => 'job_action_save',
    'getState' => 'job_action_state',
    'getList' => 'job_action_list',
    'delCompress' => 'job_action_delete',
    'redoComIos' => 'job_action_redo',
];
