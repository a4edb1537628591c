<?php
// mvota.php "batchUpload": the linkage page starts a chain whose first step is
// the hot update of a package it uploaded with part "3" ("chid", "fid",
// "option"). The chain runs on the job engine (lib/jobs.php) as a job of
// mvota.php; the reply is code 0 with the step's note as the text "data".

declare(strict_types=1);

require_once __DIR__ . '/../../lib/jobs.php';

job_define_script('mvota.php', ['part' => '3', 'first' => 'hot', 'follow' => [], 'record' => 'trial']);

return [
    'batchUpload' => 'job_action_save',
];
