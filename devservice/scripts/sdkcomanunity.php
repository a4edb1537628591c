<?php
// sdkcomanunity.php: Unity resource compression jobs.
// The actions run on the job engine (lib/jobs.php) and are listed in
// actions/sdkcomanunity/.

declare(strict_types=1);

serve([]);
