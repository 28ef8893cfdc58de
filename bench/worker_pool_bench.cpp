// Slow work off the event thread: while batches of 10 sign-ins are being hashed (Argon2id), a
// page of another session receives an event every millisecond; the figure is the time from the
// event's arrival on the event loop's queue to its page rendered (p50, p99, max). For contrast,
// the same events with no sign-in at all (what the machine itself adds), and with each hash
// checked on the event thread itself.
#include "tests/ui/store_dialogs_page.h"

#include <sodium.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace vendrika;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 20;
constexpr int kSignInsPerRound = 10;

struct Figures {
  double p50 = 0, p99 = 0, max = 0;
  std::size_t samples = 0;
};

Figures figuresOf(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  Figures f;
  f.samples = ms.size();
  if (ms.empty()) return f;
  f.p50 = ms[ms.size() / 2];
  f.p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  f.max = ms.back();
  return f;
}

enum class Hashing { None, WorkerPool, EventThread };

Figures run(Hashing hashing) {
  testing::AppFixture app;
  app.createAccount("owner@duka.ke", "Str0ng!pass");
  const std::string hash = text(app.store().query(cloud::Query("authAccounts"))[0].data(), "passwordHash");
  testing::openStoreDialogs(app);

  std::vector<double> latencies;
  std::atomic<int> finished{0};
  auto guard = boost::asio::make_work_guard(app.io);
  std::thread client([&] {
    for (int round = 0; round < kRounds; ++round) {
      const int target = (round + 1) * kSignInsPerRound;
      boost::asio::post(app.io, [&, round] {
        for (int i = 0; i < kSignInsPerRound; ++i) {
          const std::string address = "bench-" + std::to_string(round) + "-" + std::to_string(i);
          if (hashing == Hashing::None) {
            ++finished;
          } else if (hashing == Hashing::EventThread) {
            if (crypto_pwhash_str_verify(hash.c_str(), "Str0ng!pass", 11) != 0) std::fprintf(stderr, "no match\n");
            ++finished;
          } else {
            app.cloud().accounts->signIn("owner@duka.ke", "Str0ng!pass", address, "",
                                         [&](runtime::WorkResult<cloud::SignedIn>) { ++finished; });
          }
        }
      });
      // Events of the other session keep arriving while the batch is checked, and for at least
      // a quarter of a second.
      int typed = 0;
      const auto roundEnds = Clock::now() + std::chrono::milliseconds(250);
      while (finished < target || Clock::now() < roundEnds) {
        const auto arrived = Clock::now();
        boost::asio::post(app.io, [&, arrived, typed] {
          app.session.type("email", "mama" + std::to_string(typed) + "@duka.co");
          latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - arrived).count());
        });
        ++typed;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    boost::asio::post(app.io, [&] { guard.reset(); });
  });
  app.io.restart();
  app.io.run();
  client.join();
  return figuresOf(latencies);
}

}  // namespace

int main() {
  if (sodium_init() < 0) return 1;
  const std::pair<Hashing, const char*> modes[] = {{Hashing::None, "no sign-ins"},
                                                  {Hashing::WorkerPool, "hashing on the worker pool"},
                                                  {Hashing::EventThread, "hashing on the event thread"}};
  for (const auto& [hashing, name] : modes) {
    const Figures f = run(hashing);
    std::printf("%s: %d rounds of %d sign-ins; %zu events of another session answered in p50 %.2f ms, "
                "p99 %.2f ms, max %.2f ms\n",
                name, kRounds, hashing == Hashing::None ? 0 : kSignInsPerRound, f.samples, f.p50, f.p99, f.max);
  }
}
