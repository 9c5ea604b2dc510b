// Checks the page process puts between a page's scripts and the engine's roads to the host, where
// the host can no longer refuse a request before it costs or breaks something.
#pragma once

#include <jsc/jsc.h>

namespace webshell {

// Any frame, any origin: a script message holding bytes (a typed array or an ArrayBuffer), more
// values than the host reads or values nested deeper is answered {ok: false, error} here. The
// engine would turn every byte and value into a value of the host's own before the host sees the
// message (hundreds of bytes and microseconds of the host's main thread per byte); the page's own
// bridge hands bytes over ahead and never sends them in a message. posted, when not null, is called
// with the command name of each message let through.
void guard_page_messages(JSCContext* context, JSCValue* posted);

// The program's own page: a body posted to the page's own address leaves the page as plain bytes.
// The engine resolves a Blob (or File) body in the host's process, where it has no registry of
// blobs, and the host would crash inside the engine on reading it; the page process reads such a
// body (or a FormData holding one) into bytes before the request is made.
void guard_posted_bodies(JSCContext* context);

}  // namespace webshell
