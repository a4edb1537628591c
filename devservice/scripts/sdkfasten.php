<?php
// sdkfasten.php: hardening jobs.
// The actions run on the job engine (lib/jobs.php) and are listed in
// actions/sdkfasten/.

declare(strict_types=1);

serve([]);
