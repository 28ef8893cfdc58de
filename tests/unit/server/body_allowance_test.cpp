// The room for request bodies is shared out by client: one client, or a few, cannot take it all
// by starting many slow bodies.
#include "src/server/body_allowance.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vendrika::server;

namespace {

constexpr std::size_t MiB = 1 << 20;

// Takes bodies of `size` for `client` until it is refused; answers what it holds.
std::vector<std::shared_ptr<void>> takeAll(BodyAllowance& room, const std::string& client, std::size_t size) {
  std::vector<std::shared_ptr<void>> held;
  while (auto body = room.take(client, size)) held.push_back(std::move(body));
  return held;
}

TEST(BodyAllowance, AClientHoldsAQuarterOfWhatTheOthersLeave) {
  BodyAllowance room(56 * MiB);
  struct Case {
    const char* client;
    std::size_t holds;  // in bodies of 1 MiB, taken one after the other
  } cases[] = {
      {"10.0.0.1", 14},  // a quarter of 56
      {"10.0.0.2", 10},  // a quarter of the 42 left
      {"10.0.0.3", 8},   // of 32
      {"10.0.0.4", 6},   // of 24
  };
  std::vector<std::vector<std::shared_ptr<void>>> clients;
  for (const auto& c : cases) {
    clients.push_back(takeAll(room, c.client, MiB));
    EXPECT_EQ(clients.back().size(), c.holds) << c.client;
    EXPECT_EQ(room.heldBy(c.client), c.holds * MiB);
  }
  EXPECT_EQ(room.held(), 38 * MiB);
  // Four slow clients later, the next one still has room for a body, and a request without one
  // always passes, even for a client over its share.
  EXPECT_TRUE(room.take("192.168.1.20", MiB));
  EXPECT_TRUE(room.take("10.0.0.1", 0));
  EXPECT_FALSE(room.take("10.0.0.1", 1));

  // What a finished body held comes back.
  clients[0].clear();
  EXPECT_EQ(room.heldBy("10.0.0.1"), 0u);
  EXPECT_EQ(room.held(), 24 * MiB);
  EXPECT_EQ(takeAll(room, "10.0.0.1", MiB).size(), 8u);  // a quarter of the 32 left by the others
}

TEST(BodyAllowance, ABodyOverTheShareIsRefusedAndTakesNothing) {
  BodyAllowance room(40 * MiB);
  EXPECT_FALSE(room.take("10.0.0.1", 11 * MiB));
  EXPECT_EQ(room.held(), 0u);
  auto upload = room.take("10.0.0.1", 10 * MiB);
  ASSERT_TRUE(upload);
  auto copy = upload;
  upload.reset();
  EXPECT_EQ(room.held(), 10 * MiB) << "held until the last holder lets go";
  copy.reset();
  EXPECT_EQ(room.held(), 0u);
}

}  // namespace
