// What the page process's byte hand-over and the host agree on.
#pragma once

#include <cstddef>

namespace webshell {

// The most bytes a page may hand over at once: enough for a 5K screenshot as a data URL or as
// RGBA pixels, whether in one script message or held for the next call.
inline constexpr std::size_t kMaxPageBytes = std::size_t{128} << 20;
// The message the page process sends the view: parameters (command, length), one sealed memory
// file holding the bytes; the answer's parameters are (accepted, id or refusal text).
inline constexpr const char* kHandBytesMessage = "lumarello.hand-bytes";
// The most deposits the host holds for a window's next own call. The page process counts its
// hand-overs against it too (those waiting for an answer and those held since the page's last own
// call), so a page flooding the road is refused here instead of costing the host a message each.
inline constexpr std::size_t kMaxHeldDeposits = 1024;
// The message the view sends the page before the reply to a call that said `takesText`, when the
// reply is a long text: parameters (id), one sealed memory file holding the text as UTF-8. The
// reply's value is then {kHandedTextKey: id}, which the page takes with __lumarelloTakeText(id).
inline constexpr const char* kHandTextMessage = "lumarello.hand-text";
inline constexpr const char* kHandedTextKey = "__lumarelloText";
// The message the view sends the page before the reply to a call that said `takesBytes`, when
// the reply hands bytes over: parameters (id), one sealed memory file holding them. The reply's
// value then holds {kHandedBytesKey: id} in their place, which the page takes with
// __lumarelloTakeBytes(id) as a Uint8ClampedArray.
inline constexpr const char* kHandReplyBytesMessage = "lumarello.hand-reply-bytes";
inline constexpr const char* kHandedBytesKey = "__lumarelloBytes";
// The message the view sends the page a while after its window went to the tray, no parameters:
// the page process lets go of the array it keeps for the next capture's pixels and hands the
// heap's free memory back to the system.
inline constexpr const char* kLetGoMessage = "lumarello.let-go";
// Where the program looks for the page-process part, beside its own folder.
inline constexpr const char* kPageProcessFolder = "../lib/lumarello/page-process";

}  // namespace webshell
