// Bytes held for the page's next call: taken once, by id, dropped by the next call, capped.
#include "webshell/byte_deposits.hpp"

#include <gtest/gtest.h>

namespace webshell {
namespace {

// Returns n bytes counting up from first, wrapping past 255 because each is cast to uint8_t;
// bytes_of(8, 100) gives 100 to 107.
std::vector<std::uint8_t> bytes_of(std::size_t n, std::uint8_t first = 0) {
  std::vector<std::uint8_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(first + i);
  return out;
}

// An object holding only the deposit key and an id; claim swaps it for the bytes held under that
// id.
Json reference(const std::string& id) { return {{kDepositKey, id}}; }

TEST(ByteDeposits, NamedBytesTakeTheirPlaceInTheArgumentsWherePutAndOnlyOnce) {
  ByteDeposits deposits(1024);
  Result<std::string> a = deposits.put(bytes_of(16, 1));
  Result<std::string> b = deposits.put(bytes_of(8, 100));
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.value(), b.value());
  Json args = {{"pixels", reference(a.value())}, {"width", 2}, {"list", Json::array({reference(b.value()), 5})}};
  // claim returns no value on success. It walks into nested arrays, replaces each reference with a
  // binary value and leaves other values alone.
  ASSERT_EQ(deposits.claim(args), std::nullopt);
  ASSERT_TRUE(args["pixels"].is_binary());
  EXPECT_EQ(std::vector<std::uint8_t>(args["pixels"].get_binary()), bytes_of(16, 1));
  EXPECT_EQ(std::vector<std::uint8_t>(args["list"][0].get_binary()), bytes_of(8, 100));
  EXPECT_EQ(args["width"], 2);
  EXPECT_EQ(args["list"][1], 5);
  // Claimed bytes are no longer counted as held.
  EXPECT_EQ(deposits.held_bytes(), 0u);

  // Taken already: the same id names nothing the second time.
  Json again = {{"pixels", reference(a.value())}};
  EXPECT_NE(deposits.claim(again), std::nullopt);
}

TEST(ByteDeposits, TheNextCallDropsWhatItDoesNotName) {
  ByteDeposits deposits(1024);
  Result<std::string> id = deposits.put(bytes_of(32));
  ASSERT_TRUE(id);
  Json unrelated = {{"path", "/tmp/x.png"}};
  // A call that names no deposit still drops everything held, and its arguments stay unchanged.
  EXPECT_EQ(deposits.claim(unrelated), std::nullopt);
  EXPECT_EQ(unrelated, Json({{"path", "/tmp/x.png"}}));
  EXPECT_EQ(deposits.held_bytes(), 0u);
  Json late = {{"pixels", reference(id.value())}};
  EXPECT_NE(deposits.claim(late), std::nullopt);
}

TEST(ByteDeposits, ReferencesToNothingHeldAreRefused) {
  const std::vector<Json> references = {reference("never-deposited"), Json({{kDepositKey, 7}}),
                                        Json({{kDepositKey, nullptr}})};
  // A fresh store for each reference, so each one starts with 4 bytes held; a refused claim drops
  // those bytes too.
  for (const Json& ref : references) {
    ByteDeposits deposits(1024);
    ASSERT_TRUE(deposits.put(bytes_of(4)));
    Json args = {{"pixels", ref}};
    EXPECT_NE(deposits.claim(args), std::nullopt) << ref.dump();
    EXPECT_EQ(deposits.held_bytes(), 0u) << ref.dump();
  }
}

TEST(ByteDeposits, AllHeldTogetherStayWithinTheLimit) {
  ByteDeposits deposits(100);
  EXPECT_TRUE(deposits.put(bytes_of(60)));
  // 60 + 40 fills the limit of 100 exactly; one more byte is refused, and the failed put adds
  // nothing.
  EXPECT_TRUE(deposits.put(bytes_of(40)));
  Result<std::string> over = deposits.put(bytes_of(1));
  ASSERT_FALSE(over);
  EXPECT_NE(over.error().find("MiB"), std::string::npos);
  EXPECT_EQ(deposits.held_bytes(), 100u);
  deposits.drop();
  EXPECT_TRUE(deposits.put(bytes_of(100)));
  EXPECT_FALSE(deposits.put(bytes_of(1)));
}

TEST(ByteDeposits, TheRefusalNamesTheLimitWhateverIsHeldAlready) {
  // 128 << 20 is 134217728 bytes.
  ByteDeposits deposits(std::size_t{128} << 20);
  ASSERT_TRUE(deposits.put(bytes_of(150)));
  // room() is the limit minus what is held: 134217728 − 150.
  EXPECT_EQ(deposits.room(), (std::size_t{128} << 20) - 150);
  Result<std::string> over = deposits.put(std::vector<std::uint8_t>(deposits.room() + 1));
  ASSERT_FALSE(over);
  // The message names the whole limit, not the room that was left.
  EXPECT_EQ(over.error(), "Invalid message: more than 128 MiB of bytes");
  EXPECT_EQ(deposits.too_many_bytes(), over.error());
  EXPECT_EQ(deposits.held_bytes(), 150u);
}

TEST(ByteDeposits, TheCountOfDepositsHeldIsCappedAndTheTotalKeptAsTheyComeAndGo) {
  // The second argument caps the number of deposits. Empty deposits count toward the cap but add
  // no bytes, so puts of 0, 10 and 0 bytes hold 10 bytes in 3 deposits.
  ByteDeposits deposits(1024, 3);
  std::vector<std::string> ids;
  for (std::size_t size : {0, 10, 0}) {
    Result<std::string> id = deposits.put(bytes_of(size));
    ASSERT_TRUE(id);
    ids.push_back(id.value());
  }
  Result<std::string> fourth = deposits.put({});
  ASSERT_FALSE(fourth);
  EXPECT_EQ(fourth.error(), "Invalid message: more than 3 deposits of bytes held for the next call");
  EXPECT_EQ(deposits.held_count(), 3u);
  EXPECT_EQ(deposits.held_bytes(), 10u);
  // A claim takes what it names and drops the rest; then there is room again.
  Json args = {{"pixels", reference(ids[1])}};
  ASSERT_EQ(deposits.claim(args), std::nullopt);
  EXPECT_EQ(args["pixels"].get_binary().size(), 10u);
  EXPECT_EQ(deposits.held_count(), 0u);
  EXPECT_EQ(deposits.held_bytes(), 0u);
  EXPECT_EQ(deposits.room(), 1024u);
  // 3 × 300 = 900 bytes held; another 200 would make 1100, which is above 1024.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(deposits.put(bytes_of(300)));
  EXPECT_EQ(deposits.held_bytes(), 900u);
  EXPECT_FALSE(deposits.put(bytes_of(200)));
  deposits.drop();
  EXPECT_EQ(deposits.held_bytes(), 0u);
  EXPECT_TRUE(deposits.put(bytes_of(1024)));
}

}  // namespace
}  // namespace webshell
