/*
 * Carries a page session over a WebSocket. start() accepts the upgrade; after that a read loop
 * passes client text to the session, and a write loop empties the queue that send() fills. The
 * first text message must be a hello, which attaches the connection to a session in the registry;
 * later ones go to that session by id. A read or write error, a bad hello or a full queue leads to
 * close(), which detaches the session and shuts the socket. These steps share their state without
 * a lock, so they must not run at the same time.
 */
#include "src/server/live_connection.h"

#include "src/server/http_policy.h"
#include "ui/cloud/crypto.h"
#include "ui/runtime/console.h"
#include "ui/runtime/wire.h"

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <deque>

namespace vendrika::server {

namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace ws = beast::websocket;
namespace wire = runtime::wire;
using nlohmann::json;

namespace {

void consoleLine(std::string_view text) { runtime::consoleLine("vendrika-server", text); }

class LiveConnection : public std::enable_shared_from_this<LiveConnection> {
 public:
  LiveConnection(beast::tcp_stream stream, SessionRegistry& sessions, const LiveLimits& limits,
                 std::shared_ptr<void> slot)
      : ws_(std::move(stream)), sessions_(sessions), limits_(limits), slot_(std::move(slot)) {}

  void start(bhttp::request<bhttp::string_body> request) {
    client_.deviceId = cookieValue(request[bhttp::field::cookie], kDeviceCookie);
    if (!isDeviceId(client_.deviceId)) client_.deviceId = cloud::randomToken(32);  // a device without its cookie
    client_.userAgent = std::string(request[bhttp::field::user_agent]);
    boost::system::error_code ec;
    auto peer = beast::get_lowest_layer(ws_).socket().remote_endpoint(ec);
    if (!ec) client_.remoteAddress = peer.address().to_string();

    // The stream's own deadline is switched off because the WebSocket layer's timeouts, set next,
    // take over.
    beast::get_lowest_layer(ws_).expires_never();
    ws::stream_base::timeout timeout = ws::stream_base::timeout::suggested(beast::role_type::server);
    // A peer that vanishes without closing is noticed: pings at half the idle time, and the
    // connection ends when nothing at all came back.
    timeout.idle_timeout = limits_.idleTimeout;
    timeout.keep_alive_pings = true;
    ws_.set_option(timeout);
    ws_.read_message_max(limits_.maxMessageBytes);
    ws_.async_accept(request, [self = shared_from_this()](boost::system::error_code ec) {
      // A failed accept starts no read, so no handler holds the object any longer.
      if (!ec) self->read();
    });
  }

  // Queues one message; when the client has not taken what was queued before, the connection
  // is closed rather than letting its memory grow.
  void send(std::string message) {
    if (closed_) return;
    // queuedBytes_ includes the message being written. With the default limit of 8388608 and
    // 8388000 queued, 608 more bytes fit and 609 close the connection.
    if (queuedBytes_ + message.size() > limits_.maxQueuedBytes) {
      consoleLine("closed a live connection whose client stopped reading");
      close();
      return;
    }
    queuedBytes_ += message.size();
    queue_.push_back(std::move(message));
    // A size of 1 means the queue was empty and no write is running; otherwise onWrite() gets to
    // this message in turn.
    if (queue_.size() == 1) write();
  }

 private:
  void read() {
    buffer_.clear();
    ws_.async_read(buffer_, [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
      self->onRead(ec);
    });
  }

  void onRead(boost::system::error_code ec) {
    if (ec) {
      if (ec == ws::error::message_too_big) consoleLine("closed a connection that sent an oversized message");
      close();
      return;
    }
    // A binary message is dropped and reading goes on.
    if (!ws_.got_text()) {
      consoleLine("refused a binary message");
    } else {
      // Nothing a client sends may end the server: a failure ends this connection at most.
      try {
        receive(beast::buffers_to_string(buffer_.data()));
      } catch (const std::exception& e) {
        consoleLine(std::string("live connection failed: ") + e.what());
        close();
      }
    }
    if (!closed_) read();
  }

  void receive(const std::string& text) {
    // The id is set once a hello was accepted. When the registry no longer finds it, the message
    // is dropped.
    if (!sessionId_.empty()) {
      if (auto* session = sessions_.find(sessionId_)) session->receive(text);
      return;
    }
    // Bad JSON gives a discarded value here instead of an exception. A type field that is not a
    // string does make value() throw, which onRead() turns into a close.
    auto hello = json::parse(text, nullptr, false);
    if (hello.is_discarded() || !hello.is_object() || hello.value(wire::kType, "") != wire::kHello ||
        !hello.value("url", json("")).is_string()) {
      consoleLine("refused a live connection without a proper hello");
      close();
      return;
    }
    const auto resume = hello.value("session", json("")).is_string() ? hello.value("session", std::string()) : "";
    const auto url = hello.value("url", std::string("/"));
    const int width = runtime::windowWidthOf(hello.value("width", json()));
    // The callback given to the session holds only a weak pointer, so it cannot keep a finished
    // connection alive; messages after that are dropped.
    std::weak_ptr<LiveConnection> weak = weak_from_this();
    auto& session = sessions_.connect(resume, client_, url, width, [weak](std::string message) {
      if (auto self = weak.lock()) self->send(std::move(message));
    });
    // Set before sending, so that a close() within send() finds the session to disconnect.
    sessionId_ = session.id();
    send(json{{wire::kType, wire::kSession}, {"id", sessionId_}}.dump());
  }

  void write() {
    writing_ = true;
    ws_.text(true);
    ws_.async_write(boost::asio::buffer(queue_.front()),
                    [self = shared_from_this()](boost::system::error_code ec, std::size_t) { self->onWrite(ec); });
  }

  void onWrite(boost::system::error_code ec) {
    writing_ = false;
    // close() has already zeroed queuedBytes_, so the subtraction below would wrap the unsigned
    // count.
    if (closed_) {
      queue_.clear();
      return;
    }
    queuedBytes_ -= queue_.front().size();
    queue_.pop_front();
    if (ec) return close();
    if (!queue_.empty()) write();
  }

  // Ends the connection: the session waits for its client, the socket's pending I/O fails, and
  // the object goes with the last of it.
  void close() {
    if (closed_) return;
    // Set first, so that a send() or close() reached from disconnect() returns at once.
    closed_ = true;
    // The message being written stays until its write completes: the write still refers to it.
    queue_.erase(queue_.begin() + (writing_ ? 1 : 0), queue_.end());
    queuedBytes_ = 0;
    if (!sessionId_.empty()) sessions_.disconnect(std::exchange(sessionId_, std::string()));
    boost::system::error_code ignore;
    auto& socket = beast::get_lowest_layer(ws_).socket();
    socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignore);
    socket.close(ignore);
  }

  ws::stream<beast::tcp_stream> ws_;
  SessionRegistry& sessions_;
  LiveLimits limits_;
  std::shared_ptr<void> slot_;
  runtime::ClientInfo client_;
  beast::flat_buffer buffer_;
  // The front is the message being written and stays until onWrite(). A deque keeps references to
  // it valid while others are added behind it, which the pending write needs.
  std::deque<std::string> queue_;
  std::size_t queuedBytes_ = 0;
  bool writing_ = false;
  bool closed_ = false;
  std::string sessionId_;
};

}  // namespace

void serveLiveConnection(beast::tcp_stream stream, bhttp::request<bhttp::string_body> request,
                         SessionRegistry& sessions, const LiveLimits& limits, std::shared_ptr<void> slot) {
  // The temporary pointer ends with this statement; from then on the pending accept's handler
  // holds the object.
  std::make_shared<LiveConnection>(std::move(stream), sessions, limits, std::move(slot))->start(std::move(request));
}

}  // namespace vendrika::server
