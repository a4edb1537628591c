<?php
// sdkcomios.php: iOS compression jobs. The actions live in actions/sdkcomios/.

declare(strict_types=1);

require_once __DIR__ . '/../lib/lists.php';

serve([]);
