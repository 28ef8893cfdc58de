// The store service as a browser, the UI's client and M-Pesa reach it: over HTTP, through a
// running server on a free loopback port.
#include "src/server/server.h"
#include "tests/unit/service/service_fixture.h"
#include "ui/cloud/cloud.h"

#include <curl/curl.h>

#include <thread>

namespace vendrika::service::testing {
namespace {

struct Reply {
  long status = 0;
  std::string contentType;
  std::string body;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// One request; `body` present means POST.
Reply fetch(const std::string& url, const std::optional<std::string>& body = std::nullopt,
            const std::vector<std::string>& headers = {}) {
  Reply reply;
  CURL* curl = curl_easy_init();
  curl_slist* list = nullptr;
  for (const std::string& header : headers) list = curl_slist_append(list, header.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  if (body) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
  }
  if (curl_easy_perform(curl) == CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    char* type = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
    if (type) reply.contentType = type;
  }
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return reply;
}

server::ServerOptions serverOptions(const std::filesystem::path& dataDir) {
  server::ServerOptions options;
  options.port = 0;
  options.dataDir = dataDir;
  options.mpesaToken = "c2b-secret";
  return options;
}

class ServiceOverHttp : public ::testing::Test {
 protected:
  ServiceOverHttp() : server(serverOptions(dir.path)) {
    server.start();
    loop = std::thread([this] { server.run(); });
  }
  ~ServiceOverHttp() override { stopServer(); }

  void stopServer() {
    if (!loop.joinable()) return;
    server.stop();
    loop.join();
  }

  Reply post(const std::string& path, const Json& body, const std::string& email) {
    const std::string token = server.cloud().idTokens->issue("uid-" + email, email, cloud::wallClockMs());
    return fetch(server.origin() + path, body.dump(), {"Content-Type: application/json", "Authorization: Bearer " + token});
  }

  TempDir dir;
  server::Server server;
  std::thread loop;
};

TEST_F(ServiceOverHttp, AStoreIsMadeGetsPaidAndCleaned) {
  const Reply made = post("/v1/add-store",
                          Json{{"store", {{"storeName", "Kiosk"}, {"userName", "kiosk_1"}, {"termsAndConditions", true}}}},
                          "owner@duka.co.ke");
  ASSERT_EQ(made.status, 200) << made.body;
  EXPECT_EQ(made.contentType, "application/json");
  const std::string storeId = Json::parse(made.body)["storeID"];

  ASSERT_EQ(post("/v1/set_payment_shortcode", Json{{"storeID", storeId}, {"shortCode", "600638"}, {"kind", "till"}},
                 "owner@duka.co.ke")
                .status,
            200);
  const Reply qr = post("/v1/gen_store_qr_code", Json{{"storeID", storeId}, {"invoiceNo", "AB1"}, {"total", 350}},
                        "owner@duka.co.ke");
  EXPECT_EQ(qr.status, 503) << "this server has no M-Pesa settings";
  EXPECT_EQ(Json::parse(qr.body)["error"], "M-Pesa QR needs the payment service settings");

  const std::string payment = Json{{"TransactionType", "Buy Goods"}, {"TransID", "SAB12CD34E"}, {"TransTime", "20250101120000"},
                                   {"TransAmount", "350.00"},       {"BusinessShortCode", "600638"}, {"MSISDN", "254700000001"},
                                   {"FirstName", "Wanjiru"}}
                                  .dump();
  for (int i = 0; i < 2; ++i) {
    const Reply ack = fetch(server.origin() + "/c2b/confirm/c2b-secret", payment, {"Content-Type: application/json"});
    EXPECT_EQ(ack.status, 200);
    EXPECT_EQ(Json::parse(ack.body), (Json{{"ResultCode", 0}, {"ResultDesc", "Accepted"}}));
  }
  EXPECT_EQ(fetch(server.origin() + "/c2b/confirm/guess", payment).status, 404);
  // The number was saved without M-Pesa to register it: the owner proves it with the payment's code.
  const Reply proven = post("/v1/prove_payment_shortcode", Json{{"storeID", storeId}, {"transID", "SAB12CD34E"}},
                            "owner@duka.co.ke");
  EXPECT_EQ(proven.status, 200) << proven.body;

  const Reply cleaned = post("/v1/data_cleaning", Json{{"storeID", storeId}}, "owner@duka.co.ke");
  EXPECT_EQ(Json::parse(cleaned.body)["requestRecleaning"], false);

  stopServer();  // the store is read on this thread from here on
  const auto payments = server.cloud().store->query(cloud::Query("stkToolDirectPays"));
  ASSERT_EQ(payments.size(), 1u);
  EXPECT_EQ(payments[0].data()["storeID"], storeId);
  EXPECT_EQ(payments[0].data()["used"], false);
}

TEST_F(ServiceOverHttp, RefusalsAreClearAnswers) {
  const Reply unsigned_ = fetch(server.origin() + "/v1/data_cleaning", R"({"storeID":"x"})", {"Content-Type: application/json"});
  EXPECT_EQ(unsigned_.status, 401);
  EXPECT_EQ(unsigned_.contentType, "application/json");
  EXPECT_EQ(Json::parse(unsigned_.body), (Json{{"error", "Missing Authorization bearer token"}}));

  const Reply forged = fetch(server.origin() + "/v1/data_cleaning", R"({"storeID":"x"})",
                             {"Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.e30.c2lnbmF0dXJl"});
  EXPECT_EQ(forged.status, 401);

  const Reply notAnObject = post("/v1/add-store", Json("a text"), "owner@duka.co.ke");
  EXPECT_EQ(notAnObject.status, 400);

  const Reply page = fetch(server.origin() + "/v1/change_owner/confirm?token=bogus");
  EXPECT_EQ(page.status, 404);
  EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
  EXPECT_NE(page.body.find("This confirmation link is not valid."), std::string::npos);
}

}  // namespace
}  // namespace vendrika::service::testing
