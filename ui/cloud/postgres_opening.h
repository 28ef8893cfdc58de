#pragma once
// Opens a connection to PostgreSQL without holding up the event loop: each step of the handshake
// waits for the socket on the loop, so a database that is away or slow to answer delays nothing
// else that runs there.
#include "ui/cloud/postgres_connection.h"
#include "ui/runtime/cancel_handle.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace boost::asio {
class io_context;
}

namespace vendrika::cloud {

// The connection once it is open; null when it could not be opened within the time allowed, with
// the driver's account of why (for the console).
using PostgresOpened = std::function<void(std::unique_ptr<PostgresConnection>, const std::string& failure)>;

// Starts opening the connection `url` names; `opened` is called on the event loop, never from
// inside this call. Cancelling the handle abandons the attempt, and `opened` is not called.
runtime::CancelHandle openPostgresWithoutWaiting(const std::string& url, boost::asio::io_context& io,
                                                 std::chrono::milliseconds timeout, PostgresOpened opened);

}  // namespace vendrika::cloud
