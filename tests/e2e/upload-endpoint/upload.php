<?php
// Test upload endpoint for Lumarello. PHP's own multipart parser reads the form ($_POST, $_FILES).
//
// Start:   LUMARELLO_UPLOAD_TOKEN=secret LUMARELLO_ENDPOINT_DATA=/tmp/ep \
//          php -S 127.0.0.1:PORT tests/e2e/upload-endpoint/router.php
//          (PHP_CLI_SERVER_WORKERS=4 lets slow and quick requests overlap)
// Environment:
//   LUMARELLO_UPLOAD_TOKEN   the token the endpoint accepts (default "test-token")
//   LUMARELLO_ENDPOINT_DATA  folder for stored files, the request log and the control file
//                            (default: <system temp>/lumarello-upload-endpoint)
//
// Base address: http://127.0.0.1:PORT, optionally followed by option segments "/KEY/VALUE"
// before "/upload.php", e.g. http://127.0.0.1:PORT/run/t1/reply/html/upload.php. Options:
//   run/NAME      tags the request in the log, so one test reads back only its own requests
//   reply/MODE    json     (default) the real replies below
//                 status500 the real JSON reply, sent with status 500
//                 html     an HTML error page, status 500 (any method, so a test can read it)
//                 null     the JSON value null, status 200
//                 nourl    {"ok":true} with no url, status 200
//                 refuse   {"ok":false} with no error, status 200
//                 nodelete a test upload is kept and the reply has no "deleted"
//   delay/MS      waits MS milliseconds before answering
//   hold/NAME     waits (up to 60 s) until GET /release?name=NAME, then answers
//   cors/none     sends no CORS headers (the page's engine then withholds the reply)
//   cors/any      lets any origin read the replies ("*"), also the opaque origin a request gets
//                 after a redirect from another host
//   redirect/CODE answers every request but OPTIONS with that redirect status (301, 302, 303,
//   to/URL        307 or 308) and "Location: URL" (URL percent-encoded as one segment); a POST
//                 is logged with "redirectedTo" and is not handled further
// Defaults for requests without options: GET /control?reply=MODE&delay=MS&cors=none writes them
// to DATA/control.json (GET /control alone clears them). GET /health answers
// {"ok":true,"data":DATA}, so a starter can tell its own server from another on the port.
// With workers, stop the server by its process group (the workers are its children).
//
// Real replies: wrong or missing token: 403 {"ok":false,"error":"Invalid token"}; "ping":
// {"ok":true,"message":"pong"}; "test_upload": stores the file, removes it again when
// "delete_after" is "1": {"ok":true,"url":...,"deleted":true}; otherwise stores "file":
// {"ok":true,"url":"http://HOST/files/NAME"} (GET there serves the stored file); no file:
// 400 {"ok":false,"error":"No file uploaded"}.
// CORS: the origins http://lumarello.test (page tests) and lumarello://localhost (the program)
// may read the replies.
//
// Log: every POST to upload.php appends one JSON line to DATA/received.jsonl; GET /received
// (or /received?run=NAME) answers them as a JSON list. Each entry: run, reply, origin,
// contentType (the request header), fields (text parts as [name, value] in PHP's order),
// files ([{field, name, type, size, error, sha256, base64}]), tokenAccepted, status.

require_once __DIR__ . '/endpoint-lib.php';

function handle_upload(array $options): void
{
    $mode = $options['reply'] ?? 'json';
    if ($mode === 'html') {
        send_reply(500, html_error_page(), 'text/html; charset=utf-8', $options);
        return;
    }

    // Described before the file is moved into storage.
    $entry = describe_request($options);
    $token = $_POST['token'] ?? '';
    $accepted = is_string($token) && hash_equals(expected_token(), $token);
    [$status, $reply] = $accepted ? real_reply($mode) : [403, ['ok' => false, 'error' => 'Invalid token']];
    if ($accepted) {
        if ($mode === 'status500') $status = 500;
        $canned = ['null' => null, 'nourl' => ['ok' => true], 'refuse' => ['ok' => false]];
        if (array_key_exists($mode, $canned)) [$status, $reply] = [200, $canned[$mode]];
    }
    $entry['tokenAccepted'] = $accepted;
    $entry['status'] = $status;
    append_log($entry);
    send_reply($status, json_encode($reply, JSON_UNESCAPED_SLASHES), 'application/json', $options);
}

function send_redirect(array $options): void
{
    $code = (int) $options['redirect'];
    if (!in_array($code, [301, 302, 303, 307, 308], true)) $code = 307;
    $location = (string) ($options['to'] ?? '/');
    if ($_SERVER['REQUEST_METHOD'] === 'POST') {
        $entry = describe_request($options);
        $entry['redirectedTo'] = $location;
        $entry['status'] = $code;
        append_log($entry);
    }
    http_response_code($code);
    header('Location: ' . $location);
    header('Cache-Control: no-store');
    send_cors($options);
}

function real_reply(string $mode): array
{
    if (($_POST['ping'] ?? '') === '1') return [200, ['ok' => true, 'message' => 'pong']];
    $file = $_FILES['file'] ?? null;
    if (!is_array($file) || ($file['error'] ?? UPLOAD_ERR_NO_FILE) !== UPLOAD_ERR_OK) {
        return [400, ['ok' => false, 'error' => 'No file uploaded']];
    }
    $stored = store_file($file);
    $reply = ['ok' => true, 'url' => file_url($stored)];
    if (($_POST['test_upload'] ?? '') === '1' && ($_POST['delete_after'] ?? '') === '1' && $mode !== 'nodelete') {
        unlink(files_dir() . '/' . $stored);
        $reply['deleted'] = true;
    }
    return [200, $reply];
}
