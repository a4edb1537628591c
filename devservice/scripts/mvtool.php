<?php
// mvtool.php: self-update ("wexlorupdate", self-update form), SDK packages, signing files and batch tools.
// An action is one function that takes the Request and returns its reply
// (reply_ok / reply_fail, lib/front.php); list it in the table below.

declare(strict_types=1);

serve([
]);
