<?php
// sdkcomancosos.php: Cocos resource compression jobs.
// The actions run on the job engine (lib/jobs.php) and are listed in
// actions/sdkcomancosos/.

declare(strict_types=1);

serve([]);
