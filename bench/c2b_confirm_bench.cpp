// M-Pesa confirmations through the endpoint's handler, as the server runs it: 1,000 per round to
// a store's claimed till on an SQLite file store, half of them M-Pesa repeating an earlier
// TransID, which must leave exactly 500 wired payments. Reports the time per confirmation.
// Run on a Release build:
//   build-rel/bench/c2b_confirm_bench
#include "service/store_service.h"
#include "ui/cloud/crypto.h"
#include "ui/cloud/store_factory.h"

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vendrika {
namespace {

constexpr int kConfirmations = 1'000;
constexpr const char* kToken = "bench-c2b-token";
constexpr const char* kTill = "5123456";

// Every other confirmation repeats the one before it, as M-Pesa does when an acknowledgement
// went missing.
std::vector<http::HttpRequest> confirmations() {
  std::vector<http::HttpRequest> requests;
  for (int i = 0; i < kConfirmations; ++i) {
    const int payment = i / 2;
    http::HttpRequest request;
    request.method = "POST";
    request.path = std::string("/c2b/confirm/") + kToken;
    request.body = Json{{"TransactionType", "Buy Goods"}, {"TransID", "SBK" + std::to_string(100000 + payment)},
                        {"TransTime", "20250101120000"}, {"TransAmount", std::to_string(50 + payment % 900) + ".00"},
                        {"BusinessShortCode", kTill},   {"OrgAccountBalance", "1000000.00"},
                        {"MSISDN", "2547000" + std::to_string(10000 + payment)}, {"FirstName", "Wanjiru"}}
                       .dump();
    requests.push_back(std::move(request));
  }
  return requests;
}

void BM_ConfirmPayments(benchmark::State& state) {
  const auto requests = confirmations();
  for (auto _ : state) {
    state.PauseTiming();
    const auto dir = std::filesystem::temp_directory_path() / ("vendrika-c2b-bench-" + cloud::randomToken(9));
    std::filesystem::create_directories(dir);
    {
      boost::asio::io_context io;
      auto store = cloud::openDocumentStore("", dir, io);
      cloud::IdTokens idTokens(dir / "id-token.secret");
      cloud::OutboxMailer mailer(dir / "outbox");
      service::StoreServiceContext context{*store, idTokens, mailer, "https://pos.example.co.ke", kToken};
      http::HttpRouter router;
      service::mountStoreService(router, context);
      store->create("paymentShortCodes", kTill, Json{{"storeID", "benchStore"}, {"time", 1}});
      state.ResumeTiming();

      for (const http::HttpRequest& request : requests) {
        bool accepted = false;
        router.dispatch(request, [&accepted](http::HttpResponse response) { accepted = response.status == 200; });
        if (!accepted) throw std::runtime_error("a confirmation was refused");
      }

      state.PauseTiming();
      const auto payments = store->query(cloud::Query("stkToolDirectPays"));
      if (payments.size() != kConfirmations / 2)
        throw std::runtime_error("expected 500 wired payments, found " + std::to_string(payments.size()));
    }
    std::filesystem::remove_all(dir);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kConfirmations);
}
BENCHMARK(BM_ConfirmPayments)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vendrika

BENCHMARK_MAIN();
