<?php
// Router of PHP's built-in server. Scripts answer under "/<script>" and,
// for the alternate server set, "/net/<script>"; "/files/..." serves the
// state folder's files/ for downloads.

declare(strict_types=1);

$path = parse_url($_SERVER['REQUEST_URI'] ?? '/', PHP_URL_PATH) ?: '/';

if ($path === '/__devservice/ping') {
    $token = getenv('MV_DEVSERVICE_TOKEN') ?: '';
    header('Content-Type: text/plain');
    header('Content-Length: ' . strlen($token));
    echo $token;
    return true;
}

// Reads any body in small blocks and forgets it: the yardstick of the upload
// benchmark (faster here than the scripts' whole-body read for one large
// post, and no slower for the pieces).
if ($path === '/__devservice/sink') {
    $input = fopen('php://input', 'rb');
    stream_set_read_buffer($input, 0);
    $size = 0;
    while (!feof($input)) {
        $block = fread($input, 65536);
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

// With its length, as every whole reply (lib/files.php says why).
$body = "not found: $path\n";
http_response_code(404);
header('Content-Type: text/plain; charset=utf-8');
header('Content-Length: ' . strlen($body));
echo $body;
return true;
