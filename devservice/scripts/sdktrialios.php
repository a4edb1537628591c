<?php
// sdktrialios.php: iOS subpackaging jobs. The actions live in actions/sdktrialios/.

declare(strict_types=1);

require_once __DIR__ . '/../lib/lists.php';

serve([]);
