<?php
// crashlog.php: the crash reports that the SDK gathers in players' games.
// Its actions live in actions/crashlog/.

declare(strict_types=1);

require_once __DIR__ . '/../lib/lists.php';

serve([]);
