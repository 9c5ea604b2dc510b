// Bytes held for the page's next call: taken once, by id, dropped by the next call, capped.
#include "webshell/byte_deposits.hpp"

#include <gtest/gtest.h>

namespace webshell {
namespace {

std::vector<std::uint8_t> bytes_of(std::size_t n, std::uint8_t first = 0) {
  std::vector<std::uint8_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(first + i);
  return out;
}

Json reference(const std::string& id) { return {{kDepositKey, id}}; }

TEST(ByteDeposits, NamedBytesTakeTheirPlaceInTheArgumentsWherePutAndOnlyOnce) {
  ByteDeposits deposits(1024);
  Result<std::string> a = deposits.put(bytes_of(16, 1));
  Result<std::string> b = deposits.put(bytes_of(8, 100));
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.value(), b.value());
  Json args = {{"pixels", reference(a.value())}, {"width", 2}, {"list", Json::array({reference(b.value()), 5})}};
  ASSERT_EQ(deposits.claim(args), std::nullopt);
  ASSERT_TRUE(args["pixels"].is_binary());
  EXPECT_EQ(std::vector<std::uint8_t>(args["pixels"].get_binary()), bytes_of(16, 1));
  EXPECT_EQ(std::vector<std::uint8_t>(args["list"][0].get_binary()), bytes_of(8, 100));
  EXPECT_EQ(args["width"], 2);
  EXPECT_EQ(args["list"][1], 5);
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
  EXPECT_EQ(deposits.claim(unrelated), std::nullopt);
  EXPECT_EQ(unrelated, Json({{"path", "/tmp/x.png"}}));
  EXPECT_EQ(deposits.held_bytes(), 0u);
  Json late = {{"pixels", reference(id.value())}};
  EXPECT_NE(deposits.claim(late), std::nullopt);
}

TEST(ByteDeposits, ReferencesToNothingHeldAreRefused) {
  const std::vector<Json> references = {reference("never-deposited"), Json({{kDepositKey, 7}}),
                                        Json({{kDepositKey, nullptr}})};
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
  EXPECT_TRUE(deposits.put(bytes_of(40)));
  Result<std::string> over = deposits.put(bytes_of(1));
  ASSERT_FALSE(over);
  EXPECT_NE(over.error().find("MiB"), std::string::npos);
  EXPECT_EQ(deposits.held_bytes(), 100u);
  deposits.drop();
  EXPECT_TRUE(deposits.put(bytes_of(100)));
  EXPECT_FALSE(deposits.put(bytes_of(1)));
}

}  // namespace
}  // namespace webshell
