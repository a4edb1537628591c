<?php
// Reading a request: the raw body (never PHP's form parser, which would turn
// the "+" of base64 text into blanks), the body form, the envelope and the
// multipart parts.

declare(strict_types=1);

require_once __DIR__ . '/state.php';

final class Request
{
    public string $script = '';       // "mvota.php"
    public string $path = '';         // the path as requested ("/net/mvota.php")
    public string $method = 'POST';
    public string $contentType = '';
    // "plain", "encrypted", "self-update", "multipart", "get", "empty" or "unknown"
    public string $form = 'unknown';
    // The body as received; for a multipart body the text of its "data" part.
    public string $rawBody = '';
    public ?string $envelopeChid = null;  // "chid" of an encrypted envelope
    public ?array $account = null;        // the account whose key opened it
    public ?array $map = null;            // the request map, decrypted; every value as text
    // The request object as it was sent, members with their JSON types (the
    // pages' own posts send some numbers as JSON numbers).
    public ?array $json = null;
    public array $fields = [];            // multipart text parts other than "data"
    public array $parts = [];             // every multipart part: name, filename, content_type, disposition, size
    // The first file part: name, filename, content_type, size, bytes. Its MD5
    // is left to the action that needs it: a worker hashing every upload
    // piece on arrival holds up the requests queued behind it.
    public ?array $file = null;
    public array $files = [];             // every file part by part name
    public ?string $error = null;         // why the body could not be read

    // A member of the request map (or a multipart text field), or $default.
    public function get(string $key, string $default = ''): string
    {
        $value = $this->map[$key] ?? $this->fields[$key] ?? $default;
        return is_string($value) ? $value : $default;
    }
}

// The raw body. php://input passes what it reads through a temporary stream
// in blocks of its chunk size (8 KiB): for a large body, raising the chunk
// size and asking for the whole length at once is several times cheaper
// than small reads or file_get_contents.
function request_raw_body(): string
{
    $input = fopen('php://input', 'rb');
    if ($input === false) {
        return '';
    }
    stream_set_read_buffer($input, 0);
    $block = 8 << 20;
    stream_set_chunk_size($input, $block);
    $length = (int)($_SERVER['CONTENT_LENGTH'] ?? 0);
    $blocks = [];
    while (!feof($input)) {
        $read = fread($input, max($block, $length));
        if ($read === false || $read === '') {
            break;
        }
        $blocks[] = $read;
    }
    fclose($input);
    return count($blocks) === 1 ? $blocks[0] : implode('', $blocks);
}

function request_read(string $script, string $path): Request
{
    $r = new Request();
    $r->script = $script;
    $r->path = $path;
    $r->method = $_SERVER['REQUEST_METHOD'] ?? 'GET';
    $r->contentType = $_SERVER['CONTENT_TYPE'] ?? ($_SERVER['HTTP_CONTENT_TYPE'] ?? '');
    $body = request_raw_body();

    if ($r->method === 'GET') {
        $r->form = 'get';
        $r->map = array_map('strval', array_filter($_GET, 'is_string'));
        return $r;
    }
    if (preg_match('#^multipart/form-data\s*;.*boundary="?([^";]+)"?#i', $r->contentType, $m)) {
        $r->form = 'multipart';
        request_read_multipart($r, $body, $m[1]);
        return $r;
    }
    $r->rawBody = $body;
    if ($body === '') {
        $r->form = 'empty';
        $r->error = 'empty body';
        return $r;
    }
    if (!str_starts_with($body, 'data=')) {
        $r->error = 'the body does not start with "data="';
        return $r;
    }
    request_read_form_text($r, substr($body, 5));
    return $r;
}

// The text after "data=" (or of a multipart "data" part).
function request_read_form_text(Request $r, string $text, bool $multipart = false): void
{
    $selfUpdate = false;
    if (str_contains($text, '%')) {
        // Only the self-update form escapes, and only "+" (as "%2B").
        if (str_contains($text, '+') || preg_match('/%(?!2B)/', $text)) {
            $r->error = 'escaped text holds a raw "+" or an escape other than "%2B"';
            return;
        }
        $text = str_replace('%2B', '+', $text);
        $selfUpdate = true;
    }
    $json = base64_decode($text, true);
    if ($json === false) {
        $r->error = 'the form text is not base64';
        return;
    }
    $decoded = json_decode($json, true);
    if (!is_array($decoded) || array_is_list($decoded) && $decoded !== []) {
        $r->error = 'the form text does not hold a JSON object';
        return;
    }
    if (!$selfUpdate && isset($decoded['encdata']) && is_array($decoded['encdata']) && array_key_exists('chid', $decoded)) {
        if (!$multipart) {
            $r->form = 'encrypted';
        }
        request_open_envelope($r, $decoded);
        return;
    }
    if (!$multipart) {
        $r->form = $selfUpdate ? 'self-update' : 'plain';
    }
    $r->map = request_string_map($decoded, $r);
}

function request_string_map(array $decoded, Request $r): array
{
    $r->json = $decoded;
    $map = [];
    foreach ($decoded as $key => $value) {
        if (is_int($value) || is_float($value)) {
            // Some posts send numbers as JSON numbers; actions read them as
            // text, the journal's "json" keeps the type.
            $value = (string)$value;
        } elseif (!is_string($value)) {
            // Everything else is sent as a JSON string.
            $r->error = "member \"$key\" is not a JSON string or number";
            $value = is_scalar($value) ? var_export($value, true) : json_encode($value);
        }
        $map[(string)$key] = $value;
    }
    return $map;
}

function request_open_envelope(Request $r, array $envelope): void
{
    $chid = $envelope['chid'];
    if (!is_string($chid)) {
        $r->error = 'the envelope\'s "chid" is not a string';
        return;
    }
    $r->envelopeChid = $chid;
    $account = account_for_chid($chid);
    if ($account === null) {
        $r->error = "no account for chid \"$chid\"";
        return;
    }
    $r->account = $account;
    $key = openssl_pkey_get_private((string)file_get_contents(account_keys((int)$account['id'])['private']));
    $text = '';
    foreach ($envelope['encdata'] as $index => $piece) {
        if (!is_string($piece) || $piece === '') {
            $r->error = "piece $index is empty: the console could not encrypt it";
            return;
        }
        $cipher = base64_decode($piece, true);
        if ($cipher === false || !openssl_private_decrypt($cipher, $plain, $key, OPENSSL_PKCS1_PADDING)) {
            $r->error = "piece $index does not decrypt with the key of account {$account['id']}";
            return;
        }
        $text .= $plain;
    }
    $json = base64_decode($text, true);
    $decoded = $json === false ? null : json_decode($json, true);
    if (!is_array($decoded) || array_is_list($decoded) && $decoded !== []) {
        $r->error = 'the decrypted text is not base64 of a JSON object';
        return;
    }
    $r->map = request_string_map($decoded, $r);
}

function request_read_multipart(Request $r, string $body, string $boundary): void
{
    $delimiter = "--$boundary";
    $position = strpos($body, $delimiter);
    if ($position === false) {
        $r->error = 'multipart body without its boundary';
        return;
    }
    $position += strlen($delimiter);
    while (true) {
        if (substr($body, $position, 2) === '--') {
            break; // closing delimiter
        }
        if (substr($body, $position, 2) !== "\r\n") {
            $r->error = 'malformed multipart delimiter';
            return;
        }
        $position += 2;
        $headerEnd = strpos($body, "\r\n\r\n", $position);
        $next = strpos($body, "\r\n$delimiter", $position);
        if ($headerEnd === false || $next === false || $headerEnd > $next) {
            $r->error = 'truncated multipart part';
            return;
        }
        $headers = [];
        foreach (explode("\r\n", substr($body, $position, $headerEnd - $position)) as $line) {
            [$name, $value] = array_pad(explode(':', $line, 2), 2, '');
            $headers[strtolower(trim($name))] = trim($value);
        }
        $content = substr($body, $headerEnd + 4, $next - $headerEnd - 4);
        request_add_part($r, $headers, $content);
        $position = $next + 2 + strlen($delimiter);
    }
    if (array_key_exists('data', $r->fields)) {
        $r->rawBody = $r->fields['data'];
        unset($r->fields['data']);
        request_read_form_text($r, $r->rawBody, true);
    } else {
        $r->map = $r->fields; // plain multipart fields, no envelope
    }
}

function request_add_part(Request $r, array $headers, string $content): void
{
    $disposition = $headers['content-disposition'] ?? '';
    preg_match('/\bname="([^"]*)"/', $disposition, $name);
    $hasFilename = preg_match('/\bfilename="([^"]*)"/', $disposition, $filename) === 1;
    $part = [
        'name' => $name[1] ?? '',
        'disposition' => $disposition,
        'content_type' => $headers['content-type'] ?? '',
        'size' => strlen($content),
    ];
    if ($hasFilename) {
        $part['filename'] = $filename[1];
    }
    $r->parts[] = $part;
    if ($hasFilename) {
        $file = $part + ['bytes' => $content];
        $r->files[$part['name']] = $file;
        $r->file ??= $file;
        return;
    }
    $r->fields[$part['name']] = $content;
}
