// The live-view runtime under a page of 500 keyed rows: time from a click arriving to the
// message handed to the connection (p50, p99), bytes per update (a click changes two rows), bytes
// of a toast alone, and memory per idle session.
#include "ui/runtime/clock.h"
#include "ui/runtime/session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace vendrika::runtime;

namespace {

// Drives sessions in-process, with no network: main feeds click events as JSON text to one session
// showing this page, settles the manual clock, and learns from the attached callback that a
// message went out and how long it was. The callback must be attached before the session starts,
// and the same two variables serve the clicks and then the toast. Idle sessions are built last, so
// they do not weigh on the click times.
class RowsPage : public Component {
 public:
  explicit RowsPage(Session& s) : Component(s) {
    handle("select", [this](const Event& e) { selected_ = std::stoi(e.arg); });
  }
  void render(Html& h) override {
    h.el("ul", {{"class", "bills"}}, [&] {
      for (int i = 0; i < 500; ++i) {
        h.keyed(std::to_string(i), [&] {
          h.el("li", {{"class", i == selected_ ? "bill selected" : "bill"}, on("click", "select"), arg(std::to_string(i))},
               [&] {
                 h.el("span", {{"class", "invoice"}}, "INV-" + std::to_string(100000 + i));
                 h.el("span", {{"class", "owner"}}, "attendant" + std::to_string(i % 7) + "@shop.ke");
                 h.el("span", {{"class", "total"}}, std::to_string(i * 37 % 5000) + ".00");
               });
        });
      }
    });
  }

 private:
  // No row has index -1, so the first render shows none selected.
  int selected_ = -1;
};

long rssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The prefix is six characters long; stol then skips the blanks and stops at the unit, so
    // "VmRSS:   5120 kB" gives 5120.
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

}  // namespace

int main() {
  ManualClock clock;
  Session session("bench", {"device", "127.0.0.1", ""}, clock, nullptr);
  std::size_t lastBytes = 0;
  bool sent = false;
  session.attach([&](std::string message) {
    lastBytes = message.size();
    sent = true;
  });
  session.start("/sale", 1024, [](Session& s) { return std::make_unique<RowsPage>(s); });
  clock.settle();

  std::vector<double> micros;
  // Four passes over the 500 rows. Each click picks another row than the one before, also from 499
  // back to 0, so there is always a change to send.
  for (int i = 0; i < 2000; ++i) {
    const std::string event = R"({"t":"event","c":"root","h":"select","arg":")" + std::to_string(i % 500) + "\"}";
    // Cleared before each click, so a click that sends nothing adds no time to the samples.
    sent = false;
    auto start = std::chrono::steady_clock::now();
    session.receive(event);
    clock.settle();
    auto end = std::chrono::steady_clock::now();
    if (sent) micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
  std::sort(micros.begin(), micros.end());
  // Takes the sample at the rounded-down rank, so the list must be sorted first: of 2000 samples,
  // p99 is index 1979.
  auto pct = [&](double p) { return micros[static_cast<std::size_t>(p * (micros.size() - 1))]; };
  std::printf("click to HTML sent, 500 rows: p50 %.0f us, p99 %.0f us (%zu updates)\n", pct(0.5), pct(0.99),
              micros.size());
  // The size of the last message sent, so it has to be printed before the toast overwrites it.
  std::printf("bytes per update: %zu\n", lastBytes);
  session.overlays().presentToast({"Saved", "", "top", 2000, "success"});
  clock.settle();
  std::printf("bytes of a toast: %zu\n", lastBytes);

  // Idle sessions: built, rendered once, then left waiting.
  const int count = 200;
  const long before = rssKb();
  std::vector<std::unique_ptr<Session>> idle;
  for (int i = 0; i < count; ++i) {
    idle.push_back(std::make_unique<Session>("s" + std::to_string(i), ClientInfo{"d", "127.0.0.1", ""}, clock, nullptr));
    idle.back()->attach([](std::string) {});
    idle.back()->start("/sale", 1024, [](Session& s) { return std::make_unique<RowsPage>(s); });
  }
  // All the sessions share this clock, so one call settles the 200 of them before memory is read,
  // while the vector still keeps them alive.
  clock.settle();
  std::printf("memory per idle session (500-row page): %ld KB\n", (rssKb() - before) / count);
}
