/*
 * Gives the UI wall-clock time, cancellable delays and deferred calls on one io_context; the
 * functions run only while that loop is being run.
 */
#include "src/server/asio_clock.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>

namespace vendrika::server {

std::int64_t AsioClock::now() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

runtime::Timer AsioClock::after(std::int64_t delayMs, std::function<void()> fn) {
  auto timer = std::make_shared<boost::asio::steady_timer>(io_, std::chrono::milliseconds(delayMs));
  // The handler owns the timer until the wait completes, so cancelling later finds nothing to
  // cancel. A cancelled wait completes with an error, which skips fn.
  timer->async_wait([timer, fn = std::move(fn)](const boost::system::error_code& ec) {
    if (!ec) fn();
  });
  std::weak_ptr<boost::asio::steady_timer> weak = timer;
  return runtime::Timer([weak] {
    if (auto t = weak.lock()) t->cancel();
  });
}

void AsioClock::post(std::function<void()> fn) { boost::asio::post(io_, std::move(fn)); }

}  // namespace vendrika::server
