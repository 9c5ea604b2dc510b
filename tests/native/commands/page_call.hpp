// Calls the page command handler as the shell does and collects its one answer.
#pragma once

#include <optional>
#include <string_view>

#include <gtest/gtest.h>

#include "commands/dispatch.hpp"

namespace lumarello::test {

// The handler's answer; nullopt when it does not know the name. Fails the test when a known
// command does not answer before returning, or answers more than once.
inline std::optional<webshell::CommandOutcome> call_page_command(webshell::App& app, std::string_view name,
                                                                 const webshell::Json& args) {
  std::optional<webshell::CommandOutcome> answer;
  int answers = 0;
  const bool known = commands::dispatch_page_command(app, name, args, [&](webshell::CommandOutcome outcome) {
    ++answers;
    answer = std::move(outcome);
  });
  EXPECT_EQ(answers, known ? 1 : 0) << name;
  return known ? answer : std::nullopt;
}

}  // namespace lumarello::test
