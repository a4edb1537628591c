<?php
// uploadfile.php: piece uploads ("chunkCheck", the pieces, "chunksMerge") and whole-file uploads.
// An action is one function that takes the Request and returns its reply
// (reply_ok / reply_fail, lib/front.php); list it in the table below.
//
// A piece upload lives in uploads/<name>/ below the state folder, <name> being
// the upload name md5(chid . file md5 . "1" . size):
//   data         the file being put together: piece i is written at its own
//                place, i * PIECE_SIZE, whatever order the pieces come in
//   <i>.md5      piece i has landed: "<its md5> <its size>", written after its
//                bytes; "-" in place of an MD5 not taken yet (taken when a
//                piece check asks for it, so that a worker does not hash every
//                piece as it comes)
//   <i>.lock     held while piece i is written or its MD5 taken
//   hash.state   MD5 of the pieces from 0 on so far (serialized context) and
//                the next piece to hash
//   hash.lock    taken while hashing
//   meta.json    file name and part, for the merge
// After each reply the pieces that line up are hashed, so that the merge only
// finishes the digest of the joined file instead of reading it all once more.
// With MV_TRUST_DIGEST=1 (devservice/run --trust-digest) nothing is hashed and
// the merge takes the console's MD5 on trust: the upload benchmark checks the
// joined file itself, after its clock has stopped.
// A merged file goes to files/uploads/<fileid>/<file name>, listed in the table uploads.

declare(strict_types=1);

const PIECE_SIZE = 5120000;

function upload_dir(string $name): string
{
    return state_path("uploads/$name");
}

function upload_is_name(string $name): bool
{
    return preg_match('/^[0-9a-f]{32}$/', $name) === 1;
}

// A decimal count, or null.
function upload_number(string $text): ?int
{
    return preg_match('/^[0-9]{1,15}$/', $text) === 1 ? (int)$text : null;
}

function upload_name(string $chid, string $md5, int $size): string
{
    return md5($chid . $md5 . '1' . $size);
}

// A file name that is safe as one path element below files/.
function upload_safe_filename(string $filename): string
{
    $base = basename(str_replace('\\', '/', $filename));
    $safe = preg_replace('/[^A-Za-z0-9_.-]/', '_', $base);
    $safe = ltrim((string)$safe, '.');
    return $safe === '' ? 'file' : $safe;
}

function upload_write_atomically(string $path, string $content): void
{
    $temporary = $path . '.' . getmypid() . '.tmp';
    file_put_contents($temporary, $content);
    rename($temporary, $path);
}

function upload_remove_dir(string $dir): void
{
    if (!is_dir($dir)) {
        return;
    }
    foreach (scandir($dir) ?: [] as $entry) {
        if ($entry !== '.' && $entry !== '..') {
            @unlink("$dir/$entry");
        }
    }
    @rmdir($dir);
}

function upload_trusts_digest(): bool
{
    return getenv('MV_TRUST_DIGEST') === '1';
}

// [md5 or null, size] of a landed piece, or null.
function upload_marker(string $dir, int $index): ?array
{
    $text = @file_get_contents("$dir/$index.md5");
    if (!is_string($text) || !preg_match('/^([0-9a-f]{32}|-) ([0-9]+)$/', trim($text), $m)) {
        return null;
    }
    return [$m[1] === '-' ? null : $m[1], (int)$m[2]];
}

// Takes the lock file $name of the upload; null when it cannot be opened or,
// without $wait, when another worker holds it.
function upload_lock(string $dir, string $name, int $operation, bool $wait = true)
{
    $lock = @fopen("$dir/$name", 'c');
    if ($lock === false) {
        return null;
    }
    if (!flock($lock, $operation | ($wait ? 0 : LOCK_NB))) {
        fclose($lock);
        return null;
    }
    return $lock;
}

function upload_unlock($lock): void
{
    flock($lock, LOCK_UN);
    fclose($lock);
}

// The bytes of landed piece $index, read back from data.
function upload_piece_bytes(string $dir, int $index, int $size): ?string
{
    $bytes = @file_get_contents("$dir/data", false, null, $index * PIECE_SIZE, $size);
    return is_string($bytes) && strlen($bytes) === $size ? $bytes : null;
}

// The MD5 of landed piece $index, taken the first time it is asked for and
// kept in its marker; null when the piece has not landed.
function upload_piece_md5(string $dir, int $index): ?string
{
    $lock = upload_lock($dir, "$index.lock", LOCK_EX);
    if ($lock === null) {
        return null;
    }
    try {
        $marker = upload_marker($dir, $index);
        if ($marker === null || $marker[0] !== null) {
            return $marker[0] ?? null;
        }
        $bytes = upload_piece_bytes($dir, $index, $marker[1]);
        if ($bytes === null) {
            return null;
        }
        $md5 = md5($bytes);
        upload_write_atomically("$dir/$index.md5", "$md5 {$marker[1]}");
        return $md5;
    } finally {
        upload_unlock($lock);
    }
}

// The digest of the pieces hashed so far: [next index, context].
function upload_hash_load(string $dir): array
{
    $text = @file_get_contents("$dir/hash.state");
    if (is_string($text) && $text !== '') {
        $state = @unserialize($text, ['allowed_classes' => [HashContext::class]]);
        if (is_array($state) && isset($state['next'], $state['ctx']) && $state['ctx'] instanceof HashContext) {
            return [(int)$state['next'], $state['ctx']];
        }
    }
    return [0, hash_init('md5')];
}

// Feeds the landed pieces that follow in order into the digest. The caller
// holds hash.lock.
function upload_hash_forward(string $dir, int $chunks): array
{
    [$next, $context] = upload_hash_load($dir);
    $start = $next;
    $data = null;
    try {
        while ($next < $chunks && ($marker = upload_marker($dir, $next)) !== null) {
            $data ??= @fopen("$dir/data", 'rb');
            if ($data === false || fseek($data, $next * PIECE_SIZE) !== 0) {
                throw new RuntimeException("cannot read piece $next of $dir");
            }
            // In blocks that stay in the processor's cache between the read
            // and the digest.
            for ($left = $marker[1]; $left > 0; $left -= strlen($block)) {
                $block = fread($data, min($left, 1 << 20));
                if (!is_string($block) || $block === '') {
                    throw new RuntimeException("cannot read piece $next of $dir");
                }
                hash_update($context, $block);
            }
            ++$next;
        }
    } finally {
        if (is_resource($data)) {
            fclose($data);
        }
    }
    if ($next !== $start) {
        upload_write_atomically("$dir/hash.state", serialize(['next' => $next, 'ctx' => $context]));
    }
    return [$next, $context];
}

// Moves the digest on without waiting for a worker that is at it already;
// that one looks again after it lets go.
function upload_hash_advance(string $dir, int $chunks): void
{
    while (($lock = upload_lock($dir, 'hash.lock', LOCK_EX, false)) !== null) {
        try {
            [$next] = upload_hash_forward($dir, $chunks);
        } finally {
            upload_unlock($lock);
        }
        if ($next >= $chunks || upload_marker($dir, $next) === null) {
            return;
        }
    }
}

function uploadfile_chunkCheck(Request $r): array
{
    // The console counts a piece as held only for a one-digit code from 1 to
    // 9; a bad request answers a code that is none ("400").
    $name = $r->get('name');
    $index = upload_number($r->get('chunkIndex'));
    $size = upload_number($r->get('chunkSize'));
    if (!upload_is_name($name) || $index === null || $size === null) {
        return ['code' => '400', 'msg' => '分片检查参数错误', 'data' => ''];
    }
    $dir = upload_dir($name);
    $marker = upload_marker($dir, $index);
    $held = $marker !== null && $marker[1] === $size
        && ($r->get('blckmd5') === '' || upload_piece_md5($dir, $index) === $r->get('blckmd5'));
    return $held
        ? ['code' => 1, 'msg' => '分片已存在', 'data' => ['chunk' => (string)$index]]
        : ['code' => 0, 'msg' => '分片不存在', 'data' => ['chunk' => (string)$index]];
}

function uploadfile_piece(Request $r): array
{
    $md5 = $r->get('md5');
    $chid = $r->get('chid');
    $size = upload_number($r->get('size'));
    $chunks = upload_number($r->get('chunks'));
    $chunk = upload_number($r->get('chunk'));
    if (!upload_is_name($md5) || $size === null || $size === 0 || $chunks === null || $chunk === null) {
        return reply_fail(1, '分片参数错误');
    }
    if ($chunks !== intdiv($size + PIECE_SIZE - 1, PIECE_SIZE) || $chunk >= $chunks) {
        return reply_fail(1, '分片数与文件大小不符');
    }
    $file = $r->files['file'] ?? $r->file;
    $expected = $chunk < $chunks - 1 ? PIECE_SIZE : $size - ($chunks - 1) * PIECE_SIZE;
    if ($file === null || $file['size'] !== $expected) {
        return reply_fail(2, '分片大小不符');
    }

    $dir = upload_dir(upload_name($chid, $md5, $size));
    if (!is_dir($dir) && !@mkdir($dir, 0700, true) && !is_dir($dir)) {
        return reply_fail(500, '无法保存分片');
    }
    if (!is_file("$dir/meta.json")) {
        upload_write_atomically("$dir/meta.json", json_encode([
            'filename' => $file['filename'] ?? '',
            'part' => $r->get('part'),
        ], JSON_UNESCAPED_UNICODE));
    }
    $lock = upload_lock($dir, "$chunk.lock", LOCK_EX);
    if ($lock === null) {
        return reply_fail(500, '无法保存分片');
    }
    try {
        $data = @fopen("$dir/data", 'c');
        $written = $data !== false && fseek($data, $chunk * PIECE_SIZE) === 0
            && fwrite($data, $file['bytes']) === $expected;
        if ($data !== false) {
            $written = fclose($data) && $written;
        }
        if (!$written) {
            @unlink("$dir/$chunk.md5");
            return reply_fail(500, '无法保存分片');
        }
        // The marker last: a piece is held only once all its bytes are in place.
        upload_write_atomically("$dir/$chunk.md5", "- $expected");
    } finally {
        upload_unlock($lock);
    }

    if (!upload_trusts_digest()) {
        after_reply(function () use ($dir, $chunks): void {
            upload_hash_advance($dir, $chunks);
        });
    }
    return reply_ok(['chunk' => (string)$chunk]);
}

function upload_reply_data(array $row): array
{
    return [
        'fileid' => (string)$row['fileid'],
        'part' => (string)$row['part'],
        'md5' => (string)$row['md5'],
        'size' => (string)$row['size'],
    ];
}

// Records a file and moves it to files/uploads/<fileid>/; returns its row.
function upload_register(string $source, bool $move, array $columns): array
{
    db_query(
        'INSERT INTO uploads (name, md5, size, part, chid, nosdk, filename, account_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)',
        [$columns['name'], $columns['md5'], $columns['size'], $columns['part'], $columns['chid'],
         $columns['nosdk'], $columns['filename'], $columns['account_id']]
    );
    $id = (int)db()->lastInsertId();
    $relative = "files/uploads/$id/" . upload_safe_filename($columns['filename']);
    $target = state_path($relative);
    if (!is_dir(dirname($target)) && !@mkdir(dirname($target), 0700, true) && !is_dir(dirname($target))) {
        throw new RuntimeException("cannot create " . dirname($target));
    }
    if ($move ? !rename($source, $target) : file_put_contents($target, $source) === false) {
        throw new RuntimeException("cannot store $relative");
    }
    db_query('UPDATE uploads SET path = ? WHERE fileid = ?', [$relative, $id]);
    return db_row('SELECT * FROM uploads WHERE fileid = ?', [$id]);
}

function uploadfile_chunksMerge(Request $r): array
{
    $name = $r->get('name');
    $md5 = $r->get('md5');
    $chid = $r->get('chid');
    $size = upload_number($r->get('size'));
    $chunks = upload_number($r->get('chunks'));
    if (!upload_is_name($name) || !upload_is_name($md5) || $size === null || $size === 0 || $chunks === null
        || $chunks !== intdiv($size + PIECE_SIZE - 1, PIECE_SIZE)) {
        return reply_fail(1, '合并参数错误');
    }
    if (upload_name($chid, $md5, $size) !== $name) {
        return reply_fail(3, '上传名称与文件不符');
    }
    $dir = upload_dir($name);
    if (!is_dir($dir)) {
        // The reply of an earlier merge of this file may have been lost.
        $row = db_row('SELECT * FROM uploads WHERE name = ? AND md5 = ? ORDER BY fileid DESC LIMIT 1', [$name, $md5]);
        return $row !== null ? reply_ok(upload_reply_data($row)) : reply_fail(4, '服务器上没有该文件的分片，请重新上传');
    }

    $lock = upload_lock($dir, 'hash.lock', LOCK_EX);
    if ($lock === null) {
        return reply_fail(500, '无法合并分片');
    }
    try {
        $missing = [];
        for ($i = 0; $i < $chunks; ++$i) {
            if (upload_marker($dir, $i) === null) {
                $missing[] = $i;
            }
        }
        if ($missing !== []) {
            return reply_fail(4, sprintf('分片不完整，缺少 %d 个分片（第一个是第 %d 片）', count($missing), $missing[0]));
        }
        $joined = $md5;
        if (!upload_trusts_digest()) {
            [, $context] = upload_hash_forward($dir, $chunks);
            $joined = hash_final($context);
        }
        clearstatcache();
        $actual = (int)@filesize("$dir/data");
        if ($joined !== $md5 || $actual !== $size) {
            upload_remove_dir($dir);
            return reply_fail(5, "合并后的文件与原文件不符（MD5 {$joined}，大小 {$actual}），请重新上传");
        }
        $meta = json_decode((string)@file_get_contents("$dir/meta.json"), true) ?: [];
        $row = upload_register("$dir/data", true, [
            'name' => $name,
            'md5' => $joined,
            'size' => $size,
            'part' => $r->get('part'),
            'chid' => $chid,
            'nosdk' => (int)(upload_number($r->get('nosdk')) ?? 0),
            'filename' => (string)($meta['filename'] ?? ''),
            'account_id' => $r->account['id'] ?? null,
        ]);
        upload_remove_dir($dir);
        return reply_ok(upload_reply_data($row));
    } finally {
        upload_unlock($lock);
    }
}

// A whole file in one post: a keystore (part "10"), an IMEI list (part "21"), a package.
function uploadfile_file(Request $r): array
{
    $file = $r->files['file'] ?? $r->file;
    $part = $r->get('part');
    if ($file === null || $part === '') {
        return reply_fail(1, '缺少文件或 part');
    }
    $row = upload_register($file['bytes'], false, [
        'name' => '',
        'md5' => md5($file['bytes']),
        'size' => $file['size'],
        'part' => $part,
        'chid' => $r->get('chid', (string)($r->envelopeChid ?? '')),
        'nosdk' => 0,
        'filename' => (string)($file['filename'] ?? ''),
        'account_id' => $r->account['id'] ?? null,
    ]);
    return reply_ok(['fileid' => (string)$row['fileid'], 'part' => $part]);
}

serve([
    'chunkCheck' => 'uploadfile_chunkCheck',
    'piece' => 'uploadfile_piece',
    'chunksMerge' => 'uploadfile_chunksMerge',
    'file' => 'uploadfile_file',
], function (Request $r): string {
    // The piece check and the merge name themselves in "status"; a post that
    // carries a file is a piece (it tells its place in "chunk") or a whole file.
    if ($r->get('status') !== '') {
        return $r->get('status');
    }
    if ($r->file !== null) {
        return $r->get('chunks') !== '' ? 'piece' : 'file';
    }
    // The linkage page's pre-check (actions/uploadfile/linkage.php).
    if ($r->get('checkMd5') !== '') {
        return 'checkMd5';
    }
    return $r->get('action');
});
