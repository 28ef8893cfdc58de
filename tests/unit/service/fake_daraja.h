#pragma once
// A stand-in for M-Pesa's Daraja API on a loopback port: a blocking HTTP server on its own
// thread, one request per connection, answering each path as the test scripts it (by default
// as Daraja answers a successful call) and keeping every request it saw.
#include "service/daraja_client.h"
#include "ui/common/record.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vendrika::service::testing {

struct FakeRequest {
  std::string method;
  std::string target;  // path and query
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

struct FakeAnswer {
  int status = 200;
  std::string body;
};

class FakeDaraja {
 public:
  using Script = std::function<FakeAnswer(const FakeRequest&)>;

  FakeDaraja();
  ~FakeDaraja();

  std::string url() const;
  // The M-Pesa settings of a deployment that calls this stand-in.
  DarajaSettings settings() const;
  // Answers requests whose path (without the query) is `path` with `script`.
  void script(const std::string& path, Script script);
  std::vector<FakeRequest> requests();
  // The requests to `path` (without the query).
  std::vector<FakeRequest> requestsTo(const std::string& path);

  static constexpr const char* kToken = "fake-access-token";
  static constexpr const char* kTokenPath = "/oauth/v1/generate";
  static constexpr const char* kRegisterPath = "/mpesa/c2b/v1/registerurl";
  static constexpr const char* kQrPath = "/mpesa/qrcode/v1/generate";
  static const std::string kQrCode;  // the base64 image the default QR answer carries

 private:
  void serve();
  void answer(boost::asio::ip::tcp::socket& socket);

  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::mutex mutex_;
  std::map<std::string, Script> scripts_;
  std::vector<FakeRequest> requests_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// A loopback address where nothing listens: calls to it are refused.
std::string refusingUrl();

}  // namespace vendrika::service::testing
