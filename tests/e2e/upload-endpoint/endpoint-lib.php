<?php
// Shared parts of the test upload endpoint: options, storage, the request log and replies.

const ALLOWED_ORIGINS = ['http://lumarello.test', 'lumarello://localhost'];
const REPLY_MODES = ['json', 'status500', 'html', 'null', 'nourl', 'refuse', 'nodelete'];

function expected_token(): string
{
    $token = getenv('LUMARELLO_UPLOAD_TOKEN');
    return $token === false ? 'test-token' : $token;
}

function data_dir(): string
{
    $dir = getenv('LUMARELLO_ENDPOINT_DATA');
    if ($dir === false || $dir === '') $dir = sys_get_temp_dir() . '/lumarello-upload-endpoint';
    if (!is_dir($dir)) mkdir($dir, 0700, true);
    return $dir;
}

function files_dir(): string
{
    $dir = data_dir() . '/files';
    if (!is_dir($dir)) mkdir($dir, 0700, true);
    return $dir;
}

function control_defaults(): array
{
    $file = data_dir() . '/control.json';
    if (!is_file($file)) return [];
    $value = json_decode((string) file_get_contents($file), true);
    return is_array($value) ? $value : [];
}

// "/KEY/VALUE" segments before "/upload.php"; unknown keys and bad values are ignored.
function parse_options(string $prefix): array
{
    $options = control_defaults();
    $parts = array_values(array_filter(explode('/', $prefix), fn ($p) => $p !== ''));
    for ($i = 0; $i + 1 < count($parts); $i += 2) {
        $options[rawurldecode($parts[$i])] = rawurldecode($parts[$i + 1]);
    }
    if (!in_array($options['reply'] ?? 'json', REPLY_MODES, true)) $options['reply'] = 'json';
    return $options;
}

function write_control(array $query): array
{
    $control = [];
    foreach (['reply', 'delay', 'cors'] as $key) {
        if (isset($query[$key]) && is_string($query[$key]) && $query[$key] !== '') $control[$key] = $query[$key];
    }
    file_put_contents(data_dir() . '/control.json', json_encode($control), LOCK_EX);
    return $control;
}

function send_cors(array $options): void
{
    if (($options['cors'] ?? '') === 'none') return;
    if (($options['cors'] ?? '') === 'any') {
        header('Access-Control-Allow-Origin: *');
        return;
    }
    $origin = $_SERVER['HTTP_ORIGIN'] ?? '';
    if (in_array($origin, ALLOWED_ORIGINS, true)) {
        header('Access-Control-Allow-Origin: ' . $origin);
        header('Vary: Origin');
    }
}

function send_reply(int $status, string $body, string $type, array $options): void
{
    $delay = (int) ($options['delay'] ?? 0);
    if ($delay > 0) usleep(min($delay, 60000) * 1000);
    if (isset($options['hold'])) {
        $flag = release_flag($options['hold']);
        for ($waited = 0; !is_file($flag) && $waited < 3000; $waited++) usleep(20000);
    }
    http_response_code($status);
    header('Content-Type: ' . $type);
    header('Cache-Control: no-store');
    send_cors($options);
    echo $body;
}

function release_flag(string $name): string
{
    return data_dir() . '/release-' . preg_replace('/[^A-Za-z0-9_-]/', '_', $name);
}

function html_error_page(): string
{
    return "<!DOCTYPE html>\n<html><head><title>500 Internal Server Error</title></head>\n"
        . "<body><h1>Internal Server Error</h1><p>The server encountered an internal error or "
        . "misconfiguration and was unable to complete your request. Please contact the server "
        . "administrator and inform them of the time this error occurred.</p></body></html>\n";
}

function store_file(array $file): string
{
    $name = preg_replace('/[^A-Za-z0-9._-]/', '_', basename((string) $file['name']));
    $stored = bin2hex(random_bytes(4)) . '-' . ($name === '' ? 'upload.png' : $name);
    move_uploaded_file($file['tmp_name'], files_dir() . '/' . $stored);
    return $stored;
}

function file_url(string $stored): string
{
    return 'http://' . ($_SERVER['HTTP_HOST'] ?? '127.0.0.1') . '/files/' . rawurlencode($stored);
}

function describe_request(array $options): array
{
    $fields = [];
    foreach ($_POST as $name => $value) $fields[] = [(string) $name, $value];
    $files = [];
    foreach ($_FILES as $field => $file) {
        $ok = ($file['error'] ?? UPLOAD_ERR_NO_FILE) === UPLOAD_ERR_OK;
        $bytes = $ok ? (string) file_get_contents($file['tmp_name']) : '';
        $files[] = [
            'field' => (string) $field,
            'name' => $file['name'] ?? null,
            'type' => $file['type'] ?? null,
            'size' => $file['size'] ?? null,
            'error' => $file['error'] ?? null,
            'sha256' => hash('sha256', $bytes),
            'base64' => base64_encode($bytes),
        ];
    }
    return [
        'run' => $options['run'] ?? '',
        'reply' => $options['reply'] ?? 'json',
        'origin' => $_SERVER['HTTP_ORIGIN'] ?? null,
        'contentType' => $_SERVER['CONTENT_TYPE'] ?? null,
        'fields' => $fields,
        'files' => $files,
    ];
}

function append_log(array $entry): void
{
    file_put_contents(data_dir() . '/received.jsonl', json_encode($entry, JSON_UNESCAPED_SLASHES) . "\n",
        FILE_APPEND | LOCK_EX);
}

function read_log(?string $run): array
{
    $file = data_dir() . '/received.jsonl';
    if (!is_file($file)) return [];
    $entries = [];
    foreach (file($file, FILE_IGNORE_NEW_LINES | FILE_SKIP_EMPTY_LINES) as $line) {
        $entry = json_decode($line, true);
        if (is_array($entry) && ($run === null || $entry['run'] === $run)) $entries[] = $entry;
    }
    return $entries;
}
