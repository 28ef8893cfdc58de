#include "ui/cloud/postgres_document_store.h"

#include "ui/cloud/postgres_document_table.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>

#include <set>
#include <utility>

namespace vendrika::cloud {

// A second connection that listens for the writes of every process and hands on those made by
// other connections than this store's own writer. It waits for the server on the event loop.
class PostgresDocumentStore::ChangeFeed : public std::enable_shared_from_this<ChangeFeed> {
 public:
  using Changed = std::function<void(const std::vector<DocumentKey>&)>;
  using Lost = std::function<void(const std::string&)>;

  ChangeFeed(const std::string& url, boost::asio::io_context& io, std::function<int()> ownWriter,
             Changed onChanged, Lost onLost)
      : connection_(url),
        socket_(io, connection_.socket()),
        ownWriter_(std::move(ownWriter)),
        onChanged_(std::move(onChanged)),
        onLost_(std::move(onLost)) {
    try {
      connection_.execute((std::string("LISTEN ") + kDocumentChangesChannel).c_str());
    } catch (...) {
      socket_.release();
      throw;
    }
  }

  ~ChangeFeed() {
    // The socket belongs to libpq, which closes it.
    if (socket_.is_open()) socket_.release();
  }

  bool lost() const { return lost_; }

  // Notifications that came in with the answer to LISTEN wait in libpq, not on the socket.
  void start() {
    boost::asio::post(socket_.get_executor(), [weak = weak_from_this()] {
      if (auto self = weak.lock()) self->readable();
    });
  }

 private:
  void wait() {
    socket_.async_wait(boost::asio::posix::stream_descriptor::wait_read,
                       [weak = weak_from_this()](const boost::system::error_code& error) {
                         auto self = weak.lock();
                         if (!self || error == boost::asio::error::operation_aborted) return;
                         self->readable();
                       });
  }

  void readable() {
    if (!PQconsumeInput(connection_.native()) || PQstatus(connection_.native()) != CONNECTION_OK) {
      // libpq has closed the socket; its number must leave the event loop before a new
      // connection can be given the same one.
      socket_.release();
      lost_ = true;
      onLost_("The connection to the database was lost: " +
              std::string(PQerrorMessage(connection_.native())));
      return;
    }
    std::set<std::pair<std::string, std::string>> changed;
    const int ownWriter = ownWriter_();
    while (PGnotify* notification = PQnotifies(connection_.native())) {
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

  PostgresConnection connection_;
  boost::asio::posix::stream_descriptor socket_;
  std::function<int()> ownWriter_;
  Changed onChanged_;
  Lost onLost_;
  bool lost_ = false;
};

PostgresDocumentStore::PostgresDocumentStore(const std::string& url, boost::asio::io_context& io)
    : PostgresDocumentStore(std::make_shared<PostgresConnection>(url), url, io) {}

PostgresDocumentStore::PostgresDocumentStore(std::shared_ptr<PostgresConnection> writer,
                                             const std::string& url, boost::asio::io_context& io)
    : LiveDocumentStore(
          makePostgresDocumentTable(writer), [url] { return openPostgresReadingTable(url); }, io),
      writer_(std::move(writer)),
      url_(url),
      io_(io) {
  watchChanges();
}

PostgresDocumentStore::~PostgresDocumentStore() = default;

// Listeners exist only while changes are watched: a lost feed ends them all (they report it),
// and the next listener opens a new one.
void PostgresDocumentStore::watchChanges() {
  if (feed_ && !feed_->lost()) return;
  feed_ = std::make_shared<ChangeFeed>(
      url_, io_, [this] { return writer_->backendPid(); },
      [this](const std::vector<DocumentKey>& keys) {
        try {
          reload(keys);
        } catch (const StoreError& e) {
          failListeners(e.what());
        }
      },
      [this](const std::string& message) { failListeners(message); });
  feed_->start();
}

}  // namespace vendrika::cloud
