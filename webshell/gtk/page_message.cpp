#include "webshell/gtk/page_message.hpp"

#include <cmath>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace webshell {

// What reading one message may still take, and the helper functions it made in the message's
// context. They are made per message and released with it: kept on the engine's context they
// would hold it, and its machine, alive after the engine has let it go.
struct PageMessage::Budget {
  std::size_t nodes = kMaxMessageNodes;
  std::size_t bytes = kMaxMessageBytes;
  std::string fault;  // set when the message is refused
  std::vector<std::pair<const char*, JSCValue*>> functions;

  Budget() = default;
  Budget(const Budget&) = delete;
  Budget& operator=(const Budget&) = delete;
  ~Budget() {
    for (auto& [key, function] : functions) g_object_unref(function);
  }

  // The function made from the source (one per key), in the context of the value it is for.
  JSCValue* function(JSCValue* for_value, const char* key, const char* source) {
    for (auto& [made, function] : functions)
      if (std::string_view(made) == key) return function;
    JSCValue* function = jsc_context_evaluate(jsc_value_get_context(for_value), source, -1);
    functions.emplace_back(key, function);
    return function;
  }

  bool take_node() {
    if (nodes == 0) return fail("more than " + std::to_string(kMaxMessageNodes) + " values");
    --nodes;
    return true;
  }
  bool take_bytes(std::size_t n) {
    if (n > bytes) return fail("more than " + std::to_string(kMaxMessageBytes >> 20) + " MiB of text and bytes");
    bytes -= n;
    return true;
  }
  bool fail(std::string why) {
    if (fault.empty()) fault = "Invalid message: " + std::move(why);
    return false;
  }
};

namespace {

using Budget = PageMessage::Budget;

// The text's length in UTF-16 units, or -1 when it holds a NUL or a lone surrogate (which the
// engine's UTF-8 conversion would cut the text at). The check runs in the message's own context.
double checked_text_length(JSCValue* text, Budget& budget) {
  JSCValue* probe = budget.function(
      text, "text", "(function (s) { return s.isWellFormed() && s.indexOf('\\0') < 0 ? s.length : -1; })");
  JSCValue* result = jsc_value_function_call(probe, JSC_TYPE_VALUE, text, G_TYPE_NONE);
  const double length = jsc_value_is_number(result) ? jsc_value_to_double(result) : -1;
  g_object_unref(result);
  return length;
}

// The text's UTF-8 bytes, whole; nothing when the text cannot be read exactly or is over budget.
std::optional<std::string> read_text(JSCValue* text, Budget& budget, std::string_view what) {
  const double units = checked_text_length(text, budget);
  if (units < 0) return budget.fail(std::string(what) + " holds a NUL or a lone surrogate"), std::nullopt;
  // A text has at least as many UTF-8 bytes as UTF-16 units: too long a text is refused uncopied.
  if (units > static_cast<double>(budget.bytes)) return budget.take_bytes(budget.bytes + 1), std::nullopt;
  GBytes* bytes = jsc_value_to_string_as_bytes(text);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::optional<std::string> result;
  if (budget.take_bytes(size)) result.emplace(data ? data : "", size);
  g_bytes_unref(bytes);
  return result;
}

// A page value as the JSON text of it would read, built from the value itself: the calls carry
// whole pictures as text. As in JSON, functions and undefined members are left out (null in
// arrays) and numbers that are not finite become null. Nothing when the message is refused.
std::optional<Json> json_from_page_value(JSCValue* value, int depth, Budget& budget) {
  if (depth > kMaxMessageDepth) return budget.fail("values nest too deep"), std::nullopt;
  if (!budget.take_node()) return std::nullopt;
  if (jsc_value_is_null(value) || jsc_value_is_undefined(value) || jsc_value_is_function(value)) return Json();
  if (jsc_value_is_boolean(value)) return Json(jsc_value_to_boolean(value) != 0);
  if (jsc_value_is_number(value)) {
    const double number = jsc_value_to_double(value);
    if (!std::isfinite(number)) return Json();
    // Whole numbers stay whole, as the JSON parser would read them.
    constexpr double kExact = 9007199254740992.0;  // 2^53
    if (number == std::trunc(number) && std::fabs(number) <= kExact) {
      if (number >= 0) return Json(static_cast<std::uint64_t>(number));
      return Json(static_cast<std::int64_t>(number));
    }
    return Json(number);
  }
  if (jsc_value_is_string(value)) {
    std::optional<std::string> text = read_text(value, budget, "a text");
    if (!text) return std::nullopt;
    return Json(std::move(*text));
  }
  if (jsc_value_is_array(value)) {
    JSCValue* length_value = jsc_value_object_get_property(value, "length");
    const double length = jsc_value_to_double(length_value);
    g_object_unref(length_value);
    if (!(length >= 0) || length > static_cast<double>(budget.nodes)) {
      return budget.fail("more than " + std::to_string(kMaxMessageNodes) + " values"), std::nullopt;
    }
    Json result = Json::array();
    for (guint i = 0; i < static_cast<guint>(length); ++i) {
      JSCValue* item = jsc_value_object_get_property_at_index(value, i);
      std::optional<Json> converted = json_from_page_value(item, depth + 1, budget);
      g_object_unref(item);
      if (!converted) return std::nullopt;
      result.push_back(std::move(*converted));
    }
    return result;
  }
  if (jsc_value_is_object(value)) {
    // The member names as the page's own texts: the engine's list of names is already UTF-8 and
    // would have cut a name at a NUL or a lone surrogate.
    JSCValue* keys = jsc_value_function_call(
        budget.function(value, "keys", "(function (o) { return Object.keys(o); })"), JSC_TYPE_VALUE, value,
        G_TYPE_NONE);
    JSCValue* count_value = jsc_value_object_get_property(keys, "length");
    const auto count = static_cast<guint>(jsc_value_to_double(count_value));
    g_object_unref(count_value);
    std::optional<Json> result = Json::object();
    for (guint i = 0; i < count && result; ++i) {
      JSCValue* key = jsc_value_object_get_property_at_index(keys, i);
      std::optional<std::string> name = read_text(key, budget, "a member name");
      g_object_unref(key);
      if (!name) {
        result.reset();
        break;
      }
      JSCValue* member = jsc_value_object_get_property(value, name->c_str());
      if (!jsc_value_is_undefined(member) && !jsc_value_is_function(member)) {
        std::optional<Json> converted = json_from_page_value(member, depth + 1, budget);
        if (converted) (*result)[*name] = std::move(*converted);
        else result.reset();
      }
      g_object_unref(member);
    }
    g_object_unref(keys);
    return result;
  }
  return Json();
}

}  // namespace

PageMessage::PageMessage(JSCValue* message) : message_(message), budget_(std::make_unique<Budget>()) {}

PageMessage::~PageMessage() = default;

std::optional<std::string> PageMessage::command() {
  JSCValue* cmd_value = jsc_value_is_object(message_) && !jsc_value_is_array(message_)
                            ? jsc_value_object_get_property(message_, "cmd")
                            : nullptr;
  const bool text = cmd_value != nullptr && jsc_value_is_string(cmd_value);
  std::optional<std::string> cmd;
  if (text) cmd = read_text(cmd_value, *budget_, "the command name");
  if (cmd_value != nullptr) g_object_unref(cmd_value);
  if (!text) budget_->fail("expected an object with a text \"cmd\"");
  return cmd;
}

bool PageMessage::says(const char* key) const {
  JSCValue* value = jsc_value_object_get_property(message_, key);
  const bool yes = jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  g_object_unref(value);
  return yes;
}

std::optional<Json> PageMessage::arguments() {
  JSCValue* args_value = jsc_value_object_get_property(message_, "args");
  std::optional<Json> args;
  if (jsc_value_is_undefined(args_value) || jsc_value_is_null(args_value)) {
    args = Json::object();
  } else if (!jsc_value_is_object(args_value) || jsc_value_is_array(args_value) || jsc_value_is_function(args_value)) {
    budget_->fail("\"args\" must be an object");
  } else {
    args = json_from_page_value(args_value, 1, *budget_);
    if (args && !args->is_object()) {
      args.reset();
      budget_->fail("\"args\" must be an object");
    }
  }
  g_object_unref(args_value);
  return args;
}

const std::string& PageMessage::fault() const { return budget_->fault; }

}  // namespace webshell
