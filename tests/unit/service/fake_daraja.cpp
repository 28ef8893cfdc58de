#include "tests/unit/service/fake_daraja.h"

#include "ui/common/base64.h"

#include <boost/asio/connect.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <cctype>

namespace vendrika::service::testing {

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

const std::string FakeDaraja::kQrCode = util::encodeBase64("\x89PNG\r\n\x1a\n a payment code");

namespace {

std::string pathOf(const std::string& target) { return target.substr(0, target.find('?')); }

}  // namespace

FakeDaraja::FakeDaraja() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
  script(kTokenPath, [](const FakeRequest&) {
    return FakeAnswer{200, Json{{"access_token", kToken}, {"expires_in", "3599"}}.dump()};
  });
  script(kRegisterPath, [](const FakeRequest&) {
    return FakeAnswer{200, Json{{"OriginatorCoversationID", "7619-37765134-1"}, {"ResponseCode", "0"},
                                {"ResponseDescription", "success"}}
                               .dump()};
  });
  script(kQrPath, [](const FakeRequest&) {
    return FakeAnswer{200, Json{{"ResponseCode", "00"}, {"RequestID", "16738-27456357-1"},
                                {"ResponseDescription", "QR Code Successfully Generated."}, {"QRCode", kQrCode}}
                               .dump()};
  });
  thread_ = std::thread([this] { serve(); });
}

FakeDaraja::~FakeDaraja() {
  stopping_ = true;
  // A connection of its own wakes the accept the thread waits in.
  boost::system::error_code ignored;
  asio::io_context io;
  tcp::socket wake(io);
  wake.connect(acceptor_.local_endpoint(), ignored);
  thread_.join();
}

std::string FakeDaraja::url() const { return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()); }

DarajaSettings FakeDaraja::settings() const {
  DarajaSettings settings;
  settings.url = url();
  settings.consumerKey = "key";
  settings.consumerSecret = "secret";
  return settings;
}

void FakeDaraja::script(const std::string& path, Script script) {
  std::lock_guard lock(mutex_);
  scripts_[path] = std::move(script);
}

std::vector<FakeRequest> FakeDaraja::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<FakeRequest> FakeDaraja::requestsTo(const std::string& path) {
  std::vector<FakeRequest> found;
  for (const FakeRequest& request : requests())
    if (pathOf(request.target) == path) found.push_back(request);
  return found;
}

void FakeDaraja::serve() {
  while (!stopping_) {
    boost::system::error_code ec;
    tcp::socket socket(io_);
    acceptor_.accept(socket, ec);
    if (ec || stopping_) continue;
    answer(socket);
  }
}

void FakeDaraja::answer(tcp::socket& socket) {
  boost::beast::flat_buffer buffer;
  bhttp::request<bhttp::string_body> in;
  boost::system::error_code ec;
  bhttp::read(socket, buffer, in, ec);
  if (ec) return;
  FakeRequest request{std::string(in.method_string()), std::string(in.target()), {}, in.body()};
  for (const auto& header : in) {
    std::string name(header.name_string());
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    request.headers[name] = std::string(header.value());
  }
  Script script;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    if (auto it = scripts_.find(pathOf(request.target)); it != scripts_.end()) script = it->second;
  }
  const FakeAnswer reply = script ? script(request) : FakeAnswer{404, R"({"errorMessage":"not found"})"};
  bhttp::response<bhttp::string_body> out{static_cast<bhttp::status>(reply.status), 11, reply.body};
  out.set(bhttp::field::content_type, "application/json");
  out.keep_alive(false);
  out.prepare_payload();
  bhttp::write(socket, out, ec);
  socket.shutdown(tcp::socket::shutdown_both, ec);
}

std::string refusingUrl() {
  asio::io_context io;
  tcp::acceptor probe(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  const auto port = probe.local_endpoint().port();
  probe.close();
  return "http://127.0.0.1:" + std::to_string(port);
}

}  // namespace vendrika::service::testing
