#include "ui/cloud/postgres_document_store.h"

#include "ui/cloud/postgres_document_table.h"
#include "ui/cloud/postgres_opening.h"
#include "ui/runtime/console.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <chrono>
#include <set>
#include <utility>

namespace vendrika::cloud {

namespace {
using namespace std::chrono_literals;

// Attempts to reach the database again begin soon after it went away and then wait twice as
// long each time, up to a pause short enough that pages follow soon after it is back.
constexpr auto kFirstPause = 100ms;
constexpr auto kLongestPause = 2000ms;
constexpr auto kConnectTimeout = 5000ms;

void consoleLine(const std::string& text) { runtime::consoleLine("database", text); }

std::unique_ptr<PostgresConnection> listening(std::unique_ptr<PostgresConnection> connection) {
  connection->execute((std::string("LISTEN ") + kDocumentChangesChannel).c_str());
  return connection;
}
}  // namespace

// A second connection that listens for the writes of every process and hands on those made by
// other connections than this store's own writer. It waits for the server on the event loop.
// A lost connection is opened again, without waiting, after a pause that grows with each failed
// attempt; once it listens again the store catches up.
class PostgresDocumentStore::ChangeFeed : public std::enable_shared_from_this<ChangeFeed> {
 public:
  using Changed = std::function<void(const std::vector<DocumentKey>&)>;
  // Brings the store up to date after the feed listens again; false when the database failed
  // meanwhile, and the feed starts over.
  using Back = std::function<bool()>;

  ChangeFeed(const std::string& url, boost::asio::io_context& io, std::function<int()> ownWriter,
             Changed onChanged, Back onBack)
      : url_(url),
        io_(io),
        connection_(listening(std::make_unique<PostgresConnection>(url))),
        socket_(io, connection_->socket()),
        retry_(io),
        ownWriter_(std::move(ownWriter)),
        onChanged_(std::move(onChanged)),
        onBack_(std::move(onBack)) {}

  ~ChangeFeed() { releaseSocket(); }

  // Notifications that came in with the answer to LISTEN wait in libpq, not on the socket.
  void start() {
    boost::asio::post(io_, [weak = weak_from_this()] {
      if (auto self = weak.lock(); self && self->connection_) self->readable();
    });
  }

  // The database failed another connection of the store: whatever this one says, the store
  // catches up once the database answers again. Safe to call in the middle of a statement.
  void startOver() {
    boost::asio::post(io_, [weak = weak_from_this()] {
      if (auto self = weak.lock(); self && !self->away_) self->lost("the writer lost its connection");
    });
  }

 private:
  void wait() {
    socket_.async_wait(boost::asio::posix::stream_descriptor::wait_read,
                       [weak = weak_from_this()](const boost::system::error_code& error) {
                         auto self = weak.lock();
                         if (!self || error == boost::asio::error::operation_aborted || !self->connection_) return;
                         self->readable();
                       });
  }

  void readable() {
    PGconn* native = connection_->native();
    if (!PQconsumeInput(native) || PQstatus(native) != CONNECTION_OK) return lost(postgresFailure(native));
    std::set<std::pair<std::string, std::string>> changed;
    const int ownWriter = ownWriter_();
    while (PGnotify* notification = PQnotifies(native)) {
      if (notification->be_pid != ownWriter) {
        auto key = Json::parse(notification->extra, nullptr, false);
        if (key.is_object()) changed.emplace(text(key, "collection"), text(key, "id"));
      }
      PQfreemem(notification);
    }
    wait();
    if (changed.empty()) return;
    std::vector<DocumentKey> keys;
    for (auto& [collection, id] : changed) keys.push_back({collection, id});
    onChanged_(keys);
  }

  void lost(const std::string& reason) {
    consoleLine("changes are not watched, the connection was lost: " + reason);
    // libpq closes the socket; its number leaves the event loop before a new connection can be
    // given the same one.
    releaseSocket();
    connection_.reset();
    away_ = true;
    attempts_ = 0;
    retryAfterPause();
  }

  void retryAfterPause() {
    retry_.expires_after(pause_);
    pause_ = std::min<std::chrono::milliseconds>(pause_ * 2, kLongestPause);
    retry_.async_wait([weak = weak_from_this()](const boost::system::error_code& error) {
      auto self = weak.lock();
      if (!self || error) return;
      ++self->attempts_;
      self->opening_ = openPostgresWithoutWaiting(
          self->url_, self->io_, kConnectTimeout,
          [weak](std::unique_ptr<PostgresConnection> connection, const std::string& failure) {
            if (auto self = weak.lock()) self->opened(std::move(connection), failure);
          });
    });
  }

  void opened(std::unique_ptr<PostgresConnection> connection, const std::string& failure) {
    // The first failure says why; the rest would only repeat it.
    if (!connection) {
      if (attempts_ == 1) consoleLine("cannot connect, retrying: " + failure);
      return retryAfterPause();
    }
    try {
      connection_ = listening(std::move(connection));
    } catch (const StoreError&) {
      return retryAfterPause();
    }
    socket_.assign(connection_->socket());
    away_ = false;
    start();
    consoleLine("changes are watched again after " + std::to_string(attempts_) + " attempt(s)");
    if (!onBack_()) return lost("catching up failed");
    pause_ = kFirstPause;
  }

  // The socket belongs to libpq, which closes it.
  void releaseSocket() {
    if (socket_.is_open()) socket_.release();
  }

  const std::string url_;
  boost::asio::io_context& io_;
  std::unique_ptr<PostgresConnection> connection_;  // null while the database is away
  boost::asio::posix::stream_descriptor socket_;
  boost::asio::steady_timer retry_;
  runtime::CancelHandle opening_;
  std::function<int()> ownWriter_;
  Changed onChanged_;
  Back onBack_;
  bool away_ = false;
  int attempts_ = 0;
  std::chrono::milliseconds pause_ = kFirstPause;
};

PostgresDocumentStore::PostgresDocumentStore(const std::string& url, boost::asio::io_context& io)
    : PostgresDocumentStore(std::make_shared<PostgresConnection>(url), url, io) {}

PostgresDocumentStore::PostgresDocumentStore(std::shared_ptr<PostgresConnection> writer,
                                             const std::string& url, boost::asio::io_context& io)
    : LiveDocumentStore(
          makePostgresDocumentTable(writer), [url] { return openPostgresReadingTable(url); }, io),
      writer_(std::move(writer)),
      feed_(std::make_shared<ChangeFeed>(
          url, io, [this] { return writer_->backendPid(); },
          [this](const std::vector<DocumentKey>& keys) { changedElsewhere(keys); }, [this] { return catchUp(); })) {
  // Writes failing for want of the database mean the feed's news may be missing too.
  writer_->whenUnreachable([feed = std::weak_ptr<ChangeFeed>(feed_)] {
    if (auto self = feed.lock()) self->startOver();
  });
  feed_->start();
}

PostgresDocumentStore::~PostgresDocumentStore() { writer_->whenUnreachable(nullptr); }

void PostgresDocumentStore::changedElsewhere(const std::vector<DocumentKey>& keys) {
  try {
    reload(keys);
  } catch (const StoreUnavailable&) {
    // The catch-up once the database answers reads them again.
  } catch (const StoreError& e) {
    failListeners(e.what());
  }
}

// What was written while the feed was away came with no notification: every listener is read
// again. The writer, which stopped trying to reconnect, may now.
bool PostgresDocumentStore::catchUp() {
  try {
    writer_->allowReopening();
    writer_->reopenIfBroken();
    refreshListeners();
    return true;
  } catch (const StoreUnavailable&) {
    return false;
  }
}

}  // namespace vendrika::cloud
