#pragma once
// Calls to the store service: an HTTP POST of a JSON body to the base address + path, with
// "Authorization: Bearer <ID token>". By default the service is this server itself, which runs
// on the one event thread; so requests run on worker threads and each answer is posted back to
// the event loop. Nothing is retried.
#include "ui/common/record.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <functional>
#include <string>

namespace vendrika::cloud {

struct ServiceAnswer {
  long status = 0;    // HTTP status; 0 when no answer came
  Json body;          // the answer's JSON; null when it had none
  std::string error;  // empty for a 2xx answer; otherwise the failure, fit to show

  bool ok() const { return error.empty(); }
};

class StoreServiceClient {
 public:
  using Callback = std::function<void(const ServiceAnswer&)>;

  // `baseUrl` such as "http://127.0.0.1:8080" (the server's own origin) or "https://svc.example.ke".
  StoreServiceClient(boost::asio::io_context& io, std::string baseUrl);
  // Ends calls in flight at once; their callbacks do not run.
  ~StoreServiceClient();
  StoreServiceClient(const StoreServiceClient&) = delete;
  StoreServiceClient& operator=(const StoreServiceClient&) = delete;

  // Posts `body` to base address + `path` ("/v1/add-store"); `done` runs on the event thread.
  void post(const std::string& path, const Json& body, const std::string& idToken, Callback done);

  const std::string& baseUrl() const { return baseUrl_; }

 private:
  boost::asio::io_context& io_;
  std::string baseUrl_;
  std::atomic<bool> stopping_{false};
  // Two, so that one slow call (data cleaning) does not hold up another (a new store).
  boost::asio::thread_pool workers_{2};
};

}  // namespace vendrika::cloud
