// What every desktop-portal request shares: the path of the request object the answer comes
// on, and the failure of a call in plain words.
#pragma once

#include <gio/gio.h>

#include <string>

namespace webshell::portal {

inline constexpr const char* kName = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPath = "/org/freedesktop/portal/desktop";

// A fresh token for a request's handle_token (letters, digits and underscores only).
std::string next_token(const char* purpose);

// The request object the portal answers on for a call of ours with this token: the bus's unique
// name without its colon and with its dots made underscores, then the token. Known before the
// call, so that its Response can be subscribed first.
std::string request_path(GDBusConnection* bus, const std::string& token);

// Subscribes to the Response signal of one request object, from the portal only.
guint subscribe_response(GDBusConnection* bus, const std::string& path, GDBusSignalCallback callback,
                         gpointer data, GDestroyNotify free_data);

// Why a call to the portal failed; `offer` names what the desktop would offer ("screenshots").
std::string call_failure(GError* error, const char* offer);

}  // namespace webshell::portal
