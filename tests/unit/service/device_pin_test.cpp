#include "service/device_pin.h"

#include "tests/unit/service/service_fixture.h"
#include "ui/cloud/device_pin.h"

#include <set>

namespace vendrika::service::testing {
namespace {

class DevicePinTest : public ServiceTest {
 protected:
  DevicePinTest() : storeId(createStore("owner@duka.co.ke")) {
    addMember(storeId, "cashier@duka.co.ke", 1, "254712345678");
  }

  http::HttpResponse ask(const std::string& phone, const std::string& email) {
    return post("/sms/add-user-to-device",
                Json{{"phone", phone}, {"email", email}, {"store", storeId}, {"device", nullptr}, {"time", now}},
                "owner@duka.co.ke");
  }

  std::string storeId;
};

// The PIN goes to the member alone: whoever asked (any member of the store) is answered only its
// hash, which is what the device keeps.
TEST_F(DevicePinTest, MailsTheMemberThePinAndAnswersOnlyItsHash) {
  const auto response = ask("254712345678", "Cashier@duka.co.ke");
  ASSERT_EQ(response.status, 200) << response.body;
  const Json result = answer(response);
  ASSERT_EQ(mailer.sent.size(), 1u);
  EXPECT_EQ(mailer.sent[0].to, "cashier@duka.co.ke");
  const std::string& text = mailer.sent[0].text;
  const auto at = text.find(" is ");
  ASSERT_NE(at, std::string::npos);
  const std::string pin = text.substr(at + 4, 4);
  EXPECT_TRUE(cloud::isValidPin(pin)) << text;

  EXPECT_FALSE(result.contains("pin"));
  EXPECT_EQ(response.body.find("\"" + pin + "\""), std::string::npos) << "the PIN in the answer";
  EXPECT_TRUE(cloud::pinMatches(result.value("pinHash", ""), pin));
  EXPECT_EQ(result["time"], now);
}

TEST_F(DevicePinTest, RefusesAnotherPhoneOrANonMember) {
  const auto mismatch = ask("254700000000", "cashier@duka.co.ke");
  EXPECT_EQ(mismatch.status, 403);
  EXPECT_EQ(answer(mismatch)["error"], "phone number mismatch");
  const auto unknown = ask("254712345678", "stranger@mail.com");
  EXPECT_EQ(unknown.status, 404);
  // An empty phone is no phone at all.
  EXPECT_EQ(ask("", "owner@duka.co.ke").status, 400);
  EXPECT_TRUE(mailer.sent.empty());
}

TEST_F(DevicePinTest, ComparesPhonesInTheirStoredForm) {
  const struct {
    const char* phone;
    int status;
  } cases[] = {
      {"0712345678", 200}, {"712345678", 200}, {"+254 712 345 678", 200}, {"0712-345-678", 200},
      {"0712345679", 403}, {"0712 45678", 400}, {"254712345678x", 400},
  };
  for (const auto& c : cases) {
    now += 60 * 60 * 1000;  // past the hourly limit of temporary PINs
    EXPECT_EQ(ask(c.phone, "cashier@duka.co.ke").status, c.status) << c.phone;
  }
}

TEST_F(DevicePinTest, SendsAMemberAtMostThreePinsAnHour) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(ask("254712345678", "cashier@duka.co.ke").status, 200) << i;
  const auto fourth = ask("254712345678", "Cashier@duka.co.ke");
  EXPECT_EQ(fourth.status, 429);
  EXPECT_EQ(mailer.sent.size(), 3u);
  // Another member is counted apart, and the hour passes.
  addMember(storeId, "waiter@duka.co.ke", 2, "254722000000");
  EXPECT_EQ(ask("254722000000", "waiter@duka.co.ke").status, 200);
  now += 60 * 60 * 1000 + 1;
  EXPECT_EQ(ask("254712345678", "cashier@duka.co.ke").status, 200);
}

TEST(TemporaryPin, IsFourRandomDigits) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string pin = temporaryPin();
    ASSERT_EQ(pin.size(), 4u);
    ASSERT_EQ(pin.find_first_not_of("0123456789"), std::string::npos);
    seen.insert(pin);
  }
  EXPECT_GT(seen.size(), 150u);
}

}  // namespace
}  // namespace vendrika::service::testing
