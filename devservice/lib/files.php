<?php
// Downloads of the state folder's files/ ("/files/..."), journalled, with the
// faults of the key "files:<path below files/>" or "files:*":
//
//   delay_ms              wait before anything is sent
//   wait_for              hold the download until the gate of that name is open
//   status                answer with this HTTP status instead of the file (body: `reply` when
//                         given, an object as JSON or a text as it is; else a line of text)
//   drop                  send half of the file, then close the connection
//   stall_after, stall_ms send the first stall_after bytes, then stay silent for stall_ms
//   pace_ms               send 64 KiB, wait pace_ms, and so on
//   times                 as for the scripts' faults

declare(strict_types=1);

require_once __DIR__ . '/front.php';

function serve_state_file(string $relative, string $path): bool
{
    $file = state_path('files/' . $relative);
    $resumed = fault_resumed();
    $entry = $resumed !== null ? null : [
        'time' => DateTime::createFromFormat('U.u', sprintf('%.6F', microtime(true)))->format('Y-m-d\TH:i:s.vP'),
        'script' => 'files',
        'path' => $path,
        'method' => $_SERVER['REQUEST_METHOD'] ?? 'GET',
        'form' => 'get',
        'action' => $relative,
    ];
    $fault = $resumed ?? fault_take('files', $relative) ?? [];
    if ($entry !== null) {
        journal_append(journal_mark_close($entry, $fault));
    }
    if (isset($fault['delay_ms'])) {
        usleep(max(0, (int)$fault['delay_ms']) * 1000);
    }
    fault_hold($fault);
    if (isset($fault['status'])) {
        http_response_code((int)$fault['status']);
        // Whole before the close, as every reply but a drop: a body that only
        // the close ends makes the client's network layer send the request
        // again now and then, and the journal would show one download twice.
        if (array_key_exists('reply', $fault)) {
            $json = !is_string($fault['reply']);
            header($json ? 'Content-Type: application/json; charset=utf-8' : 'Content-Type: text/plain; charset=utf-8');
            $body = $json ? (string)json_encode($fault['reply'], JSON_UNESCAPED_UNICODE | JSON_UNESCAPED_SLASHES) : $fault['reply'];
        } else {
            header('Content-Type: text/plain; charset=utf-8');
            $body = "injected HTTP error\n";
        }
        header('Content-Length: ' . strlen($body));
        echo $body;
        return true;
    }
    if (!is_file($file)) {
        return false;
    }
    $bytes = (string)file_get_contents($file);
    $size = strlen($bytes);
    // Text files (crash logs) are read in the browser; everything else is a download.
    header(str_ends_with($relative, '.txt') ? 'Content-Type: text/plain; charset=utf-8' : 'Content-Type: application/octet-stream');
    header('Content-Length: ' . $size);
    if (!empty($fault['drop'])) {
        echo substr($bytes, 0, intdiv($size, 2));
        flush();
        exit;
    }
    $sent = 0;
    if (isset($fault['stall_after'])) {
        $sent = min($size, max(0, (int)$fault['stall_after']));
        echo substr($bytes, 0, $sent);
        flush();
        usleep(max(0, (int)($fault['stall_ms'] ?? 600000)) * 1000);
    }
    $pace = (int)($fault['pace_ms'] ?? 0);
    $chunk = $pace > 0 ? 65536 : max(1, $size - $sent);
    while ($sent < $size) {
        echo substr($bytes, $sent, $chunk);
        flush();
        $sent += $chunk;
        if ($pace > 0 && $sent < $size) {
            usleep($pace * 1000);
        }
    }
    return true;
}
