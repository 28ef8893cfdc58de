// The calls to M-Pesa's Daraja API, against a fake Daraja on a loopback port: the access token,
// registering a store's number, payment QR codes, and every way a call can fail.
#include "service/payment_qr.h"
#include "src/server/server.h"
#include "tests/unit/service/fake_daraja.h"
#include "tests/unit/service/service_fixture.h"
#include "ui/cloud/cloud.h"
#include "ui/common/base64.h"

#include <curl/curl.h>

#include <future>
#include <thread>

namespace vendrika::service::testing {
namespace {

constexpr const char* kKey = "consumer-key-1";
constexpr const char* kSecret = "consumer-secret-1";

// Puts a DarajaClient pointed at the fake into the service context, so tests post to the service
// and then read what the fake received. The owner sets the number; the cashier asks for QR codes.
class DarajaTest : public ServiceTest {
 protected:
  DarajaTest() : storeId(createStore("owner@duka.co.ke")) {
    addMember(storeId, "cashier@duka.co.ke", 1);
    useDaraja(fake.url());
  }

  // Each call makes a new client, which holds no token yet, so the next request fetches one. Tests
  // rely on this to reach the token path again after an earlier call has succeeded.
  void useDaraja(const std::string& url, long totalTimeoutMs = 15000) {
    DarajaSettings settings;
    settings.url = url;
    settings.consumerKey = kKey;
    settings.consumerSecret = kSecret;
    settings.totalTimeoutMs = totalTimeoutMs;
    context.daraja = std::make_shared<DarajaClient>(settings);
    remount();
  }
  http::HttpResponse setShortCode(const std::string& code, const std::string& kind = "till") {
    return post("/v1/set_payment_shortcode", Json{{"storeID", storeId}, {"shortCode", code}, {"kind", kind}},
                "owner@duka.co.ke");
  }
  http::HttpResponse qr(double total) {
    return post("/v1/gen_store_qr_code", Json{{"storeID", storeId}, {"invoiceNo", "BAXQ2K"}, {"total", total}},
                "cashier@duka.co.ke");
  }
  // Gives the store its number (registered with the fake).
  void withNumber(const std::string& code, const std::string& kind) {
    // A failed ASSERT here ends only this helper; the calling test runs on.
    ASSERT_EQ(setShortCode(code, kind).status, 200);
  }

  // Members are built before the constructor body, so the fake already has an address when
  // useDaraja asks for it.
  FakeDaraja fake;
  std::string storeId;
};

TEST_F(DarajaTest, TheTokenIsAskedWithTheCredentialsAndKeptUntilShortlyBeforeItRunsOut) {
  withNumber("5123456", "till");
  ASSERT_EQ(qr(100).status, 200);
  ASSERT_EQ(qr(200).status, 200);
  const auto asked = fake.requestsTo(FakeDaraja::kTokenPath);
  ASSERT_EQ(asked.size(), 1u) << "one token serves the registration and both codes";
  EXPECT_EQ(asked[0].method, "GET");
  EXPECT_EQ(asked[0].target, "/oauth/v1/generate?grant_type=client_credentials");
  EXPECT_EQ(asked[0].headers.at("authorization"), "Basic " + util::encodeBase64(std::string(kKey) + ":" + kSecret));
  for (const FakeRequest& call : fake.requestsTo(FakeDaraja::kQrPath))
    EXPECT_EQ(call.headers.at("authorization"), std::string("Bearer ") + FakeDaraja::kToken);

  // A token that runs out within the safety margin is asked for again by the next call.
  fake.script(FakeDaraja::kTokenPath, [](const FakeRequest&) {
    // Thirty seconds is inside the client's margin, so the token counts as run out after one use.
    return FakeAnswer{200, Json{{"access_token", "short-lived"}, {"expires_in", "30"}}.dump()};
  });
  useDaraja(fake.url());
  ASSERT_EQ(qr(100).status, 200);
  ASSERT_EQ(qr(100).status, 200);
  EXPECT_EQ(fake.requestsTo(FakeDaraja::kTokenPath).size(), 3u);
}

TEST_F(DarajaTest, SettingTheNumberRegistersTheStoreServicesAddresses) {
  const auto response = setShortCode("600638", "paybill");
  ASSERT_EQ(response.status, 200) << response.body;
  EXPECT_EQ(answer(response),
            (Json{{"mpesaShortCode", "600638"}, {"mpesaShortCodeKind", "paybill"}, {"mpesaShortCodeProven", true}}));
  const auto registered = fake.requestsTo(FakeDaraja::kRegisterPath);
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_EQ(registered[0].method, "POST");
  EXPECT_EQ(registered[0].headers.at("authorization"), std::string("Bearer ") + FakeDaraja::kToken);
  EXPECT_EQ(Json::parse(registered[0].body),
            (Json{{"ShortCode", "600638"},
                  {"ResponseType", "Completed"},
                  {"ConfirmationURL", "https://pos.example.co.ke/c2b/confirm/mpesa-path-secret"},
                  {"ValidationURL", "https://pos.example.co.ke/c2b/validate/mpesa-path-secret"}}));
}

TEST_F(DarajaTest, AFailedRegistrationSavesTheNumberUnprovenAndSaysWhatFailed) {
  fake.script(FakeDaraja::kRegisterPath, [](const FakeRequest&) {
    return FakeAnswer{400, R"({"requestId":"1","errorCode":"400.003.02","errorMessage":"Bad Request - Invalid ShortCode"})"};
  });
  const auto response = setShortCode("600638");
  // The call reports a failure although the number was stored: the owner has to know that payments
  // will not arrive.
  EXPECT_EQ(response.status, 502);
  EXPECT_EQ(answer(response)["error"], "The number is saved, but M-Pesa will not send its payments here: M-Pesa "
                                       "refused the request: Bad Request - Invalid ShortCode (400.003.02)");
  EXPECT_EQ(storeAdmins(storeId)["mpesaShortCode"], "600638");
  EXPECT_EQ(storeAdmins(storeId)["mpesaShortCodeProven"], false);
  EXPECT_FALSE(store->get("paymentShortCodes", "600638").exists) << "a refused registration proves nothing";

  // Saving it again retries; M-Pesa's acceptance proves the number.
  fake.script(FakeDaraja::kRegisterPath, [](const FakeRequest&) {
    return FakeAnswer{200, R"({"OriginatorCoversationID":"7619-1","ResponseCode":"0","ResponseDescription":"success"})"};
  });
  ASSERT_EQ(setShortCode("600638").status, 200);
  EXPECT_EQ(storeAdmins(storeId)["mpesaShortCodeProven"], true);
  // The proven number becomes a document of its own, with the number as its key and the store's ID
  // inside, which the refused attempt did not create.
  EXPECT_EQ(store->get("paymentShortCodes", "600638").data()["storeID"], storeId);
}

TEST_F(DarajaTest, TheQrCodeAsksForTheBalanceInWholeShillingsOnTheStoresNumber) {
  struct Case {
    const char* kind;
    double total;
    const char* trxCode;
    int amount;
  };
  // Amounts go up to the next whole shilling: 1250.5 gives 1251, and 0.1 + 0.2, which is
  // 0.30000000000000004 as a double, gives 1. The kind picks the transaction code, BG for a till
  // and PB for a paybill.
  const Case cases[] = {{"till", 800, "BG", 800}, {"paybill", 1250.5, "PB", 1251}, {"till", 0.1 + 0.2, "BG", 1},
                        {"till", 99.999, "BG", 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.total));
    withNumber("5123456", c.kind);
    const auto before = fake.requestsTo(FakeDaraja::kQrPath).size();
    const auto response = qr(c.total);
    ASSERT_EQ(response.status, 200) << response.body;
    EXPECT_EQ(answer(response), (Json{{"statusCode", 200}, {"body", {{"QRCode", FakeDaraja::kQrCode}}}}));
    const auto asked = fake.requestsTo(FakeDaraja::kQrPath);
    ASSERT_EQ(asked.size(), before + 1);
    EXPECT_EQ(Json::parse(asked.back().body), (Json{{"MerchantName", "Duka duka_one"},
                                                   {"RefNo", "BAXQ2K"},
                                                   {"Amount", c.amount},
                                                   {"TrxCode", c.trxCode},
                                                   {"CPI", "5123456"},
                                                   {"Size", "300"}}));
  }
}

TEST_F(DarajaTest, DarajasRefusalsAndUnreadableAnswersBecomeClearErrors) {
  withNumber("5123456", "till");
  struct Case {
    const char* name;
    // Only this path gets the scripted reply; the fake's other paths answer as usual, so a QR case
    // first gets its token.
    const char* path;
    FakeAnswer reply;
    const char* error;
  };
  // The message uses the best detail on hand: the error text with its code, else the HTTP status,
  // else a fixed sentence. An HTTP 200 can still be a failure, as with ResponseCode 01, or with 00
  // and a QRCode whose < lies outside the base64 alphabet.
  const Case cases[] = {
      {"a refused request", FakeDaraja::kQrPath,
       {400, R"({"requestId":"2","errorCode":"400.002.02","errorMessage":"Bad Request - Invalid CPI"})"},
       "M-Pesa refused the request: Bad Request - Invalid CPI (400.002.02)"},
      {"a server error without JSON", FakeDaraja::kQrPath, {500, "<html>oops</html>"}, "M-Pesa answered with status 500"},
      {"an answer that is no JSON", FakeDaraja::kQrPath, {200, "{\"QRCode\": "}, "M-Pesa gave an answer that could not be read"},
      {"no code made", FakeDaraja::kQrPath, {200, R"({"ResponseCode":"01","ResponseDescription":"Invalid amount"})"},
       "M-Pesa did not make the QR code: Invalid amount"},
      {"a code that is no base64", FakeDaraja::kQrPath, {200, R"({"ResponseCode":"00","QRCode":"<script>"})"},
       "M-Pesa did not make the QR code"},
      {"refused credentials", FakeDaraja::kTokenPath,
       {400, R"({"errorCode":"400.008.01","errorMessage":"Invalid Authentication passed"})"},
       "M-Pesa refused the request: Invalid Authentication passed (400.008.01)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fake for each case keeps one script from leaking into the next. The new client made
    // below holds no token, so the case of refused credentials does reach the token path.
    FakeDaraja failing;
    failing.script(c.path, [reply = c.reply](const FakeRequest&) { return reply; });
    useDaraja(failing.url());
    const auto response = qr(500);
    EXPECT_EQ(response.status, 502);
    EXPECT_EQ(answer(response), (Json{{"error", c.error}}));
    EXPECT_EQ(response.body.find(kSecret), std::string::npos);
  }
}

TEST_F(DarajaTest, ASilentOrUnreachableDarajaIsAnErrorSoon) {
  withNumber("5123456", "till");
  fake.script(FakeDaraja::kQrPath, [](const FakeRequest&) {
    // The reply takes five times the 300 ms limit set below, so the client gives up first and the
    // caller gets 504 rather than the 502 of a refused connection.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    return FakeAnswer{200, "{}"};
  });
  useDaraja(fake.url(), 300);
  const auto silent = qr(500);
  EXPECT_EQ(silent.status, 504);
  EXPECT_EQ(answer(silent)["error"], "M-Pesa did not answer in time; please try again");

  useDaraja(refusingUrl());
  const auto refused = qr(500);
  EXPECT_EQ(refused.status, 502);
  // Searching backwards from position 0 tests the start of the text only; what follows the colon
  // may differ by system.
  EXPECT_EQ(answer(refused)["error"].get<std::string>().rfind("M-Pesa could not be reached: ", 0), 0u) << refused.body;
}

TEST_F(DarajaTest, WithoutTheSettingsNoCodeIsMadeAndNumbersAreSavedUnproven) {
  context.daraja.reset();
  remount();
  // With no client there is no registration to fail, so saving succeeds with 200, unlike the 502
  // after a refusal; the number just stays unproven.
  const auto saved = setShortCode("5123456");
  ASSERT_EQ(saved.status, 200);
  EXPECT_EQ(answer(saved)["mpesaShortCodeProven"], false);
  const auto response = qr(500);
  EXPECT_EQ(response.status, 503);
  EXPECT_EQ(answer(response), (Json{{"error", "M-Pesa QR needs the payment service settings"}}));
  EXPECT_TRUE(fake.requests().empty());
}

TEST(QrAmount, TheBalanceRoundedUpToWholeShillings) {
  // The balance is brought to cents before rounding up, which drops stray digits: 1000.004 becomes
  // 1000.00 and stays 1000, where a plain ceiling would give 1001. As a double, 1.1 * 3 is
  // slightly above 3.3, and both give 4.
  const std::pair<double, std::int64_t> cases[] = {{800, 800}, {800.01, 801}, {0.01, 1}, {1.1 * 3, 4}, {3.3, 4},
                                                   {1000.004, 1000}};
  for (const auto& [balance, shillings] : cases) EXPECT_EQ(qrAmount(balance), shillings) << balance;
}

// ---- through a running server ------------------------------------------------------------------

std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Returns 0 when no HTTP answer came, for instance after the ten-second limit, so a blocked server
// fails the comparison with 200 instead of hanging the test.
long postStatus(const std::string& url, const std::string& body, const std::string& token, std::string* answer = nullptr) {
  std::string received;
  CURL* curl = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  if (!token.empty()) headers = curl_slist_append(headers, ("Authorization: Bearer " + token).c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // libcurl does not copy this buffer; body outlives curl_easy_perform below, as it must.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
  long status = 0;
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (answer) *answer = received;
  return status;
}

TEST(DarajaOverHttp, TheEventThreadServesOthersWhileMpesaIsAsked) {
  FakeDaraja fake;
  std::promise<void> release;
  // The handler waits on this until the test sets the promise. A shared_future can be copied, so
  // the lambda holding it can be copied too, which a plain future would prevent.
  std::shared_future<void> released = release.get_future().share();
  fake.script(FakeDaraja::kQrPath, [released](const FakeRequest&) {
    released.wait();
    return FakeAnswer{200, Json{{"ResponseCode", "00"}, {"QRCode", FakeDaraja::kQrCode}}.dump()};
  });
  TempDir dir;
  server::ServerOptions options;
  // Port 0 lets the system choose a free port; server.origin() then gives the real address.
  options.port = 0;
  options.dataDir = dir.path;
  options.mpesaToken = "c2b-secret";
  options.darajaUrl = fake.url();
  options.darajaConsumerKey = kKey;
  options.darajaConsumerSecret = kSecret;
  server::Server server(options);
  server.start();
  std::thread loop([&server] { server.run(); });
  const std::string token =
      server.cloud().idTokens->issue("uid-owner", "owner@duka.co.ke", cloud::wallClockMs());

  std::string made;
  ASSERT_EQ(postStatus(server.origin() + "/v1/add-store",
                       Json{{"store", {{"storeName", "Kiosk"}, {"userName", "kiosk_1"}, {"termsAndConditions", true}}}}.dump(),
                       token, &made),
            200);
  const std::string storeId = Json::parse(made)["storeID"];
  // This registration also fetches the access token, so the QR request is the only call to the
  // fake left to be held back.
  ASSERT_EQ(postStatus(server.origin() + "/v1/set_payment_shortcode",
                       Json{{"storeID", storeId}, {"shortCode", "600638"}, {"kind", "till"}}.dump(), token),
            200);

  std::string qrAnswer;
  long qrStatus = 0;
  // The request needs its own thread because it blocks until the release. It writes qrStatus and
  // qrAnswer, which are read only after the join.
  std::thread cashier([&] {
    qrStatus = postStatus(server.origin() + "/v1/gen_store_qr_code",
                          Json{{"storeID", storeId}, {"invoiceNo", "AB1"}, {"total", 350}}.dump(), token, &qrAnswer);
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Waits until the QR request has reached the fake, so the next call truly overlaps it; the
  // deadline keeps a request that never arrives from looping forever.
  while (fake.requestsTo(FakeDaraja::kQrPath).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // M-Pesa holds the code back; the server answers another caller meanwhile.
  EXPECT_EQ(postStatus(server.origin() + "/v1/data_cleaning", Json{{"storeID", storeId}}.dump(), token), 200);
  // Has to come after the other caller's check, or the code could be finished before the overlap
  // is tested.
  release.set_value();
  cashier.join();
  EXPECT_EQ(qrStatus, 200);
  EXPECT_EQ(Json::parse(qrAnswer), (Json{{"statusCode", 200}, {"body", {{"QRCode", FakeDaraja::kQrCode}}}}));

  // run() must return before the thread can be joined, and the thread must be joined before
  // server, which it uses by reference, is destroyed.
  server.stop();
  loop.join();
}

}  // namespace
}  // namespace vendrika::service::testing
