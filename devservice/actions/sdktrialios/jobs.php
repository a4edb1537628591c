<?php
// sdktrialios.php: iOS subpackaging jobs on the job engine (lib/iosjobs.php).

declare(strict_types=1);

require_once __DIR__ . '/../../lib/iosjobs.php';

return [
    'saveTrial' => 'job_action_save',
    'getState' => 'job_action_state',
    'getList' => 'job_action_list',
    'delTrial' => 'job_action_delete',
    'redoTrial' => 'job_action_redo',
    'resPath' => 'job_action_respath',
    'resDownload' => 'job_action_resdownload',
];
