#include "service/mpesa_confirmation.h"

#include "tests/unit/service/service_fixture.h"

namespace vendrika::service::testing {
namespace {

class MpesaConfirmationTest : public ServiceTest {
 protected:
  MpesaConfirmationTest() : storeId(createStore("owner@duka.co.ke")) {
    post("/v1/set_payment_shortcode", Json{{"storeID", storeId}, {"shortCode", "600638"}, {"kind", "paybill"}},
         "owner@duka.co.ke");
  }

  static Json confirmation(const std::string& transId = "RKTQDM7W6S") {
    return Json{{"TransactionType", "Pay Bill"}, {"TransID", transId},         {"TransTime", "20240131235959"},
                {"TransAmount", "800.00"},       {"BusinessShortCode", "600638"}, {"BillRefNumber", "BAXQ2K"},
                {"InvoiceNumber", ""},           {"OrgAccountBalance", "49197.00"}, {"ThirdPartyTransID", ""},
                {"MSISDN", "254708374149"},      {"FirstName", "John"},          {"MiddleName", ""},
                {"LastName", "Doe"}};
  }
  server::HttpResponse deliver(const std::string& body, const std::string& token = "mpesa-path-secret") {
    return request("POST", "/mpesa/confirmation/" + token, body);
  }
  std::vector<cloud::Document> payments() { return store->query(cloud::Query("stkToolDirectPays")); }

  std::string storeId;
};

TEST_F(MpesaConfirmationTest, RecordsOneUnusedWiredPaymentOfTheStore) {
  const auto response = deliver(confirmation().dump());
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(answer(response), (Json{{"ResultCode", 0}, {"ResultDesc", "Accepted"}}));
  ASSERT_EQ(payments().size(), 1u);
  EXPECT_EQ(payments()[0].id, "RKTQDM7W6S");
  EXPECT_EQ(payments()[0].data(), (Json{{"storeID", storeId},
                                        {"used", false},
                                        {"TransactionType", "Pay Bill"},
                                        {"TransID", "RKTQDM7W6S"},
                                        {"TransTime", "20240131235959"},
                                        {"TransAmount", "800.00"},
                                        {"BusinessShortCode", "600638"},
                                        {"BillRefNumber", "BAXQ2K"},
                                        {"OrgAccountBalance", "49197.00"},
                                        {"MSISDN", "254708374149"},
                                        {"FirstName", "John"},
                                        {"LastName", "Doe"}}));
  // The store's live list of unused payments finds it.
  EXPECT_EQ(store->query(cloud::Query("stkToolDirectPays").where("storeID", "==", storeId).where("used", "==", false)).size(),
            1u);
}

TEST_F(MpesaConfirmationTest, ARepeatedConfirmationWritesNothingNew) {
  deliver(confirmation().dump());
  store->update("stkToolDirectPays", "RKTQDM7W6S", {cloud::FieldChange::set("used", true)});
  const auto again = deliver(confirmation().dump());
  EXPECT_EQ(answer(again)["ResultCode"], 0);
  ASSERT_EQ(payments().size(), 1u);
  EXPECT_EQ(payments()[0].data()["used"], true) << "an applied payment stays applied";
}

TEST_F(MpesaConfirmationTest, NumbersAreAcceptedAndUnknownFieldsDropped) {
  Json payment = confirmation("QWE123");
  payment["BusinessShortCode"] = 600638;
  payment["TransAmount"] = 150;
  payment["storeID"] = "SomeoneElsesStore";
  payment["used"] = true;
  payment["injected"] = {{"x", 1}};
  ASSERT_EQ(answer(deliver(payment.dump()))["ResultCode"], 0);
  const Json stored = store->get("stkToolDirectPays", "QWE123").data();
  EXPECT_EQ(stored["storeID"], storeId);
  EXPECT_EQ(stored["used"], false);
  EXPECT_EQ(stored["BusinessShortCode"], 600638);
  EXPECT_EQ(stored["TransAmount"], 150);
  EXPECT_FALSE(stored.contains("injected"));
}

TEST_F(MpesaConfirmationTest, UnknownShortCodesAndBadPaymentsAreRejectedUnwritten) {
  Json unknownCode = confirmation();
  unknownCode["BusinessShortCode"] = "999999";
  const auto rejected = deliver(unknownCode.dump());
  EXPECT_EQ(rejected.status, 200);
  EXPECT_EQ(answer(rejected), (Json{{"ResultCode", "C2B00015"}, {"ResultDesc", "Rejected: unknown BusinessShortCode"}}));

  struct Case {
    const char* name;
    std::string body;
  };
  Json noId = confirmation(), badId = confirmation("../items/x"), badAmount = confirmation(), zero = confirmation();
  noId.erase("TransID");
  badAmount["TransAmount"] = "lots";
  zero["TransAmount"] = 0;
  const Case cases[] = {{"invalid JSON", "{\"TransID\": "}, {"not an object", "[]"},     {"no TransID", noId.dump()},
                        {"path-like TransID", badId.dump()}, {"amount no number", badAmount.dump()},
                        {"amount zero", zero.dump()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto response = deliver(c.body);
    EXPECT_EQ(response.status, 400);
    EXPECT_EQ(answer(response)["ResultCode"], "C2B00016");
  }
  EXPECT_TRUE(payments().empty());
}

TEST_F(MpesaConfirmationTest, OnlyTheSecretPathIsHeard) {
  for (const std::string token : {"", "mpesa-path-secre", "mpesa-path-secret2", "MPESA-PATH-SECRET", "x/mpesa-path-secret"}) {
    SCOPED_TRACE(token);
    EXPECT_EQ(deliver(confirmation().dump(), token).status, 404);
  }
  EXPECT_TRUE(payments().empty());

  // Without a configured token the endpoint does not exist.
  context.mpesaToken.clear();
  server::HttpRouter bare;
  mountStoreService(bare, context);
  EXPECT_EQ(bare.find("POST", "/mpesa/confirmation/"), nullptr);
  EXPECT_EQ(bare.find("POST", "/mpesa/confirmation/anything"), nullptr);
  EXPECT_FALSE(isMpesaToken("", ""));
}

}  // namespace
}  // namespace vendrika::service::testing
