#include "service/mpesa_confirmation.h"

#include "tests/unit/service/fake_daraja.h"
#include "tests/unit/service/service_fixture.h"

namespace vendrika::service::testing {
namespace {

constexpr std::int64_t kDayMs = 24 * 60 * 60 * 1000;

// The store owns 600638: M-Pesa accepted its registration when the number was saved.
class MpesaConfirmationTest : public ServiceTest {
 protected:
  MpesaConfirmationTest() : storeId(createStore("owner@duka.co.ke")) {
    withMpesa(true);
    EXPECT_EQ(post("/v1/set_payment_shortcode", Json{{"storeID", storeId}, {"shortCode", "600638"}, {"kind", "paybill"}},
                   "owner@duka.co.ke")
                  .status,
              200);
  }

  // With the M-Pesa settings (registering a saved number with the fake Daraja) or without.
  void withMpesa(bool on) {
    if (on) {
      context.daraja = std::make_shared<DarajaClient>(daraja.settings());
    } else {
      context.daraja.reset();
    }
    remount();
  }
  http::HttpResponse prove(const std::string& id, const std::string& owner, const std::string& transId) {
    return post("/v1/prove_payment_shortcode", Json{{"storeID", id}, {"transID", transId}}, owner);
  }
  // A payment of `amount` by `phone` to `code`, confirmed `daysAgo` days ago.
  void pay(const std::string& transId, const std::string& code, const std::string& phone = "254708374149",
           int daysAgo = 0) {
    Json payment = confirmation(transId);
    payment["BusinessShortCode"] = code;
    payment["MSISDN"] = phone;
    const std::int64_t today = now;
    now -= daysAgo * kDayMs;
    ASSERT_EQ(answer(deliver(payment.dump()))["ResultCode"], 0);
    now = today;
  }
  std::vector<cloud::Document> paymentsOf(const std::string& id) {
    return store->query(cloud::Query("stkToolDirectPays").where("storeID", "==", id));
  }

  static Json confirmation(const std::string& transId = "RKTQDM7W6S") {
    return Json{{"TransactionType", "Pay Bill"}, {"TransID", transId},         {"TransTime", "20240131235959"},
                {"TransAmount", "800.00"},       {"BusinessShortCode", "600638"}, {"BillRefNumber", "BAXQ2K"},
                {"InvoiceNumber", ""},           {"OrgAccountBalance", "49197.00"}, {"ThirdPartyTransID", ""},
                {"MSISDN", "254708374149"},      {"FirstName", "John"},          {"MiddleName", ""},
                {"LastName", "Doe"}};
  }
  http::HttpResponse deliver(const std::string& body, const std::string& token = "mpesa-path-secret") {
    return request("POST", "/c2b/confirm/" + token, body);
  }
  http::HttpResponse setShortCode(const std::string& id, const std::string& owner, const std::string& code) {
    return post("/v1/set_payment_shortcode", Json{{"storeID", id}, {"shortCode", code}, {"kind", "till"}}, owner);
  }
  std::vector<cloud::Document> payments() { return store->query(cloud::Query("stkToolDirectPays")); }
  std::vector<cloud::Document> held() { return store->query(cloud::Query("heldWiredPayments")); }

  FakeDaraja daraja;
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

TEST_F(MpesaConfirmationTest, BadPaymentsAreRejectedUnwritten) {
  struct Case {
    const char* name;
    std::string body;
    const char* resultCode;
  };
  Json noId = confirmation(), badId = confirmation("../items/x"), longName = confirmation(), noCode = confirmation(),
       badCode = confirmation();
  noId.erase("TransID");
  longName["FirstName"] = std::string(201, 'J');
  noCode.erase("BusinessShortCode");
  badCode["BusinessShortCode"] = "60/638";
  const Case cases[] = {{"invalid JSON", "{\"TransID\": ", "C2B00016"},
                        {"not an object", "[]", "C2B00016"},
                        {"no TransID", noId.dump(), "C2B00016"},
                        {"path-like TransID", badId.dump(), "C2B00016"},
                        {"a field over 200 characters", longName.dump(), "C2B00016"},
                        {"no short code", noCode.dump(), "C2B00015"},
                        {"a short code that is no number", badCode.dump(), "C2B00015"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto response = deliver(c.body);
    EXPECT_EQ(response.status, 400);
    EXPECT_EQ(answer(response)["ResultCode"], c.resultCode);
  }
  EXPECT_TRUE(payments().empty());
  EXPECT_TRUE(held().empty());
}

TEST_F(MpesaConfirmationTest, PaymentsToAnUnclaimedNumberWaitForTheStoreThatProvesIt) {
  Json payment = confirmation("HELD01");
  payment["BusinessShortCode"] = 777001;  // M-Pesa may send the number as a number
  for (int i = 0; i < 2; ++i) {
    const auto response = deliver(payment.dump());
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(answer(response), (Json{{"ResultCode", 0}, {"ResultDesc", "Accepted"}})) << "the money has moved already";
  }
  EXPECT_TRUE(payments().empty());
  ASSERT_EQ(held().size(), 1u);
  EXPECT_EQ(held()[0].id, "HELD01");
  EXPECT_FALSE(held()[0].data().contains("storeID"));
  EXPECT_FALSE(held()[0].data().contains("OrgAccountBalance"));
  EXPECT_EQ(held()[0].data()["shortCode"], "777001");

  const std::string other = createStore("kiosk@duka.co.ke", "kiosk");
  ASSERT_EQ(setShortCode(other, "kiosk@duka.co.ke", "777001").status, 200);
  EXPECT_TRUE(held().empty());
  ASSERT_EQ(payments().size(), 1u);
  EXPECT_EQ(payments()[0].id, "HELD01");
  const Json wired = payments()[0].data();
  EXPECT_EQ(wired["storeID"], other);
  EXPECT_EQ(wired["used"], false);
  EXPECT_EQ(wired["BusinessShortCode"], 777001);
  EXPECT_EQ(wired["TransAmount"], "800.00");
  EXPECT_FALSE(wired.contains("shortCode"));

  // Once proven, the number's payments go straight to the store.
  Json later = confirmation("AFTER1");
  later["BusinessShortCode"] = "777001";
  ASSERT_EQ(answer(deliver(later.dump()))["ResultCode"], 0);
  EXPECT_EQ(store->get("stkToolDirectPays", "AFTER1").data()["storeID"], other);
  EXPECT_TRUE(held().empty());
}

TEST_F(MpesaConfirmationTest, AHeldRepeatOfARecordedPaymentIsNeverRecordedTwice) {
  deliver(confirmation("TWICE1").dump());
  store->update("stkToolDirectPays", "TWICE1", {cloud::FieldChange::set("used", true)});
  // The store moves to another number; M-Pesa repeats the old confirmation, which is held.
  ASSERT_EQ(setShortCode(storeId, "owner@duka.co.ke", "600700").status, 200);
  ASSERT_EQ(answer(deliver(confirmation("TWICE1").dump()))["ResultCode"], 0);
  ASSERT_EQ(held().size(), 1u);

  const std::string other = createStore("kiosk@duka.co.ke", "kiosk");
  ASSERT_EQ(setShortCode(other, "kiosk@duka.co.ke", "600638").status, 200);
  EXPECT_TRUE(held().empty());
  ASSERT_EQ(payments().size(), 1u);
  EXPECT_EQ(payments()[0].data()["storeID"], storeId);
  EXPECT_EQ(payments()[0].data()["used"], true);
}

// Anyone can make a store and save any number. Saving the number of another shop's till must
// not hand over the payments held for it (the payers' names and phones with them), nor the ones
// that come after, and must not keep the real owner from the number either.
TEST_F(MpesaConfirmationTest, SavingANumberWithoutProofGetsNoneOfItsPayments) {
  pay("HELD01", "777001", "254711000001");
  pay("HELD02", "777001", "254711000002");
  withMpesa(false);
  const std::string rival = createStore("rival@shop.co.ke", "rival");
  const auto saved = setShortCode(rival, "rival@shop.co.ke", "777001");
  ASSERT_EQ(saved.status, 200);
  EXPECT_EQ(answer(saved),
            (Json{{"mpesaShortCode", "777001"}, {"mpesaShortCodeKind", "till"}, {"mpesaShortCodeProven", false}}));
  EXPECT_EQ(storeAdmins(rival)["mpesaShortCodeProven"], false);
  EXPECT_FALSE(store->get("paymentShortCodes", "777001").exists);
  pay("LATER1", "777001");
  EXPECT_TRUE(paymentsOf(rival).empty());
  EXPECT_EQ(held().size(), 3u) << "the number's payments, earlier and later, stay held";

  // Saving it claims nothing, so the shop that owns the number saves and proves it all the same.
  const std::string kiosk = createStore("kiosk@duka.co.ke", "kiosk");
  ASSERT_EQ(setShortCode(kiosk, "kiosk@duka.co.ke", "777001").status, 200);
  withMpesa(true);
  ASSERT_EQ(setShortCode(kiosk, "kiosk@duka.co.ke", "777001").status, 200);
  EXPECT_EQ(paymentsOf(kiosk).size(), 3u);
  EXPECT_TRUE(held().empty());
  EXPECT_EQ(storeAdmins(kiosk)["mpesaShortCodeProven"], true);
  EXPECT_EQ(store->get("paymentShortCodes", "777001").data()["proof"], "registration");
  EXPECT_TRUE(paymentsOf(rival).empty());
  EXPECT_EQ(storeAdmins(rival)["mpesaShortCodeProven"], false);
  EXPECT_EQ(setShortCode(rival, "rival@shop.co.ke", "777001").status, 409);
}

// A claim written before numbers needed proving names a store but proves nothing.
TEST_F(MpesaConfirmationTest, AnOldClaimWithoutProofRoutesNothingAndGivesWay) {
  const std::string rival = createStore("rival@shop.co.ke", "rival");
  store->set("paymentShortCodes", "777001", Json{{"storeID", rival}, {"time", now}});
  pay("HELD01", "777001");
  EXPECT_TRUE(paymentsOf(rival).empty());
  EXPECT_EQ(held().size(), 1u);
  const std::string kiosk = createStore("kiosk@duka.co.ke", "kiosk");
  ASSERT_EQ(setShortCode(kiosk, "kiosk@duka.co.ke", "777001").status, 200);
  EXPECT_EQ(store->get("paymentShortCodes", "777001").data()["storeID"], kiosk);
  EXPECT_EQ(paymentsOf(kiosk).size(), 1u);
}

TEST_F(MpesaConfirmationTest, FailedRegistrationProvesNothing) {
  pay("HELD01", "777001");
  daraja.script(FakeDaraja::kRegisterPath, [](const FakeRequest&) {
    return FakeAnswer{400, R"({"errorCode":"400.003.02","errorMessage":"Bad Request - Invalid ShortCode"})"};
  });
  const std::string rival = createStore("rival@shop.co.ke", "rival");
  EXPECT_EQ(setShortCode(rival, "rival@shop.co.ke", "777001").status, 502);
  EXPECT_EQ(storeAdmins(rival)["mpesaShortCode"], "777001");
  EXPECT_EQ(storeAdmins(rival)["mpesaShortCodeProven"], false);
  EXPECT_FALSE(store->get("paymentShortCodes", "777001").exists);
  EXPECT_TRUE(paymentsOf(rival).empty());
  EXPECT_EQ(held().size(), 1u);
}

TEST_F(MpesaConfirmationTest, TheCodeOfARecentPaymentToTheNumberProvesIt) {
  withMpesa(false);
  pay("HELD01", "777001");
  pay("OLD001", "777001", "254711000009", 8);
  pay("OTHER1", "777002");
  const std::string kiosk = createStore("kiosk@duka.co.ke", "kiosk");
  ASSERT_EQ(setShortCode(kiosk, "kiosk@duka.co.ke", "777001").status, 200);

  // Every code that proves nothing hears the same, whatever it is.
  const std::string wrong = "No payment to 777001 in the last 7 days has this code";
  for (const std::string code : {"NOSUCH1", "OTHER1", "OLD001", "600638", "../HELD01", "HELD01 X"}) {
    SCOPED_TRACE(code);
    const auto refused = prove(kiosk, "kiosk@duka.co.ke", code);
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(answer(refused)["error"], wrong);
  }
  EXPECT_EQ(answer(prove(kiosk, "kiosk@duka.co.ke", ""))["error"], "Missing or invalid field: transID");
  EXPECT_EQ(held().size(), 3u);
  EXPECT_TRUE(paymentsOf(kiosk).empty());

  // As the owner reads it from the M-Pesa message, in any letter case.
  const auto proven = prove(kiosk, "kiosk@duka.co.ke", " held01 ");
  ASSERT_EQ(proven.status, 200) << proven.body;
  EXPECT_EQ(answer(proven),
            (Json{{"mpesaShortCode", "777001"}, {"mpesaShortCodeKind", "till"}, {"mpesaShortCodeProven", true}}));
  EXPECT_EQ(storeAdmins(kiosk)["mpesaShortCodeProven"], true);
  EXPECT_EQ(store->get("paymentShortCodes", "777001").data()["proof"], "payment");
  std::vector<std::string> received;
  for (const auto& payment : paymentsOf(kiosk)) received.push_back(payment.id);
  std::sort(received.begin(), received.end());
  EXPECT_EQ(received, (std::vector<std::string>{"HELD01", "OLD001"}));
  for (const auto& payment : paymentsOf(kiosk)) EXPECT_FALSE(payment.data().contains("heldAt"));
  ASSERT_EQ(held().size(), 1u);
  EXPECT_EQ(held()[0].id, "OTHER1");
  pay("AFTER1", "777001");
  EXPECT_EQ(store->get("stkToolDirectPays", "AFTER1").data()["storeID"], kiosk);

  EXPECT_EQ(prove(kiosk, "kiosk@duka.co.ke", "NOSUCH1").status, 200) << "a proven number stays proven";
  const std::string rival = createStore("rival@shop.co.ke", "rival");
  EXPECT_EQ(setShortCode(rival, "rival@shop.co.ke", "777001").status, 409);
  EXPECT_EQ(answer(prove(rival, "rival@shop.co.ke", "HELD01"))["error"], "Save the till or pay-bill number first");
}

TEST_F(MpesaConfirmationTest, OnlyTenWrongPaymentCodesAnHourAreHeard) {
  withMpesa(false);
  pay("HELD01", "777001");
  const std::string kiosk = createStore("kiosk@duka.co.ke", "kiosk");
  ASSERT_EQ(setShortCode(kiosk, "kiosk@duka.co.ke", "777001").status, 200);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(prove(kiosk, "kiosk@duka.co.ke", "GUESS" + std::to_string(i)).status, 400);
  const auto stopped = prove(kiosk, "kiosk@duka.co.ke", "HELD01");
  EXPECT_EQ(stopped.status, 429);
  EXPECT_EQ(answer(stopped)["error"], "Too many wrong payment codes; please try again in an hour");
  EXPECT_TRUE(paymentsOf(kiosk).empty());
  now += 60 * 60 * 1000;
  EXPECT_EQ(prove(kiosk, "kiosk@duka.co.ke", "HELD01").status, 200);
  EXPECT_EQ(paymentsOf(kiosk).size(), 1u);
}

TEST_F(MpesaConfirmationTest, AmountsThatNoPaymentHasAreRejectedUnwritten) {
  // As text, and as JSON numbers (written raw, as a forged request would).
  const char* const texts[] = {"Infinity", "1e999", "1e308", "0x10", "9000000000000000", "5e-324", "lots", "",
                               "0",        "0.00",  "-5",    "800.001", "1,000", " 800", "800.", ".5", "1000000000"};
  const char* const numbers[] = {"1e308", "5e-324", "9000000000000000", "0", "-800", "800.001", "1000000000"};
  std::vector<std::string> bodies;
  for (const char* amount : texts) {
    Json payment = confirmation("T" + std::to_string(bodies.size()));
    payment["TransAmount"] = amount;
    bodies.push_back(payment.dump());
  }
  for (const char* amount : numbers) {
    std::string body = confirmation("T" + std::to_string(bodies.size())).dump();
    const std::string field = "\"TransAmount\":\"800.00\"";
    body.replace(body.find(field), field.size(), std::string("\"TransAmount\":") + amount);
    bodies.push_back(body);
  }
  Json missing = confirmation("TMISSING"), object = confirmation("TOBJECT");
  missing.erase("TransAmount");
  object["TransAmount"] = {{"value", 800}};
  bodies.push_back(missing.dump());
  bodies.push_back(object.dump());
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    const auto response = deliver(body);
    EXPECT_EQ(response.status, 400);
    EXPECT_EQ(answer(response), (Json{{"ResultCode", "C2B00013"}, {"ResultDesc", "Rejected: missing or invalid TransAmount"}}));
  }
  // A number too large for a double is no JSON this endpoint reads at all.
  std::string overflow = confirmation("TOVERFLOW").dump();
  overflow.replace(overflow.find("\"800.00\""), 8, "1e999");
  EXPECT_EQ(deliver(overflow).status, 400);
  EXPECT_TRUE(payments().empty());
}

TEST(MpesaAmount, PositiveWholeCentsUpToTheNetworksMaximum) {
  for (const Json& amount : {Json("800.00"), Json("0.01"), Json("999999999.99"), Json("150"), Json("0800.5"),
                             Json(150), Json(800.5), Json(0.01), Json(999999999.99)})
    EXPECT_TRUE(isMpesaAmount(amount)) << amount.dump();
  for (const Json& amount : {Json("0.001"), Json("1000000000.00"), Json(0.1 + 0.2), Json(nullptr), Json(true)})
    EXPECT_FALSE(isMpesaAmount(amount)) << amount.dump();
}

TEST_F(MpesaConfirmationTest, ValidationAcceptsOnTheSecretPath) {
  const auto accepted = request("POST", "/c2b/validate/mpesa-path-secret", confirmation().dump());
  EXPECT_EQ(accepted.status, 200);
  EXPECT_EQ(answer(accepted), (Json{{"ResultCode", 0}, {"ResultDesc", "Accepted"}}));
  EXPECT_TRUE(payments().empty()) << "only the confirmation records a payment";
}

TEST_F(MpesaConfirmationTest, OnlyTheSecretPathsAreHeard) {
  for (const char* prefix : {"/c2b/confirm/", "/c2b/validate/"}) {
    for (const std::string token : {"", "mpesa-path-secre", "mpesa-path-secret2", "MPESA-PATH-SECRET", "x/mpesa-path-secret"}) {
      SCOPED_TRACE(prefix + token);
      EXPECT_EQ(request("POST", prefix + token, confirmation().dump()).status, 404);
    }
  }
  EXPECT_TRUE(payments().empty());
  EXPECT_TRUE(held().empty());
  EXPECT_EQ(router.find("POST", "/mpesa/confirmation/mpesa-path-secret"), nullptr) << "the old address is gone";

  // Without a configured token the endpoints do not exist.
  context.mpesaToken.clear();
  http::HttpRouter bare;
  mountStoreService(bare, context);
  for (const char* path : {"/c2b/confirm/", "/c2b/confirm/anything", "/c2b/validate/", "/c2b/validate/anything"})
    EXPECT_EQ(bare.find("POST", path), nullptr) << path;
  EXPECT_FALSE(isMpesaToken("", ""));
}

}  // namespace
}  // namespace vendrika::service::testing
