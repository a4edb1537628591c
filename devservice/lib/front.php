<?php
// The shared front of every script: reads and opens the request, journals it,
// applies injected faults, routes it to the script's action and writes the reply.
//
// A script file lists its actions and hands them to serve():
//
//     function mvota_advanced(Request $r): array
//     {
//         return reply_ok(json_text(['autoup' => '1']));
//     }
//     serve(['advanced' => 'mvota_advanced']);
//
// Further actions of a script live in actions/<script name>/*.php (for
// mvota.php: actions/mvota/), each file defining its functions and returning
// its table ['action' => 'function', ...]; serve() adds them. An action is
// listed once: two files naming it is an error.

declare(strict_types=1);

require_once __DIR__ . '/state.php';
require_once __DIR__ . '/request.php';

// ---- Replies ----

// {"code":0,"msg":...,"data":...}; "code" first and a number.
function reply_ok($data = '', string $msg = 'success'): array
{
    return ['code' => 0, 'msg' => $msg, 'data' => $data];
}

function reply_fail($code, string $msg, $data = ''): array
{
    return ['code' => $code, 'msg' => $msg, 'data' => $data];
}

// Some actions send "data" as JSON held in a text.
function json_text($value): string
{
    return json_encode($value, JSON_UNESCAPED_UNICODE | JSON_UNESCAPED_SLASHES);
}

function send_reply($reply, int $status = 200, bool $announceLength = true): void
{
    http_response_code($status);
    if (is_array($reply)) {
        header('Content-Type: application/json; charset=utf-8');
        $body = json_encode($reply, JSON_UNESCAPED_UNICODE | JSON_UNESCAPED_SLASHES);
    } else {
        header('Content-Type: text/html; charset=utf-8');
        $body = (string)$reply;
    }
    // With its length announced, the client has the whole reply before the
    // connection closes, so work queued with after_reply() delays no one.
    if ($announceLength) {
        header('Content-Length: ' . strlen($body));
    }
    echo $body;
}

// Queues work to run once the reply has gone out (bookkeeping that the
// client need not wait for).
function after_reply(callable $work): void
{
    $GLOBALS['devservice_after_reply'][] = $work;
}

function run_after_reply(): void
{
    $queue = $GLOBALS['devservice_after_reply'] ?? [];
    $GLOBALS['devservice_after_reply'] = [];
    if ($queue === []) {
        return;
    }
    while (ob_get_level() > 0) {
        ob_end_flush();
    }
    flush();
    foreach ($queue as $work) {
        try {
            $work();
        } catch (Throwable $e) {
            error_log('devservice: after reply: ' . $e->getMessage() . "\n" . $e->getTraceAsString());
        }
    }
}

// ---- Journal: journal.jsonl, one JSON object per request ----

function journal_append(array $entry): void
{
    $line = json_encode($entry, JSON_UNESCAPED_UNICODE | JSON_UNESCAPED_SLASHES | JSON_INVALID_UTF8_SUBSTITUTE) . "\n";
    file_put_contents(state_path('journal.jsonl'), $line, FILE_APPEND | LOCK_EX);
}

// Marks the line of a request whose reply the fault ends by closing the
// connection: cut off (drop), or a body that only the close ends (no_length).
// The client's network layer may send such a request again on a new
// connection, and that copy is journalled as a line of its own. Every other
// reply announces its length and is whole before the connection closes.
function journal_mark_close(array $entry, ?array $fault): array
{
    $bodyFault = $fault !== null && !isset($fault['status'])
        && (array_key_exists('reply', $fault) || array_key_exists('malformed', $fault));
    if ($fault !== null && (!empty($fault['drop']) || ($bodyFault && !empty($fault['no_length'])))) {
        $entry['ended_by_close'] = true;
    }
    return $entry;
}

// File parts up to this size have their MD5 in the journal.
const JOURNAL_HASHED_FILE_SIZE = 1 << 20;

function journal_entry(Request $r, string $action): array
{
    $entry = [
        'time' => DateTime::createFromFormat('U.u', sprintf('%.6F', microtime(true)))->format('Y-m-d\TH:i:s.vP'),
        'script' => $r->script,
        'path' => $r->path,
        'method' => $r->method,
        'content_type' => $r->contentType,
        'form' => $r->form,
        'action' => $action,
        'raw_body' => $r->rawBody,
        'map' => $r->map,
    ];
    if ($r->json !== null) {
        $entry['json'] = (object)$r->json;
    }
    if ($r->envelopeChid !== null) {
        $entry['envelope_chid'] = $r->envelopeChid;
    }
    if ($r->account !== null) {
        $entry['account'] = (int)$r->account['id'];
    }
    if ($r->form === 'multipart') {
        $entry['parts'] = $r->parts;
        $entry['fields'] = $r->fields;
    }
    if ($r->file !== null) {
        $entry['file'] = array_diff_key($r->file, ['bytes' => true, 'disposition' => true]);
        // Upload pieces go without: hashing each as it comes holds up the
        // requests queued behind its worker.
        if ($r->file['size'] <= JOURNAL_HASHED_FILE_SIZE) {
            $entry['file']['md5'] = md5($r->file['bytes']);
        }
    }
    if ($r->error !== null) {
        $entry['error'] = $r->error;
    }
    return $entry;
}

// ---- Faults: faults.json, {"<script>:<action>" | "<script>:*" | "*": fault} ----
//
// A fault: {"delay_ms": n, "wait_for": "name", "status": n, "drop": true | "close" | "chunked",
// "malformed": "text", "reply": {...} or "text", "no_length": true, "times": n, "md5": "..."}.
// "times" (when given) counts down with each request it hits; the fault goes away at 0.
// "md5" (when given) lets the fault hit only requests whose map has that "md5" (one job's).

function fault_take(string $script, string $action, ?array $map = null): ?array
{
    $path = state_path('faults.json');
    if (!is_file($path)) {
        return null;
    }
    $handle = fopen($path, 'c+');
    flock($handle, LOCK_EX);
    try {
        $faults = json_decode((string)stream_get_contents($handle), true);
        if (!is_array($faults)) {
            return null;
        }
        foreach (["$script:$action", "$script:*", '*'] as $key) {
            if (!isset($faults[$key]) || !is_array($faults[$key])) {
                continue;
            }
            $fault = $faults[$key];
            if (isset($fault['md5']) && strcasecmp((string)$fault['md5'], (string)($map['md5'] ?? '')) !== 0) {
                continue;
            }
            if (isset($fault['times'])) {
                if ((int)$fault['times'] <= 1) {
                    unset($faults[$key]);
                } else {
                    $faults[$key]['times'] = (int)$fault['times'] - 1;
                }
                ftruncate($handle, 0);
                rewind($handle);
                fwrite($handle, json_encode((object)$faults, JSON_UNESCAPED_UNICODE | JSON_UNESCAPED_SLASHES | JSON_PRETTY_PRINT));
                fflush($handle);
            }
            return $fault + ['key' => $key];
        }
        return null;
    } finally {
        flock($handle, LOCK_UN);
        fclose($handle);
    }
}

// Holds the request while the fault's "wait_for" gate is shut (at most 120 s):
// the test sees the console waiting without guessing how long a request takes
// on a busy machine.
//
// Started with `run --holds-by-relay` (as the tests' fixture does), the hold
// keeps no worker: the request ends at once with an empty reply that names the
// gate and a ticket, and the relay in front of this server keeps the client
// waiting. Once the gate opens the relay sends the request again with the
// ticket, and fault_resumed() hands back the rest of the fault. A worker that
// held the request itself would also stall whatever other connection it had
// already taken.
function fault_hold(array $fault): void
{
    if (!isset($fault['wait_for']) || !is_string($fault['wait_for'])) {
        return;
    }
    $gate = basename($fault['wait_for']);
    if (getenv('MV_HOLD_BY_RELAY') === '1') {
        $ticket = bin2hex(random_bytes(12));
        $rest = array_diff_key($fault, ['wait_for' => true, 'delay_ms' => true, 'times' => true, 'md5' => true]);
        $folder = state_path('held');
        if (!is_dir($folder)) {
            @mkdir($folder, 0700, true);
        }
        file_put_contents("$folder/$ticket.json", json_encode((object)$rest, JSON_UNESCAPED_UNICODE | JSON_UNESCAPED_SLASHES));
        http_response_code(200);
        header('X-Devservice-Hold: ' . $gate);
        header('X-Devservice-Ticket: ' . $ticket);
        header('Content-Length: 0');
        exit;
    }
    $path = state_path('gates/' . $gate);
    $until = microtime(true) + 120;
    while (!is_file($path) && microtime(true) < $until) {
        usleep(5000);
    }
}

// The rest of the fault of a held request that the relay sends again once its
// gate opened (an empty array when nothing is left), or null for any other
// request. A resumed request is journalled and counted once, when it arrived.
function fault_resumed(): ?array
{
    $ticket = $_SERVER['HTTP_X_DEVSERVICE_RESUME'] ?? null;
    if (!is_string($ticket) || !preg_match('/^[0-9a-f]{24}$/', $ticket)) {
        return null;
    }
    $path = state_path("held/$ticket.json");
    $rest = is_file($path) ? json_decode((string)file_get_contents($path), true) : null;
    @unlink($path);
    return is_array($rest) ? $rest : [];
}

// Sends what the fault asks for. False when the request is to go on normally
// (a fault that only delays).
function fault_apply(array $fault): bool
{
    if (isset($fault['delay_ms'])) {
        usleep(max(0, (int)$fault['delay_ms']) * 1000);
    }
    fault_hold($fault);
    if (!empty($fault['drop'])) {
        // Start the reply and end: the client sees the connection close in
        // the middle of it. `true` (or "length") promises more than is sent;
        // "close" announces no length, so that only the close ends the body;
        // "chunked" sends a chunk and never the last one.
        http_response_code(200);
        header('Content-Type: application/json; charset=utf-8');
        $framing = is_string($fault['drop']) ? $fault['drop'] : 'length';
        if ($framing === 'chunked') {
            header('Transfer-Encoding: chunked');
            echo "8\r\n{\"code\":\r\n";
        } else {
            if ($framing !== 'close') {
                header('Content-Length: 1048576');
            }
            echo '{"code":';
        }
        flush();
        exit;
    }
    $body = null;
    if (array_key_exists('reply', $fault)) {
        $body = $fault['reply'];
    } elseif (array_key_exists('malformed', $fault)) {
        $body = is_string($fault['malformed']) ? $fault['malformed'] : '<html><body>502 Bad Gateway</body></html>';
    }
    if (isset($fault['status'])) {
        send_reply($body ?? reply_fail((int)$fault['status'], 'injected HTTP error'), (int)$fault['status']);
        return true;
    }
    if ($body !== null) {
        send_reply($body, 200, empty($fault['no_length']));
        return true;
    }
    return false;
}

// ---- Routing ----

// The script's own table and those of actions/<script name>/*.php.
function script_actions(string $script, array $actions): array
{
    $files = glob(__DIR__ . '/../actions/' . basename($script, '.php') . '/*.php') ?: [];
    sort($files);
    foreach ($files as $file) {
        $table = require_once $file;
        if (!is_array($table)) {
            throw new RuntimeException("$file does not return its table of actions");
        }
        foreach ($table as $action => $handler) {
            if (array_key_exists($action, $actions)) {
                throw new RuntimeException("action $action of $script is listed twice ($file)");
            }
            $actions[$action] = $handler;
        }
    }
    return $actions;
}

// Serves one request of the current script. $actions maps a route key (by
// default the request map's "action") to a function that takes the Request
// and returns the reply: an array sent as JSON, or a string sent as it is.
// $route picks the key for scripts that route on something else.
function serve(array $actions, ?callable $route = null): void
{
    $script = $GLOBALS['devservice_script'];
    $actions = script_actions($script, $actions);
    $r = request_read($script, $GLOBALS['devservice_path']);
    $action = $r->map === null ? '' : ($route ? (string)$route($r) : $r->get('action'));
    $resumed = fault_resumed();
    $entry = $resumed === null ? journal_entry($r, $action) : null;
    $fault = $resumed ?? fault_take($script, $action, $r->map);
    if ($entry !== null) {
        journal_append(journal_mark_close($entry, $fault));
    }
    if ($fault !== null && fault_apply($fault)) {
        return;
    }
    if ($r->map === null) {
        send_reply(reply_fail(101, '请求数据无法解析: ' . $r->error));
        return;
    }
    $handler = $actions[$action] ?? null;
    if ($handler === null) {
        send_reply(reply_fail(404, "未知的操作: $script $action"));
        return;
    }
    try {
        send_reply($handler($r));
    } catch (Throwable $e) {
        error_log("devservice: $script $action: " . $e->getMessage() . "\n" . $e->getTraceAsString());
        $GLOBALS['devservice_after_reply'] = [];
        send_reply(reply_fail(500, 'stand-in error: ' . $e->getMessage()), 500);
    }
    run_after_reply();
}
