#pragma once
// The real store service behind HTTP on a page test's own event loop and cloud, so that the
// page's store-service client reaches it as it reaches a deployed one. Its port is bound before
// the page fixture exists, because the fixture's client takes the address when it is made:
//
//   testing::ReservedPort port;
//   testing::AppFixture app{port.origin()};
//   testing::StoreServiceHost service{app, port};
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <exception>
#include <map>
#include <memory>
#include <string>

#include "service/store_service.h"
#include "src/http/http_types.h"
#include "tests/ui/app_fixture.h"
#include "ui/runtime/router.h"

namespace vendrika::testing {

class ReservedPort {
 public:
  ReservedPort()
      : acceptor_(binder_, {boost::asio::ip::make_address("127.0.0.1"), 0}),
        origin_("http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port())) {}

  const std::string& origin() const { return origin_; }
  // The bound, listening socket, now served on `io`.
  boost::asio::ip::tcp::acceptor moveTo(boost::asio::io_context& io) {
    return boost::asio::ip::tcp::acceptor(io, boost::asio::ip::tcp::v4(), acceptor_.release());
  }

 private:
  boost::asio::io_context binder_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::string origin_;
};

class StoreServiceHost {
 public:
  // The service's clock is the page's, so that the ID tokens the page signs are current.
  StoreServiceHost(AppFixture& app, ReservedPort& port)
      : context_{*app.cloud().store, *app.cloud().idTokens, *app.cloud().mailer, port.origin(), ""},
        acceptor_(port.moveTo(app.io)) {
    context_.clock = [&app] { return app.session.clock().now(); };
    context_.workers = app.cloud().workers.get();
    service::mountStoreService(routes_, context_);
    accept();
  }

  int requests() const { return requests_; }
  // Answers requests to `path` with `handler` instead of the real service, for answers the real
  // service would not give.
  void script(const std::string& path, http::HttpHandler handler) { scripted_[path] = std::move(handler); }

 private:
  struct Exchange {
    explicit Exchange(boost::asio::ip::tcp::socket s) : socket(std::move(s)) {}
    boost::asio::ip::tcp::socket socket;
    boost::beast::flat_buffer buffer;
    boost::beast::http::request<boost::beast::http::string_body> request;
    boost::beast::http::response<boost::beast::http::string_body> response;
  };

  void accept() {
    acceptor_.async_accept([this](boost::system::error_code ec, boost::asio::ip::tcp::socket socket) {
      if (ec) return;
      auto exchange = std::make_shared<Exchange>(std::move(socket));
      boost::beast::http::async_read(exchange->socket, exchange->buffer, exchange->request,
                                     [this, exchange](boost::system::error_code ec, std::size_t) {
                                       if (ec) return;
                                       answer(exchange);
                                     });
      accept();
    });
  }

  // Answers at once or, for a route that answers later, once it has.
  void answer(const std::shared_ptr<Exchange>& exchange) {
    ++requests_;
    http::HttpRequest request;
    request.method = std::string(exchange->request.method_string());
    request.path = runtime::Url::parse(std::string(exchange->request.target())).path;
    for (const auto& header : exchange->request) {
      std::string name(header.name_string());
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      request.headers[name] = std::string(header.value());
    }
    request.body = exchange->request.body();
    request.remoteAddress = "127.0.0.1";

    auto respond = [exchange](http::HttpResponse out) {
      exchange->response = {static_cast<boost::beast::http::status>(out.status), 11, out.body};
      exchange->response.set(boost::beast::http::field::content_type, out.contentType);
      exchange->response.keep_alive(false);
      exchange->response.prepare_payload();
      boost::beast::http::async_write(exchange->socket, exchange->response,
                                      [exchange](boost::system::error_code, std::size_t) {});
    };
    if (auto scripted = scripted_.find(request.path); scripted != scripted_.end())
      respond(scripted->second(request));
    else if (!routes_.dispatch(request, respond))
      respond(http::HttpResponse::error(404, "no such endpoint"));
  }

  service::StoreServiceContext context_;
  http::HttpRouter routes_;
  std::map<std::string, http::HttpHandler> scripted_;
  boost::asio::ip::tcp::acceptor acceptor_;
  int requests_ = 0;
};

}  // namespace vendrika::testing
