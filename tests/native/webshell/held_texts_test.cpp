// Reply texts held in the page process until the page takes them: capped in bytes and count,
// dropped when not taken in time, and a page asking late hears why.
#include "webshell/page_process/held_texts.hpp"

#include <gtest/gtest.h>

namespace webshell {
namespace {

using Texts = HeldTexts<std::string>;
using namespace std::chrono_literals;

// 3 << 20 bytes (3 MiB), at most 2 texts, and each text kept for 10 s.
const Texts::Limits kLimits{std::size_t{3} << 20, 2, 10s};
// A fixed starting time; every call is given its time explicitly, so no real clock is read.
const Texts::Clock::time_point kStart{};

TEST(HeldTexts, ATextIsTakenOnceAndOneNotYetHereIsNeitherTextNorRefusal) {
  Texts texts(kLimits);
  // The size counted against the byte limit is passed separately from the text, which lets tests
  // charge megabytes for a one-letter text.
  ASSERT_TRUE(texts.put("1", "abc", 3, kStart));
  Texts::Taken taken = texts.take("1", kStart + 9s);
  ASSERT_TRUE(taken.text);
  EXPECT_EQ(*taken.text, "abc");
  EXPECT_EQ(texts.held_bytes(), 0u);
  for (const char* id : {"1", "2"}) {
    Texts::Taken none = texts.take(id, kStart + 9s);
    // A text already taken and one never put look the same: no text and an empty refusal, meaning
    // it is not here yet.
    EXPECT_FALSE(none.text) << id;
    EXPECT_EQ(none.refusal, "") << id;
  }
}

TEST(HeldTexts, WhatIsDroppedIsRefusedWithItsReasonWhenAskedForLate) {
  const std::size_t mib = std::size_t{1} << 20;
  struct Case {
    const char* what;
    std::vector<std::size_t> before;  // sizes put ahead of the text, all at the start
    std::size_t size;
    Texts::Clock::duration asked;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"not taken in time", {}, 10, 10s, "Invalid message: the reply text was dropped: it was not taken within 10 s"},
      {"beyond the bytes",
       {2 * mib},
       mib + 1,
       1s,
       "Invalid message: the reply text was dropped: more than 3 MiB of reply texts held"},
      {"beyond the count", {1, 1}, 1, 1s, "Invalid message: the reply text was dropped: more than 2 reply texts held"},
  };
  for (const Case& c : cases) {
    Texts texts(kLimits);
    int n = 0;
    for (std::size_t size : c.before) ASSERT_TRUE(texts.put("old" + std::to_string(n++), "x", size, kStart));
    // The result is not checked because the put may be refused over a limit; the id is still
    // remembered so a late take can say why. At exactly 10 s the text is already dropped, and 2
    // MiB + 1 MiB + 1 byte passes the 3 MiB limit by one byte.
    texts.put("id", "text", c.size, kStart);
    Texts::Taken taken = texts.take("id", kStart + c.asked);
    EXPECT_FALSE(taken.text) << c.what;
    EXPECT_EQ(taken.refusal, c.refusal) << c.what;
  }
}

TEST(HeldTexts, ExpiryFreesTheBudgetWithoutAnyoneAsking) {
  Texts texts(kLimits);
  ASSERT_TRUE(texts.put("a", "x", 2 << 20, kStart));
  ASSERT_TRUE(texts.put("b", "y", 1 << 20, kStart + 5s));
  // a (2 MiB) and b (1 MiB) fill the 3 MiB limit, so even one more byte is refused.
  EXPECT_FALSE(texts.put("c", "z", 1, kStart + 6s));
  // At 10 s a has been held for 10 s and goes; b, held for 5 s, stays.
  texts.expire(kStart + 10s);
  EXPECT_EQ(texts.held_count(), 1u);
  EXPECT_EQ(texts.held_bytes(), std::size_t{1} << 20);
  // 1 MiB + 2 MiB fits within the limit again.
  EXPECT_TRUE(texts.put("d", "w", 2 << 20, kStart + 11s));
  // At 21 s b has been held for 16 s and d for 10 s, so both go.
  texts.expire(kStart + 21s);
  EXPECT_TRUE(texts.empty());
  EXPECT_EQ(texts.held_bytes(), 0u);
}

}  // namespace
}  // namespace webshell
