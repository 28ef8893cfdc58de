// Opening a store of 10,000 items and 500 open bills of 10 lines: time from the session's start
// (account restored, store snapshot) to the first render of the sale route with every live list,
// as wall time and as the event thread's CPU time (the figure that holds on a busy machine).
#include "bench/large_store.h"
#include "ui/shell/app_root.h"

#include <chrono>
#include <cstdio>
#include <ctime>

using namespace vendrika;

namespace {
double cpuMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}
}  // namespace

int main() {
  testing::AppFixture f;
  bench::seedLargeStore(f);
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = cpuMilliseconds();
  f.session.start("/sale", [&](runtime::Session& s) { return shell::makeAppRoot(s, f.services); });
  f.settle();
  std::string html = f.session.html();
  const double cpu = cpuMilliseconds() - cpuStart;
  const auto end = std::chrono::steady_clock::now();
  std::printf("store of 10,000 items and 500 open bills opened and rendered in %.1f ms (%.1f ms of CPU; %zu bytes of HTML)\n",
              std::chrono::duration<double, std::milli>(end - start).count(), cpu, html.size());
}
