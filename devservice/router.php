<?php
// Router of PHP's built-in server. Scripts answer under "/<script>" and,
// for the alternate server set, "/net/<script>"; "/files/..." serves the
// state folder's files/ for downloads.

declare(strict_types=1);

$path = parse_url($_SERVER['REQUEST_URI'] ?? '/', PHP_URL_PATH) ?: '/';

if ($path === '/__devservice/ping') {
    header('Content-Type: text/plain');
    echo getenv('MV_DEVSERVICE_TOKEN') ?: '';
    return true;
}

// Reads any body the way the scripts do and forgets it: the yardstick of
// the upload benchmark.
if ($path === '/__devservice/sink') {
    // As request_raw_body (lib/request.php) reads, in blocks of at most 8 MiB
    // so that a whole package posted at once is not held in memory.
    $input = fopen('php://input', 'rb');
    stream_set_read_buffer($input, 0);
    stream_set_chunk_size($input, 8 << 20);
    $size = 0;
    while (!feof($input)) {
        $block = fread($input, 8 << 20);
        if ($block === false || $block === '') {
            break;
        }
        $size += strlen($block);
    }
    $body = json_encode(['code' => 0, 'msg' => 'success', 'data' => ['size' => $size]]);
    header('Content-Type: application/json');
    header('Content-Length: ' . strlen($body));
    echo $body;
    return true;
}

$local = str_starts_with($path, '/net/') ? substr($path, 4) : $path;

if (preg_match('#^/([A-Za-z0-9_]+\.php)$#', $local, $m) && is_file(__DIR__ . '/scripts/' . $m[1])) {
    require_once __DIR__ . '/lib/front.php';
    $GLOBALS['devservice_script'] = $m[1];
    $GLOBALS['devservice_path'] = $path;
    require __DIR__ . '/scripts/' . $m[1];
    return true;
}

if (preg_match('#^/files/([A-Za-z0-9_./-]+)$#', $local, $m) && !str_contains($m[1], '..')) {
    require_once __DIR__ . '/lib/files.php';
    if (serve_state_file($m[1], $path)) {
        return true;
    }
}

http_response_code(404);
header('Content-Type: text/plain; charset=utf-8');
echo "not found: $path\n";
return true;
