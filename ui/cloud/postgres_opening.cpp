#include "ui/cloud/postgres_opening.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <utility>

namespace vendrika::cloud {

namespace {
// One attempt: libpq says after each step whether it waits to read or to write, and on which
// socket (a new one for each address it tries), and the loop waits for that.
class Opening : public std::enable_shared_from_this<Opening> {
 public:
  Opening(boost::asio::io_context& io, PostgresOpened opened)
      : socket_(io), deadline_(io), opened_(std::move(opened)) {}
  ~Opening() { abandon(); }

  void start(const std::string& url, std::chrono::milliseconds timeout) {
    connection_ = startPostgresConnection(url);
    if (!connection_ || PQstatus(connection_) == CONNECTION_BAD) {
      // Never from inside the call that asked.
      boost::asio::post(socket_.get_executor(), [self = shared_from_this()] { self->fail(); });
      return;
    }
    deadline_.expires_after(timeout);
    deadline_.async_wait([weak = weak_from_this()](const boost::system::error_code& error) {
      auto self = weak.lock();
      if (!self || error) return;
      self->timedOut_ = true;
      self->fail();
    });
    // Before the first step libpq waits to write.
    wait(PGRES_POLLING_WRITING);
  }

  // No more steps and no answer.
  void abandon() {
    opened_ = nullptr;
    releaseSocket();
    deadline_.cancel();
    if (connection_) PQfinish(std::exchange(connection_, nullptr));
  }

 private:
  void wait(PostgresPollingStatusType direction) {
    releaseSocket();
    socket_.assign(PQsocket(connection_));
    socket_.async_wait(direction == PGRES_POLLING_READING ? boost::asio::posix::stream_descriptor::wait_read
                                                          : boost::asio::posix::stream_descriptor::wait_write,
                       [weak = weak_from_this()](const boost::system::error_code& error) {
                         auto self = weak.lock();
                         if (!self || error == boost::asio::error::operation_aborted || !self->connection_) return;
                         self->step();
                       });
  }

  void step() {
    // libpq may close this socket and open another: it leaves the loop first.
    releaseSocket();
    switch (PQconnectPoll(connection_)) {
      case PGRES_POLLING_OK: return succeed();
      case PGRES_POLLING_FAILED: return fail();
      case PGRES_POLLING_READING: return wait(PGRES_POLLING_READING);
      default: return wait(PGRES_POLLING_WRITING);
    }
  }

  void succeed() {
    deadline_.cancel();
    auto opened = std::exchange(opened_, nullptr);
    auto connection = std::make_unique<PostgresConnection>(std::exchange(connection_, nullptr));
    if (opened) opened(std::move(connection), {});
  }

  void fail() {
    if (!opened_) return;  // abandoned meanwhile
    const std::string failure = timedOut_ ? "no answer in time" : postgresFailure(connection_);
    auto opened = std::exchange(opened_, nullptr);
    abandon();
    opened(nullptr, failure);
  }

  // The socket belongs to libpq, which closes it.
  void releaseSocket() {
    if (socket_.is_open()) socket_.release();
  }

  boost::asio::posix::stream_descriptor socket_;
  boost::asio::steady_timer deadline_;
  PostgresOpened opened_;
  PGconn* connection_ = nullptr;
  bool timedOut_ = false;
};
}  // namespace

runtime::CancelHandle openPostgresWithoutWaiting(const std::string& url, boost::asio::io_context& io,
                                                 std::chrono::milliseconds timeout, PostgresOpened opened) {
  auto opening = std::make_shared<Opening>(io, std::move(opened));
  opening->start(url, timeout);
  return runtime::CancelHandle([opening] { opening->abandon(); });
}

}  // namespace vendrika::cloud
