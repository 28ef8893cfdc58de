/*
 * Runs a per-device key-value layer against an in-memory SQLite document store and checks both
 * what it returns and what it leaves in the database. Values go in through the layer, under a
 * device id and a key, and are read back the same way. The secrecy tests then bypass it and query
 * the deviceStorage collection directly, since a leak would not show through the layer's own
 * reads. GoogleTest builds a new fixture for each test, so the tests share no records.
 */
#include "ui/cloud/device_storage.h"

#include "ui/cloud/store_factory.h"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

namespace vendrika::cloud {
namespace {

class DeviceStorageTest : public ::testing::Test {
 protected:
  boost::asio::io_context io;
  // Declaration order matters: the store is opened on io and devices is built from *store, so each
  // member must follow the one it uses. Destruction runs in reverse.
  std::unique_ptr<DocumentStore> store = openDocumentStore("sqlite::memory:", {}, io);
  DeviceStorage devices{*store};
  const std::string phone = "device-cookie-of-the-phone-0123456789abcdef";
  const std::string till = "device-cookie-of-the-till-0123456789abcdef";
};

TEST_F(DeviceStorageTest, KeepsValuesPerDeviceAndKey) {
  EXPECT_EQ(devices.get(phone, "preferred-store"), std::nullopt);

  devices.set(phone, "preferred-store", "s1");
  devices.set(phone, "stores1", {{"printer", {{"width", 42}}}});
  devices.set(phone, "nothing", nullptr);
  devices.set(till, "preferred-store", "s2");

  EXPECT_EQ(devices.get(phone, "preferred-store"), Json("s1"));
  EXPECT_EQ(devices.get(phone, "stores1"), (Json{{"printer", {{"width", 42}}}}));
  EXPECT_EQ(devices.get(phone, "nothing"), Json()) << "a stored null is not an absent key";
  EXPECT_EQ(devices.get(till, "preferred-store"), Json("s2"));
  // Keys are expected in alphabetical order, not in the order they were set: "preferred-store" was
  // written first but comes second.
  EXPECT_EQ(devices.keys(phone), (std::vector<std::string>{"nothing", "preferred-store", "stores1"}));

  devices.set(phone, "preferred-store", "s3");
  EXPECT_EQ(devices.get(phone, "preferred-store"), Json("s3"));

  devices.remove(phone, "preferred-store");
  EXPECT_EQ(devices.get(phone, "preferred-store"), std::nullopt);
  EXPECT_EQ(devices.keys(phone), (std::vector<std::string>{"nothing", "stores1"}));
  EXPECT_EQ(devices.keys(till), (std::vector<std::string>{"preferred-store"}));
  EXPECT_TRUE(devices.keys("unknown-device").empty());
}

TEST_F(DeviceStorageTest, StoresNoDeviceIdInClear) {
  devices.set(phone, "authRefreshToken", "token");
  const auto stored = store->query(Query("deviceStorage"));
  // Fatal on purpose, as stored[0] below would be out of range on an empty result.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].id.find(phone), std::string::npos);
  EXPECT_EQ(stored[0].data().dump().find(phone), std::string::npos);
}

TEST_F(DeviceStorageTest, SealedSecretsOpenOnlyForTheirDevice) {
  const std::string secret = "refresh-token-0123456789-abcdefghijklmnopq";
  devices.setSealed(phone, "authRefreshToken", secret);
  EXPECT_EQ(devices.getSealed(phone, "authRefreshToken"), secret);

  // Nothing stored reads as the secret: not the value, not its base64.
  const auto stored = store->query(Query("deviceStorage"));
  ASSERT_EQ(stored.size(), 1u);
  const std::string dump = stored[0].data().dump();
  EXPECT_EQ(dump.find(secret), std::string::npos);
  EXPECT_EQ(dump.find("cmVmcmVzaC10b2tlbi"), std::string::npos);

  // Another device's id does not open it, even when the sealed value is copied under its key.
  devices.set(till, "authRefreshToken", stored[0].data()["value"]);
  // The failure is an empty optional, not an exception.
  EXPECT_EQ(devices.getSealed(till, "authRefreshToken"), std::nullopt);

  // A value stored in clear, or tampered with, is not a sealed one.
  devices.set(phone, "plain", "token");
  EXPECT_EQ(devices.getSealed(phone, "plain"), std::nullopt);
  Json tampered = stored[0].data()["value"];
  std::string box = tampered["sealed"];
  // The swap guarantees a different string of the same length: a final 'A' becomes 'B', anything
  // else becomes 'A'.
  box.back() = box.back() == 'A' ? 'B' : 'A';
  devices.set(phone, "tampered", Json{{"sealed", box}});
  EXPECT_EQ(devices.getSealed(phone, "tampered"), std::nullopt);
  EXPECT_EQ(devices.getSealed(phone, "absent"), std::nullopt);
}

}  // namespace
}  // namespace vendrika::cloud
