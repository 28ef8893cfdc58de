/*
 * Starts the server on the caller's thread, so a start failure throws from the constructor before
 * any thread exists, then runs it on a second thread until destruction.
 */
#include "src/host/server_thread.h"

#include <cstdio>
#include <exception>
#include <utility>

namespace vendrika::host {

ServerThread::ServerThread(server::ServerOptions options) : server_(std::move(options)) {
  server_.start();
  thread_ = std::thread([this] {
    try {
      // An exception leaving a thread function would end the process, so it is logged here.
      server_.run();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "vendrika: the server stopped: %s\n", e.what());
    }
  });
}

ServerThread::~ServerThread() {
  // Stopping comes first: join waits for run() to return.
  server_.stop();
  thread_.join();
}

std::string ServerThread::origin() const { return server_.origin(); }
unsigned short ServerThread::port() const { return server_.port(); }

}  // namespace vendrika::host
