#include "ui/cloud/device_pin.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace vendrika::cloud {
namespace {

TEST(DevicePin, OnlyFourDigitsAreAPin) {
  struct Case {
    std::string pin;
    bool valid;
  };
  const Case cases[] = {{"0000", true}, {"4821", true},  {"482", false},   {"48210", false},
                        {"", false},    {"48a1", false}, {" 482", false},  {"48.1", false},
                        {"-482", false}, {"٤٨٢١", false}, {std::string("48\0" "1", 4), false}};
  for (const Case& c : cases) EXPECT_EQ(isValidPin(c.pin), c.valid) << '"' << c.pin << '"';
}

TEST(DevicePin, HashRoundTripWithItsOwnSalt) {
  const std::string stored = hashPin("4821");
  EXPECT_TRUE(stored.starts_with("$argon2id$")) << stored;
  EXPECT_EQ(stored.find("4821"), std::string::npos);
  EXPECT_TRUE(pinMatches(stored, "4821"));
  EXPECT_FALSE(pinMatches(stored, "4822"));
  EXPECT_FALSE(pinMatches(stored, "48210"));
  // A salt per hash: the same PIN stored twice gives two different strings.
  EXPECT_NE(hashPin("4821"), stored);
}

TEST(DevicePin, NothingButAnArgon2idStringEverMatches) {
  const std::string argon2i =
      "$argon2i$v=19$m=32768,t=4,p=1$c29tZXNhbHRzb21lc2FsdA$9bVw8iqHQ0JD2lWi4Kv7WWlKxUaB4Dju7YvQWnHzNEo";
  // Older settings kept the digits themselves: they no longer open anything.
  for (const std::string& stored : {std::string("4821"), std::string(""), argon2i, std::string("$argon2id$4821")})
    EXPECT_FALSE(pinMatches(stored, "4821")) << stored;
  // A hash cut short (a damaged record) does not match either.
  const std::string stored = hashPin("4821");
  EXPECT_FALSE(pinMatches(stored.substr(0, stored.size() - 4), "4821"));
}

TEST(DevicePin, RefusesToHashWhatIsNotAPin) {
  EXPECT_THROW(hashPin("482"), std::invalid_argument);
  EXPECT_THROW(hashPin("abcd"), std::invalid_argument);
}

}  // namespace
}  // namespace vendrika::cloud
