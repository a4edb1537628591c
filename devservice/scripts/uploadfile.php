<?php
// uploadfile.php: piece uploads ("chunkCheck", the pieces, "chunksMerge") and whole-file uploads.
// An action is one function that takes the Request and returns its reply
// (reply_ok / reply_fail, lib/front.php); list it in the table below.

declare(strict_types=1);

serve([
], function (Request $r): string {
    // The piece check and the merge name themselves in "status"; a post that
    // carries a file is a piece (it tells its place in "chunk") or a whole file.
    if ($r->get('status') !== '') {
        return $r->get('status');
    }
    if ($r->file !== null) {
        return $r->get('chunks') !== '' ? 'piece' : 'file';
    }
    return $r->get('action');
});
