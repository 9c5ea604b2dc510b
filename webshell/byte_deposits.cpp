/*
 * Holds byte deposits under fresh ids and keeps their total size current, so that put can refuse
 * by size or by count without walking what is held. claim walks a call's arguments, swaps each
 * reference object for the bytes it names, and then drops everything left. An id therefore lives
 * only until the next claim or drop.
 */
#include "webshell/byte_deposits.hpp"

#include <array>
#include <cstdio>
#include <random>

namespace webshell {

namespace {

// The id is three random 32-bit words as hex digits, a dash, then the counter.
std::string fresh_id(std::uint64_t counter) {
  std::random_device random;
  std::array<char, 41> text{};
  std::snprintf(text.data(), text.size(), "%08x%08x%08x-%llu", random(), random(), random(),
                static_cast<unsigned long long>(counter));
  return text.data();
}

// Only an object with exactly one member, the deposit key, is a reference; an object with more
// members is walked as a plain object.
bool is_reference(const Json& value) { return value.is_object() && value.size() == 1 && value.contains(kDepositKey); }

}  // namespace

std::string ByteDeposits::too_many_bytes() const {
  return "Invalid message: more than " + std::to_string(limit_ >> 20) + " MiB of bytes";
}

Result<std::string> ByteDeposits::put(std::vector<std::uint8_t> bytes) {
  // room() is the limit minus what is held; with a 10 MiB limit and 8 MiB held, a 3 MiB put is
  // refused.
  if (bytes.size() > room()) return Error{too_many_bytes()};
  if (held_.size() >= count_) {
    return Error{"Invalid message: more than " + std::to_string(count_) + " deposits of bytes held for the next call"};
  }
  std::string id = fresh_id(++counter_);
  held_bytes_ += bytes.size();
  held_.emplace(id, std::move(bytes));
  return id;
}

void ByteDeposits::drop() {
  held_.clear();
  held_bytes_ = 0;
}

std::optional<std::string> ByteDeposits::claim(Json& args) {
  std::optional<std::string> fault;
  // The lambda passes itself in order to recurse, and it stops once a fault is set; a non-text id
  // is looked up as missing. held_bytes_ is lowered before the bytes are moved out, so it stays
  // equal to the sum held.
  auto walk = [&](auto&& self, Json& value) -> void {
    if (fault) return;
    if (is_reference(value)) {
      const Json& id = value[kDepositKey];
      auto it = id.is_string() ? held_.find(id.get_ref<const std::string&>()) : held_.end();
      if (it == held_.end()) {
        fault = "Invalid message: the bytes named by the call are not held (each is taken once, by the next call)";
        return;
      }
      held_bytes_ -= it->second.size();
      value = Json::binary(std::move(it->second));
      held_.erase(it);
      return;
    }
    if (value.is_object() || value.is_array()) {
      for (Json& item : value) self(self, item);
    }
  };
  walk(walk, args);
  // Every remaining deposit is dropped whether or not a fault was found, so unnamed bytes never
  // outlive the call.
  drop();
  return fault;
}

}  // namespace webshell
