// A running server on a free loopback port under clients that start request bodies and never
// finish them: they cannot keep the M-Pesa confirmation, the account pages or anyone else from
// their answers, and no console line shows the tokens the addresses carry.
#include "src/server/server.h"
#include "tests/ui/outbox.h"
#include "ui/cloud/cloud.h"
#include "ui/cloud/crypto.h"

#include <arpa/inet.h>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <regex>
#include <thread>

namespace vendrika::server {
namespace {

constexpr std::size_t MiB = 1 << 20;
constexpr const char* kMpesaToken = "c2b-path-secret-4711";
constexpr const char* kMember = "wanjiru@duka.co.ke";

// One connection to the server from a loopback address of its own choosing (all of 127.0.0.0/8
// reaches it), as from that many machines.
class Peer {
 public:
  Peer(const char* from, unsigned short port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    // A guard against a server that never answers, not a measure of how fast it does.
    timeval guard{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    connected_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                 ::connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
  }
  ~Peer() { ::close(fd_); }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  bool connected() const { return connected_; }
  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
  }
  // The answer up to the end of its status line, or until the server closes.
  int status() {
    while (read_.find("\r\n") == std::string::npos && readMore()) {
    }
    return read_.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(read_.c_str() + 9) : 0;
  }
  // The whole answer: the requests below ask the server to close once it is sent.
  std::string answer() {
    while (readMore()) {
    }
    return read_;
  }

 private:
  bool readMore() {
    char chunk[4096];
    const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    read_.append(chunk, static_cast<std::size_t>(got));
    return true;
  }
  int fd_;
  bool connected_ = false;
  std::string read_;
};

std::string post(const std::string& target, std::size_t contentLength, const std::string& contentType = "application/json") {
  return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: " + contentType +
         "\r\nContent-Length: " + std::to_string(contentLength) + "\r\n\r\n";
}

// The whole answer to a request sent from `from`.
std::string exchange(const char* from, unsigned short port, const std::string& request) {
  Peer peer(from, port);
  peer.send(request);
  return peer.answer();
}

class ServerUnderSlowBodies : public ::testing::Test {
 protected:
  ServerUnderSlowBodies() : server(options(dataDir)) {
    port = server.start();
    // A member who asked for a password reset, before the event loop serves anyone.
    bool made = false;
    server.cloud().accounts->create(kMember, "first-password", "127.0.0.9",
                                    [&](runtime::WorkResult<cloud::SignedIn> signedIn) {
                                      signedIn.value();
                                      made = true;
                                    });
    while (!made) server.io().run_one();
    server.cloud().accounts->sendPasswordReset(kMember, "127.0.0.9");
    // The reset mail goes out after the answer, from the event loop.
    for (int turn = 0; turn < 100 && resetToken().empty(); ++turn) server.io().run_one_for(std::chrono::milliseconds(50));
    loop = std::thread([this] { server.run(); });
  }
  ~ServerUnderSlowBodies() override {
    server.stop();
    loop.join();
    std::error_code ignored;
    std::filesystem::remove_all(dataDir, ignored);
  }

  static ServerOptions options(const std::filesystem::path& dir) {
    ServerOptions o;
    o.port = 0;
    o.dataDir = dir;
    o.mpesaToken = kMpesaToken;
    return o;
  }

  std::string resetToken() {
    static const std::regex link("/auth/reset\\?token=([A-Za-z0-9_-]+)");
    std::smatch found;
    for (const std::string& mail : testing::mailsTo(dataDir, kMember))
      if (std::regex_search(mail, found, link)) return found[1];
    return "";
  }

  std::filesystem::path dataDir = std::filesystem::temp_directory_path() / ("vendrika-slow-bodies-" + cloud::randomToken(9));
  Server server;
  unsigned short port = 0;
  std::thread loop;
};

TEST_F(ServerUnderSlowBodies, LeaveTheMpesaConfirmationAndTheAccountPagesTheirAnswers) {
  std::vector<std::unique_ptr<Peer>> attack;
  const auto slowBody = [&](const char* from, const std::string& target, std::size_t bytes) {
    attack.push_back(std::make_unique<Peer>(from, port));
    ASSERT_TRUE(attack.back()->connected());
    attack.back()->send(post(target, bytes) + "{\"a\":");
  };
  // Made-up upload addresses, and M-Pesa addresses with a guessed token, are refused from the
  // header: their bodies are never waited for.
  for (int i = 0; i < 6; ++i) {
    slowBody("127.0.0.1", "/upload/made-up-" + std::to_string(i), 10 * MiB);
    EXPECT_EQ(attack.back()->status(), 404);
    slowBody("127.0.0.3", "/c2b/confirm/guess-" + std::to_string(i), 1000);
    EXPECT_EQ(attack.back()->status(), 404);
  }
  // Bodies for real routes, from four addresses, beyond what the server lets them hold; two of
  // them hold what they can of the room kept for the account pages too.
  for (const char* from : {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"})
    for (int i = 0; i < 20; ++i) slowBody(from, "/v1/add-store", MiB);
  for (const char* from : {"127.0.0.3", "127.0.0.4"})
    for (int i = 0; i < 40; ++i) slowBody(from, "/auth/reset", 64 << 10);

  // The other clients go on being answered.
  EXPECT_EQ(exchange("127.0.0.5", port, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n").substr(0, 12),
            "HTTP/1.1 200");

  // M-Pesa confirms a payment, even from an address that sends every kind of slow body itself.
  const std::string payment = Json{{"TransactionType", "Buy Goods"}, {"TransID", "SAB12CD34E"},
                                   {"TransTime", "20250101120000"},  {"TransAmount", "350.00"},
                                   {"BusinessShortCode", "600638"},  {"MSISDN", "254700000001"}}
                                  .dump();
  const std::string confirmed =
      exchange("127.0.0.3", port, post(std::string("/c2b/confirm/") + kMpesaToken, payment.size()) + payment);
  EXPECT_EQ(confirmed.substr(0, 12), "HTTP/1.1 200") << confirmed;
  EXPECT_NE(confirmed.find(R"({"ResultCode":0,"ResultDesc":"Accepted"})"), std::string::npos) << confirmed;

  // The member sets a new password through the reset page, from an address that sends slow
  // bodies for the other routes.
  const std::string token = resetToken();
  ASSERT_FALSE(token.empty());
  const std::string form = "token=" + token + "&password=second-password&confirm=second-password";
  const std::string reset =
      exchange("127.0.0.1", port, post("/auth/reset", form.size(), "application/x-www-form-urlencoded") + form);
  EXPECT_EQ(reset.substr(0, 12), "HTTP/1.1 200") << reset;
  EXPECT_NE(reset.find("Your password has been changed."), std::string::npos) << reset;
}

TEST_F(ServerUnderSlowBodies, ConsoleLinesNameRoutesWithoutTheirTokens) {
  const std::string upload = cloud::randomToken(), key = cloud::randomToken();
  struct Case {
    std::string target;
    std::size_t bytes;
    std::string secret;
    std::string named;  // how the console line names the address instead
  };
  const std::vector<Case> cases = {
      {std::string("/c2b/confirm/") + kMpesaToken, MiB, kMpesaToken, "/c2b/confirm/...\n"},
      {"/auth/reset?token=" + resetToken(), MiB, resetToken(), "/auth/reset\n"},
      {"/upload/" + upload, 64 * MiB, upload, "/upload/...\n"},
      {"/somewhere/else?key=" + key, 2 * MiB, key, "an address no route serves\n"},
  };
  ::testing::internal::CaptureStderr();
  for (const Case& c : cases) {
    Peer peer("127.0.0.1", port);
    peer.send(post(c.target, c.bytes));
    EXPECT_EQ(peer.status(), 413) << c.target;
  }
  const std::string console = ::testing::internal::GetCapturedStderr();
  for (const Case& c : cases) {
    ASSERT_FALSE(c.secret.empty());
    EXPECT_NE(console.find("bytes for " + c.named), std::string::npos) << console;
    EXPECT_EQ(console.find(c.secret), std::string::npos) << console;
  }
}

}  // namespace
}  // namespace vendrika::server
