<?php
// Router for `php -S`: the upload endpoint and the test's control and log addresses.
// upload.php describes the whole interface.
require_once __DIR__ . '/upload.php';

$path = parse_url($_SERVER['REQUEST_URI'], PHP_URL_PATH) ?? '/';

function send_json(int $status, $value): void
{
    http_response_code($status);
    header('Content-Type: application/json');
    header('Cache-Control: no-store');
    echo json_encode($value, JSON_UNESCAPED_SLASHES);
}

if (preg_match('#^(.*)/upload\.php$#', $path, $m)) {
    $options = parse_options($m[1]);
    if (isset($options['redirect']) && $_SERVER['REQUEST_METHOD'] !== 'OPTIONS') {
        send_redirect($options);
    } elseif ($_SERVER['REQUEST_METHOD'] === 'OPTIONS') {
        send_cors($options);
        header('Access-Control-Allow-Methods: POST');
        header('Access-Control-Allow-Private-Network: true');
        http_response_code(204);
    } elseif ($_SERVER['REQUEST_METHOD'] === 'POST' || ($options['reply'] ?? '') === 'html') {
        handle_upload($options);
    } else {
        send_cors($options);
        send_json(405, ['ok' => false, 'error' => 'POST only']);
    }
} elseif ($path === '/health') {
    send_json(200, ['ok' => true, 'data' => data_dir()]);
} elseif ($path === '/received') {
    send_json(200, read_log(isset($_GET['run']) ? (string) $_GET['run'] : null));
} elseif ($path === '/release') {
    touch(release_flag((string) ($_GET['name'] ?? '')));
    send_json(200, ['ok' => true]);
} elseif ($path === '/control') {
    send_json(200, write_control($_GET));
} elseif (preg_match('#^/files/([^/]+)$#', $path, $m)) {
    $file = files_dir() . '/' . basename(rawurldecode($m[1]));
    if (is_file($file)) {
        header('Content-Type: image/png');
        readfile($file);
    } else {
        send_json(404, ['ok' => false, 'error' => 'Not found']);
    }
} else {
    send_json(404, ['ok' => false, 'error' => 'Not found']);
}
