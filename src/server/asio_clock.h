#pragma once
// The UI's clock on the server's event loop.
#include "ui/runtime/clock.h"

namespace boost::asio {
class io_context;
}

namespace vendrika::server {

class AsioClock : public runtime::Clock {
 public:
  explicit AsioClock(boost::asio::io_context& io) : io_(io) {}
  std::int64_t now() const override;
  runtime::Timer after(std::int64_t delayMs, std::function<void()> fn) override;
  void post(std::function<void()> fn) override;

 private:
  boost::asio::io_context& io_;
};

}  // namespace vendrika::server
