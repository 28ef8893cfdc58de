// The data cleaning a store opening asks for: repeated while the service asks and gains ground,
// and never without end.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

#include "tests/ui/store_dialogs_page.h"
#include "tests/ui/store_service_host.h"

namespace vendrika::testing {
namespace {

// What the scripted service answers to its n-th cleaning request (1 first).
using Answer = std::function<http::HttpResponse(int n)>;

struct Outcome {
  int requests = 0;
  Json lastDataCleaned;
};

// Opens a store that was never cleaned, against a service answering as `answer` says, and
// returns what the opening did once it has stopped asking.
Outcome openAStoreNeverCleaned(const Answer& answer) {
  ReservedPort port;
  AppFixture app{port.origin()};
  StoreServiceHost service{app, port};
  int n = 0;
  service.script("/v1/data_cleaning", [&](const http::HttpRequest&) { return answer(++n); });
  addStore(app, "s1", "Duka", "duka", "mama@duka.co");
  StoreDialogsPage& page = openStoreDialogs(app);
  signUp(app, page, "mama@duka.co");
  EXPECT_TRUE(page.store.hasOperatingStore());
  // Waits until no request has come for a while.
  int seen = -1;
  auto quietSince = std::chrono::steady_clock::now();
  runUntil(app, [&] {
    if (service.requests() != seen) {
      seen = service.requests();
      quietSince = std::chrono::steady_clock::now();
    }
    return std::chrono::steady_clock::now() - quietSince > std::chrono::milliseconds(300);
  });
  return {service.requests(), field(app.store().get("storesAdmins", "s1").data(), "lastDataCleaned")};
}

http::HttpResponse again(std::optional<int> remaining) {
  Json body{{"requestRecleaning", true}};
  if (remaining) body["remaining"] = *remaining;
  return http::HttpResponse::json(200, body);
}

TEST(StoreCleaning, RepeatsWhileTheServiceGainsGroundAndStopsWhenItDoesNot) {
  const struct {
    const char* name;
    Answer answer;
    int requests;
    Json lastDataCleaned;
  } cases[] = {
      {"done after three rounds",
       [](int n) { return n < 3 ? again(10 - n) : http::HttpResponse::json(200, {{"requestRecleaning", false}, {"time", 777}}); },
       3, 777},
      {"a round that leaves as much as the one before", [](int) { return again(4); }, 2, nullptr},
      {"a service that never says how much is left", [](int) { return again(std::nullopt); }, kMaxCleaningRounds,
       nullptr},
      {"a failing service", [](int) { return http::HttpResponse::error(500, "down"); }, 1, nullptr},
  };
  for (const auto& c : cases) {
    const Outcome outcome = openAStoreNeverCleaned(c.answer);
    EXPECT_EQ(outcome.requests, c.requests) << c.name;
    EXPECT_EQ(outcome.lastDataCleaned, c.lastDataCleaned) << c.name;
  }
}

}  // namespace
}  // namespace vendrika::testing
