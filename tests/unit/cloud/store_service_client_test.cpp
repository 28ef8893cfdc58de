/*
 * Runs a store service client against a small HTTP server on the same event loop and checks what
 * is sent and how answers, refusals and failures come back. FakeService keeps the latest request
 * and replies with whatever status and answer the test has set. The fixture's call() posts a fixed
 * body, runs the loop until the callback stops it and returns the answer, so each test reads like
 * a plain function call.
 */
#include "ui/cloud/store_service_client.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>

#include <optional>

namespace vendrika::cloud {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;

// A store service on the test's own event loop, as the real one runs on the server's: a client
// that blocked the loop while waiting would never get its answer.
class FakeService {
 public:
  // Starts waiting for the first connection, but nothing is served until a test runs the loop.
  explicit FakeService(asio::io_context& io) : acceptor_(io, {asio::ip::make_address("127.0.0.1"), 0}) { accept(); }

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()); }

  // Status and answer are read when a request has arrived, so a test can change them between two
  // calls.
  http::status status = http::status::ok;
  std::string answer = R"({"done":true})";
  // Empty until a request has been read completely, which is how a test can tell that nothing was
  // sent.
  std::optional<http::request<http::string_body>> received;

 private:
  // Everything one connection needs while its asynchronous steps run. The handlers share
  // ownership, so it lives until the write has finished, and the socket closes with it.
  struct Exchange {
    explicit Exchange(tcp::socket s) : socket(std::move(s)) {}
    tcp::socket socket;
    boost::beast::flat_buffer buffer;
    http::request<http::string_body> request;
    http::response<http::string_body> response;
  };

  void accept() {
    acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
      // Ends the chain of accepts as well, since the next one is started below.
      if (ec) return;
      auto exchange = std::make_shared<Exchange>(std::move(socket));
      http::async_read(exchange->socket, exchange->buffer, exchange->request, [this, exchange](boost::system::error_code ec, std::size_t) {
        if (ec) return;
        received = exchange->request;
        // 11 stands for HTTP/1.1.
        exchange->response = {status, 11, answer};
        exchange->response.set(http::field::content_type, "application/json");
        // Sets Content-Length from the body, so it has to come after the body is in place.
        exchange->response.prepare_payload();
        http::async_write(exchange->socket, exchange->response, [exchange](boost::system::error_code, std::size_t) {});
      });
      // Waits for the next connection straight away, so one service can answer several calls.
      accept();
    });
  }

  tcp::acceptor acceptor_;
};

class StoreServiceClientTest : public ::testing::Test {
 protected:
  // Calls the service and runs the loop until the answer arrives.
  ServiceAnswer call(StoreServiceClient& client, const std::string& path, const std::string& token = "tok.en.sig") {
    std::optional<ServiceAnswer> answer;
    client.post(path, Json{{"store", {{"storeName", "Duka"}}}}, token, [&](const ServiceAnswer& a) {
      answer = a;
      // The pending accept keeps the loop busy, so without the stop each call would last the full
      // time limit.
      io.stop();
    });
    // Clears the stop left by an earlier call; otherwise the loop would return at once, without an
    // answer.
    io.restart();
    io.run_for(std::chrono::seconds(20));
    EXPECT_TRUE(answer) << "no answer";
    // After a timeout an empty answer is returned, so the test fails in its checks instead of
    // crashing.
    return answer.value_or(ServiceAnswer{});
  }

  // Declared before the service, whose acceptor is built on it and must be destroyed first.
  asio::io_context io;
  FakeService service{io};
};

TEST_F(StoreServiceClientTest, PostsJsonWithTheBearerTokenAndDeliversTheAnswerOnTheLoop) {
  // The origin ends in a slash and the path begins with one; the target checked below must have a
  // single slash.
  StoreServiceClient client(io, service.origin() + "/");
  ServiceAnswer answer = call(client, "/v1/add-store");
  EXPECT_TRUE(answer.ok());
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, Json({{"done", true}}));

  ASSERT_TRUE(service.received);
  EXPECT_EQ(service.received->method(), http::verb::post);
  EXPECT_EQ(service.received->target(), "/v1/add-store");
  EXPECT_EQ(service.received->at(http::field::authorization), "Bearer tok.en.sig");
  EXPECT_EQ(service.received->at(http::field::content_type), "application/json");
  EXPECT_EQ(Json::parse(service.received->body()), Json({{"store", {{"storeName", "Duka"}}}}));
}

TEST_F(StoreServiceClientTest, RefusalsCarryTheServiceMessageOrTheStatus) {
  StoreServiceClient client(io, service.origin());
  service.status = http::status::forbidden;
  service.answer = R"({"error":"Only the owner may do this."})";
  ServiceAnswer refused = call(client, "/v1/change_owner");
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.error, "Only the owner may do this.");

  service.status = http::status::internal_server_error;
  // Not JSON, so the message is made from the status and the body stays null.
  service.answer = "oops";
  ServiceAnswer failed = call(client, "/v1/data_cleaning");
  EXPECT_EQ(failed.error, "The store service answered with status 500.");
  EXPECT_TRUE(failed.body.is_null());
}

TEST_F(StoreServiceClientTest, UnreachableServiceIsAnError) {
  tcp::acceptor closed(io, {asio::ip::make_address("127.0.0.1"), 0});
  std::string origin = "http://127.0.0.1:" + std::to_string(closed.local_endpoint().port());
  closed.close();
  StoreServiceClient client(io, origin);
  ServiceAnswer answer = call(client, "/v1/add-store");
  EXPECT_FALSE(answer.ok());
  // 0 means that no HTTP answer came at all.
  EXPECT_EQ(answer.status, 0);
  EXPECT_FALSE(answer.error.empty());
}

TEST_F(StoreServiceClientTest, TokenThatWouldAddAHeaderIsNotSent) {
  StoreServiceClient client(io, service.origin());
  // The line break would end the Authorization header and begin another. The caller still gets an
  // answer, a failed one, and the service sees no request.
  ServiceAnswer answer = call(client, "/v1/add-store", "x\r\nX-Admin: yes");
  EXPECT_FALSE(answer.ok());
  EXPECT_FALSE(service.received);
}

}  // namespace
}  // namespace vendrika::cloud
