// Reading the page's script messages, on a bare JavaScriptCore context: no display and no web
// view, the same values the engine hands the bridge.
#include "webshell/gtk/page_message.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace webshell {
namespace {

// The exact refusal texts PageMessage::fault() is compared with; each case in the first test
// expects one of them, so a change to a reader's wording must be made here too.
const std::string kNoCommand = R"(Invalid message: expected an object with a text "cmd")";
const std::string kBadCommand = "Invalid message: the command name holds a NUL or a lone surrogate";
const std::string kBadText = "Invalid message: a text holds a NUL or a lone surrogate";
const std::string kBadName = "Invalid message: a member name holds a NUL or a lone surrogate";
const std::string kNotObject = R"(Invalid message: "args" must be an object)";
// The limits these texts name are the ones the cases probe: 100000 values, 128 MiB of text counted
// in UTF-8 bytes, and a depth where 64 is still read and 65 is refused.
const std::string kTooMany = "Invalid message: more than 100000 values";
const std::string kTooLong = "Invalid message: more than 128 MiB of text and bytes";
const std::string kTooDeep = "Invalid message: values nest too deep";

// A message whose argument "v" holds a 0 inside `arrays` arrays: that 0 is at depth arrays + 2,
// "args" being at depth 1.
std::string nested(int arrays) {
  // The source is a script, not JSON, so it can loop; nested(2) evaluates to {cmd:'x',
  // args:{v:[[0]]}}, whose 0 sits at depth 4.
  return "(() => { let v = 0; for (let i = 0; i < " + std::to_string(arrays) +
         "; i++) v = [v]; return { cmd: 'x', args: { v } }; })()";
}

// What one reading yielded: command is empty when the message was refused before a name was read,
// args is empty when it was not read or was refused, and fault is empty only when nothing was
// refused.
struct Read {
  std::optional<std::string> command;
  std::optional<Json> args;
  std::string fault;
};

class PageMessageReading : public testing::Test {
 protected:
  // gtest builds a fresh fixture for every test, so each test gets its own context from the
  // initializer below and releases it here.
  void TearDown() override { g_object_unref(context_); }

  // Reads the message the source evaluates to as the bridge does: the name, then the arguments.
  Read read(const std::string& source) {
    // A length of -1 reads the source up to its NUL; a source that throws would not give the
    // message the case means, so the exception check makes such a case fail visibly.
    JSCValue* message = jsc_context_evaluate(context_, source.c_str(), -1);
    EXPECT_EQ(jsc_context_get_exception(context_), nullptr) << source;
    Read result;
    {
      // The reader lives only in this block, so it is gone before the message is released below.
      PageMessage reader(message);
      result.command = reader.command();
      // A refused command leaves args unset, so the fault then comes from the name alone.
      if (result.command) result.args = reader.arguments();
      // The fault is read last so it reports whichever of the two steps refused.
      result.fault = reader.fault();
    }
    g_object_unref(message);
    return result;
  }

  JSCContext* context_ = jsc_context_new();
};

TEST_F(PageMessageReading, AMessageBeyondWhatTheBridgeTakesIsRefusedWithItsReason) {
  struct Case {
    const char* what;
    std::string source;
    std::string fault;
  };
  // Worked sizes: the shared value doubles 40 times, so it is counted about 2^40 times, far past
  // 100000; nested(63) puts the 0 at depth 65; two 70 MiB texts make 140 MiB; 65 Mi copies of
  // U+00E4 are 65 Mi UTF-16 units but 130 MiB in UTF-8.
  const std::vector<Case> cases = {
      {"not an object", "42", kNoCommand},
      {"an array", "[{ cmd: 'x' }]", kNoCommand},
      {"no command", "({ args: {} })", kNoCommand},
      {"a command that is no text", "({ cmd: 7 })", kNoCommand},
      {"a NUL in the command name", R"(({ cmd: 'capture_primary_screen\0junk' }))", kBadCommand},
      {"a lone surrogate in the command name", R"(({ cmd: 'x\uD800' }))", kBadCommand},
      {"a NUL in a text", R"(({ cmd: 'x', args: { path: 'a\0b.png' } }))", kBadText},
      {"a lone surrogate in a text deep down", R"(({ cmd: 'x', args: { list: [{ p: 'a\uDC00' }] } }))", kBadText},
      {"a NUL in a member name", R"(({ cmd: 'x', args: { ['k\0']: 1 } }))", kBadName},
      {"a lone surrogate in a member name", R"(({ cmd: 'x', args: { ['k\uDC00']: 1 } }))", kBadName},
      {"arguments that are an array", "({ cmd: 'x', args: [1] })", kNotObject},
      {"arguments that are a text", "({ cmd: 'x', args: 'a' })", kNotObject},
      {"arguments that are a function", "({ cmd: 'x', args() {} })", kNotObject},
      {"an array longer than the values left", "({ cmd: 'x', args: { a: Array.from({ length: 200000 }, () => 1) } })",
       kTooMany},
      {"more values than the budget, in small arrays",
       "({ cmd: 'x', args: { a: Array.from({ length: 1000 }, () => Array.from({ length: 100 }, () => 1)) } })",
       kTooMany},
      {"a shared value, counted each time it appears",
       "(() => { let s = { leaf: 'x' }; for (let i = 0; i < 40; i++) s = { a: s, b: s }; "
       "return { cmd: 'x', args: { s } }; })()",
       kTooMany},
      {"a value at depth 65", nested(63), kTooDeep},
      {"a value that holds itself", "(() => { const o = {}; o.self = o; return { cmd: 'x', args: o }; })()", kTooDeep},
      {"a text longer than 128 MiB", "({ cmd: 'x', args: { a: 'a'.repeat(130 * 1024 * 1024) } })", kTooLong},
      {"texts that pass 128 MiB together",
       "(() => { const t = 'a'.repeat(70 * 1024 * 1024); return { cmd: 'x', args: { a: t, b: t } }; })()", kTooLong},
      {"a text of fewer characters than 128 MiB but more UTF-8 bytes",
       R"(({ cmd: 'x', args: { a: '\u00e4'.repeat(65 * 1024 * 1024) } }))", kTooLong},
  };
  for (const Case& c : cases) {
    const Read got = read(c.source);
    // A refusal may come at the name or at the arguments, so only the pair is required to be
    // missing.
    EXPECT_FALSE(got.command && got.args) << c.what;
    EXPECT_EQ(got.fault, c.fault) << c.what;
  }
}

// Absent or null arguments read as an empty object; inside them undefined and functions drop out
// of objects and become null in arrays, and NaN and Infinity become null.
TEST_F(PageMessageReading, ArgumentsReadAsTheirJsonTextWould) {
  struct Case {
    const char* what;
    std::string source;
    std::string command;
    Json args;
  };
  // nested(62) puts the 0 at depth 64, the deepest accepted, so its expected value is 62 brackets
  // around 0.
  const std::vector<Case> cases = {
      {"no arguments", "({ cmd: 'capture_primary_screen' })", "capture_primary_screen", Json::object()},
      {"null arguments", "({ cmd: 'x', args: null })", "x", Json::object()},
      {"values as in JSON",
       R"(({ cmd: 'x', args: { t: true, nothing: null, gone: undefined, fn() {}, nan: NaN, inf: -Infinity,
                            list: [1, undefined, () => 0, 'a'], nested: { k: [[]] } } }))",
       "x",
       Json{{"t", true},
            {"nothing", nullptr},
            {"nan", nullptr},
            {"inf", nullptr},
            {"list", Json::array({1, nullptr, nullptr, "a"})},
            {"nested", {{"k", Json::array({Json::array()})}}}}},
      {"characters beyond one UTF-16 unit, in names and texts",
       R"(({ cmd: 'x\u00e4', args: { '\uD83D\uDE00': 'p\u00e4\uD83D\uDE00.png' } }))", "x\xC3\xA4",
       Json{{"\xF0\x9F\x98\x80", "p\xC3\xA4\xF0\x9F\x98\x80.png"}}},
      {"a value at depth 64", nested(62), "x",
       Json{{"v", Json::parse(std::string(62, '[') + "0" + std::string(62, ']'))}}},
      // Bytes ride beside the message, never in it: an object of this shape is just an object.
      {"an object named like handed bytes", "({ cmd: 'x', args: { b: { __lumarelloBytes: 'ab' } } })", "x",
       Json{{"b", {{"__lumarelloBytes", "ab"}}}}},
  };
  for (const Case& c : cases) {
    const Read got = read(c.source);
    // ASSERT ends the test at the first case without a value, since the dereferences below would
    // otherwise be invalid.
    ASSERT_TRUE(got.command) << c.what << ": " << got.fault;
    EXPECT_EQ(*got.command, c.command) << c.what;
    ASSERT_TRUE(got.args) << c.what << ": " << got.fault;
    EXPECT_EQ(*got.args, c.args) << c.what;
    EXPECT_EQ(got.fault, "") << c.what;
  }
}

// 2^53 still reads as an unsigned whole number, while 2^60 and 1.5 read as floating point and -3
// as a signed integer.
TEST_F(PageMessageReading, WholeNumbersStayWholeUpToTwoToTheFiftyThird) {
  const Read got = read("({ cmd: 'x', args: { n: 7, neg: -3, exact: 2 ** 53, beyond: 2 ** 60, half: 1.5 } })");
  ASSERT_TRUE(got.args) << got.fault;
  const Json& args = *got.args;
  EXPECT_TRUE(args["n"].is_number_unsigned());
  EXPECT_EQ(args["n"].get<std::uint64_t>(), 7u);
  EXPECT_TRUE(args["neg"].is_number_integer() && !args["neg"].is_number_unsigned());
  EXPECT_EQ(args["neg"].get<std::int64_t>(), -3);
  EXPECT_TRUE(args["exact"].is_number_unsigned());
  EXPECT_EQ(args["exact"].get<std::uint64_t>(), std::uint64_t{1} << 53);
  EXPECT_TRUE(args["beyond"].is_number_float());
  // 2^60 is exactly 1152921504606846976 and a double holds it exactly, so equality is the right
  // test.
  EXPECT_EQ(args["beyond"].get<double>(), 1152921504606846976.0);
  EXPECT_EQ(args["half"].get<double>(), 1.5);
}

// says() answers true only for a member holding the boolean true; the number 1, false and an
// absent member all answer false.
TEST_F(PageMessageReading, OnlyABooleanTrueSaysYes) {
  JSCValue* message = jsc_context_evaluate(context_, "({ cmd: 'x', takesText: true, takesBytes: 1, other: false })",
                                           -1);
  PageMessage reader(message);
  ASSERT_TRUE(reader.command());
  EXPECT_TRUE(reader.says("takesText"));
  EXPECT_FALSE(reader.says("takesBytes"));
  EXPECT_FALSE(reader.says("other"));
  EXPECT_FALSE(reader.says("missing"));
  g_object_unref(message);
}

}  // namespace
}  // namespace webshell
