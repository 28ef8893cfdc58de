#pragma once
// One live connection: a WebSocket that carries one page session's messages. The connection
// object owns its socket and its queue of outgoing messages, with at most one read and one write
// in flight; it lives as long as I/O is pending on it, so a peer that vanishes, however it goes,
// releases the socket, the object and the session's attachment.
#include "src/server/session_registry.h"

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <chrono>
#include <cstddef>
#include <memory>

namespace vendrika::server {

struct LiveLimits {
  std::size_t maxMessageBytes = 1 << 20;   // one incoming message
  std::size_t maxQueuedBytes = 8 << 20;    // outgoing, not yet written: a client that stops
                                           // reading is closed (it gets the whole page when it
                                           // comes back)
  std::chrono::seconds idleTimeout{40};    // no data, not even an answer to a ping
};

// Accepts the upgrade `request` on `stream` and serves the page session it asks for. `slot` is
// held for as long as the connection lives (the peer's share of the connection limit).
void serveLiveConnection(boost::beast::tcp_stream stream, boost::beast::http::request<boost::beast::http::string_body> request,
                         SessionRegistry& sessions, const LiveLimits& limits, std::shared_ptr<void> slot);

}  // namespace vendrika::server
