<?php
// ioschannel.php: iOS channels. The actions live in actions/ioschannel/.

declare(strict_types=1);

require_once __DIR__ . '/../lib/lists.php';

serve([]);
