<?php
// sdktrial.php: small-package jobs.
// The actions run on the job engine (lib/jobs.php) and are listed in
// actions/sdktrial/.

declare(strict_types=1);

serve([]);
