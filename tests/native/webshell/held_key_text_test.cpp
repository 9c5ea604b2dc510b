// The one line about a key another program holds: XFCE's binding named with where it is kept and
// where the user changes it; without a known binding, general words that are still true.
#include "webshell/held_key_text.hpp"

#include <gtest/gtest.h>

namespace webshell {
namespace {

// One case: name is the test name and the printed parameter, key is the key's text, binding is
// what is known about the shortcut that holds the key, and text is the expected line.
struct HeldKeyCase {
  const char* name;
  std::string key;
  std::optional<DesktopKeyBinding> binding;
  std::string text;
};

// gtest calls this to show a parameter in failure messages; here it prints only the case name.
void PrintTo(const HeldKeyCase& held_case, std::ostream* out) { *out << held_case.name; }

class HeldKeyText : public testing::TestWithParam<HeldKeyCase> {};

TEST_P(HeldKeyText, SaysWhoHoldsTheKeyAndWhereItIsChanged) {
  const HeldKeyCase& c = GetParam();
  std::string text = held_key_text(c.key, c.binding);
  EXPECT_EQ(text, c.text);
  // The text must stay on a single line.
  EXPECT_EQ(text.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeldKeyText,
    testing::Values(
        HeldKeyCase{"an_application_shortcut", "Print",
                    DesktopKeyBinding{"commands", "/commands/custom/Print", "xfce4-screenshooter"},
                    "another program holds the Print key: XFCE's keyboard shortcuts bind it to "
                    "\"xfce4-screenshooter\" (xfconf channel xfce4-keyboard-shortcuts, /commands/custom/Print); "
                    "change it in Settings \u2192 Keyboard \u2192 Application Shortcuts"},
        HeldKeyCase{"a_window_manager_action", "<Alt>Print",
                    DesktopKeyBinding{"xfwm4", "/xfwm4/default/<Alt>Print", "show_desktop_key"},
                    "another program holds the <Alt>Print key: XFCE's keyboard shortcuts bind it to the window "
                    "manager's action \"show_desktop_key\" (xfconf channel xfce4-keyboard-shortcuts, "
                    "/xfwm4/default/<Alt>Print); change it in Settings \u2192 Window Manager \u2192 Keyboard"},
        HeldKeyCase{"no_known_binding", "Print", std::nullopt,
                    "another program holds the Print key (a desktop keyboard shortcut or another screenshot tool); "
                    "free the key there and start the program again"}),
    [](const testing::TestParamInfo<HeldKeyCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace webshell
