<?php
// statistics.php: the account's client channels, versions and users.
// Its actions live in actions/statistics/ ("all_data", "bill_data").

declare(strict_types=1);

require_once __DIR__ . '/../lib/lists.php';

serve([]);
