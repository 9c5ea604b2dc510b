// What every desktop-portal request shares: the path of the request object the answer comes
// on, one call that settles once, and the failure of a call in plain words.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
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

// How a request ended: the portal's Response (its code and results), or the call's failure.
struct Answer {
  guint32 code = 0;
  GVariant* results = nullptr;  // the Response's a{sv}; null when the call failed
  GError* error = nullptr;      // the call's failure; null when the portal answered
};

// One portal call whose answer comes as a Response on its request object. A portal may send the
// Response before or after the method's reply, and may fail the call after it answered: the
// request settles on whichever comes first, and everything after that is dropped unseen, so the
// caller hears of it exactly once and never after it let go.
class Request {
 public:
  using Settled = std::function<void(const Answer&)>;

  // Calls `method` of `interface` on the portal with `parameters` (a floating value, taken), whose
  // options carry "handle_token" `token`; the Response is subscribed before the call goes out.
  // `call_timeout_ms` bounds the wait for the method's own reply (-1: the bus's default).
  static std::shared_ptr<Request> send(GDBusConnection* bus, const char* interface, const char* method,
                                       GVariant* parameters, const std::string& token, Settled settled,
                                       int call_timeout_ms = -1);

  // Settles nothing more: the caller no longer wants the answer. With `close_on_portal` the
  // desktop is asked to withdraw whatever it still shows for the request.
  void abandon(bool close_on_portal = false);
  bool settled() const { return settled_; }

  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;
  ~Request();

 private:
  Request() = default;
  void subscribe(const std::string& path);
  void settle(const Answer& answer);
  static void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer data);
  static void on_called(GObject* source, GAsyncResult* result, gpointer data);

  std::weak_ptr<Request> self_;
  GDBusConnection* bus_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  std::string path_;  // the request object the answer comes on
  guint subscription_ = 0;
  bool settled_ = false;
  Settled on_settled_;
};

// Why a call to the portal failed; `offer` names what the desktop would offer ("screenshots").
std::string call_failure(GError* error, const char* offer);

}  // namespace webshell::portal
