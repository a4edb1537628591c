<?php
// sdktrial.php: small-package jobs on the job engine (lib/jobs.php).

declare(strict_types=1);

require_once __DIR__ . '/../../lib/jobs.php';

return [
    'saveTrial' => 'job_action_save',
    'getState' => 'job_action_state',
    'getList' => 'job_action_list',
    'delTrial' => 'job_action_delete',
    'redoTrial' => 'job_action_redo',
    'linkage' => 'job_action_linkage',
    'resPath' => 'job_action_respath',
    'resDownload' => 'job_action_resdownload',
];
