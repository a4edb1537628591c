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

// devservice/admin's "sql" and "sql-batch" for the test fixture, which sets up
// and reads the state between requests: a process of the admin each time
// costs far more on a busy machine. Only for the holder of the key that run
// wrote into the state folder; never journalled.
if ($path === '/__devservice/admin') {
    require_once __DIR__ . '/lib/statements.php';
    $key = getenv('MV_DEVSERVICE_ADMIN_KEY') ?: '';
    $given = $_SERVER['HTTP_X_DEVSERVICE_ADMIN'] ?? '';
    header('Content-Type: application/json; charset=utf-8');
    if ($key === '' || !is_string($given) || !hash_equals($key, $given)) {
        http_response_code(403);
        echo json_encode(['error' => 'not the state folder\'s key']), "\n";
        return true;
    }
    try {
        $request = json_decode((string)file_get_contents('php://input'), true);
        $command = is_array($request) ? ($request['command'] ?? '') : '';
        if ($command === 'sql' && is_string($request['sql'] ?? null) && is_array($request['params'] ?? [])) {
            $answer = run_statement($request['sql'], $request['params'] ?? []);
        } elseif ($command === 'sql-batch') {
            $answer = run_statement_batch($request['batch'] ?? null);
        } else {
            throw new InvalidArgumentException('{"command": "sql", "sql", "params"} or {"command": "sql-batch", "batch"}');
        }
        echo json_encode($answer, JSON_UNESCAPED_UNICODE | JSON_UNESCAPED_SLASHES), "\n";
    } catch (Throwable $e) {
        http_response_code(500);
        echo json_encode(['error' => $e->getMessage()], JSON_UNESCAPED_UNICODE | JSON_UNESCAPED_SLASHES), "\n";
    }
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
