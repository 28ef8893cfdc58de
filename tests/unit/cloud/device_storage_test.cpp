#include "ui/cloud/device_storage.h"

#include "ui/cloud/store_factory.h"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

namespace vendrika::cloud {
namespace {

class DeviceStorageTest : public ::testing::Test {
 protected:
  boost::asio::io_context io;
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
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].id.find(phone), std::string::npos);
  EXPECT_EQ(stored[0].data().dump().find(phone), std::string::npos);
}

}  // namespace
}  // namespace vendrika::cloud
