#pragma once
// The embedded server, running its event loop on a thread of its own for as long as the
// window lives; the window's main loop stays free for GTK.
#include "src/server/server.h"

#include <string>
#include <thread>

namespace vendrika::host {

class ServerThread {
 public:
  // Binds and starts the server; throws std::runtime_error with a message fit for the user.
  explicit ServerThread(server::ServerOptions options);
  // Stops the event loop and joins the thread.
  ~ServerThread();
  ServerThread(const ServerThread&) = delete;
  ServerThread& operator=(const ServerThread&) = delete;

  std::string origin() const;
  unsigned short port() const;

 private:
  server::Server server_;
  std::thread thread_;
};

}  // namespace vendrika::host
