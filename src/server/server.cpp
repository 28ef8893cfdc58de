// The network side of the server: HTTP/1.1 and WebSocket with Boost.Beast, on one event thread.
// This is the only translation unit that includes Beast.
#include "src/server/server.h"

#include "src/assets/assets.h"
#include "src/server/asio_clock.h"
#include "src/server/session_registry.h"
#include "service/store_service.h"
#include "ui/context/app_services.h"
#include "ui/shell/app_root.h"
#include "ui/cloud/cloud.h"
#include "ui/cloud/crypto.h"
#include "ui/cloud/store_service_client.h"

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <fstream>

namespace vendrika::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ws = beast::websocket;
using tcp = asio::ip::tcp;
using asio::awaitable;
using asio::use_awaitable;

namespace {

constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
    "media-src 'self' data: blob:; font-src 'self' data:; connect-src 'self'; frame-src 'self' blob: data:; "
    "worker-src 'self' blob:; object-src 'none'; base-uri 'self'; form-action 'self'; frame-ancestors 'self'";
constexpr const char* kDeviceCookie = "vendrika_device";

void consoleLine(const std::string& line) { std::fprintf(stderr, "vendrika-server: %s\n", line.c_str()); }

std::string cookieValue(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    auto semi = header.find(';');
    auto part = header.substr(0, semi);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    if (part.size() > name.size() && part.substr(0, name.size()) == name && part[name.size()] == '=')
      return std::string(part.substr(name.size() + 1));
    if (semi == std::string_view::npos) break;
    header.remove_prefix(semi + 1);
  }
  return {};
}

// A device id is 32 random bytes in base64url.
bool isDeviceId(const std::string& id) {
  return id.size() == 43 &&
         id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") == std::string::npos;
}

// Host names the server answers for: loopback names, IP literals and the public address. Other
// names are refused for the live connection, so a page of another site that rebinds its name to
// this machine cannot drive a session.
bool isOwnHost(std::string host, const std::string& publicHost) {
  auto colon = host.rfind(':');
  if (colon != std::string::npos && host.find(']') == std::string::npos) host = host.substr(0, colon);
  else if (host.size() > 1 && host.front() == '[') host = host.substr(1, host.find(']') - 1);
  if (host == "localhost" || (!publicHost.empty() && host == publicHost)) return true;
  boost::system::error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

std::string hostOf(const std::string& url) {
  auto start = url.find("://");
  if (start == std::string::npos) return {};
  start += 3;
  auto end = url.find_first_of(":/", start);
  return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

struct Server::Impl {
  ServerOptions options;
  asio::io_context io{1};
  AsioClock clock{io};
  tcp::acceptor acceptor{io};
  asio::signal_set signals{io};
  HttpRouter router;
  std::unique_ptr<cloud::Cloud> cloud;
  std::unique_ptr<cloud::StoreServiceClient> storeService;
  std::unique_ptr<service::StoreServiceContext> serviceContext;
  std::unique_ptr<AppServices> appServices;
  std::unique_ptr<SessionRegistry> sessions;
  unsigned short port = 0;
  std::string publicHost;
  runtime::Session::RootFactory rootFactory;

  explicit Impl(ServerOptions o) : options(std::move(o)) { publicHost = hostOf(options.publicUrl); }

  std::string origin() const {
    std::string host = options.listenAddress;
    if (host == "0.0.0.0" || host == "::") host = "127.0.0.1";
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return "http://" + host + ":" + std::to_string(port);
  }

  HttpRequest toRequest(const http::request<http::string_body>& req, const tcp::socket& socket) {
    HttpRequest r;
    r.method = std::string(req.method_string());
    std::string target(req.target());
    auto url = runtime::Url::parse(target);
    r.path = url.path;
    r.query = url.query;
    for (const auto& field : req) {
      std::string name(field.name_string());
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      r.headers[name] = std::string(field.value());
    }
    r.body = req.body();
    boost::system::error_code ec;
    auto peer = socket.remote_endpoint(ec);
    if (!ec) r.remoteAddress = peer.address().to_string();
    return r;
  }

  http::response<http::string_body> respond(const http::request<http::string_body>& req, const tcp::socket& socket) {
    HttpResponse out;
    const std::string target(req.target());
    const bool isGet = req.method() == http::verb::get || req.method() == http::verb::head;
    HttpRequest request = toRequest(req, socket);
    bool entryDocument = false;
    try {
      if (const HttpHandler* handler = router.find(request.method, request.path)) {
        out = (*handler)(request);
      } else if (auto transfer = sessions->serveTransfer(request)) {
        out = std::move(*transfer);
      } else if (isGet) {
        auto asset = assets::resolve(target);
        if (!asset) {
          consoleLine("refused a request with a malformed path");
          out = HttpResponse::text(400, "bad request path");
        } else {
          entryDocument = asset->path == "/index.html";
          out = HttpResponse{200, asset->contentType, std::move(asset->body), {}};
        }
      } else {
        out = HttpResponse::error(404, "not found");
      }
    } catch (const std::exception& e) {
      consoleLine(std::string("request failed: ") + e.what());
      out = HttpResponse::error(500, "internal error");
    }
    http::response<http::string_body> res{static_cast<http::status>(out.status), req.version()};
    res.set(http::field::server, "vendrika");
    res.set(http::field::content_type, out.contentType);
    res.set("Content-Security-Policy", kContentSecurityPolicy);
    res.set("X-Content-Type-Options", "nosniff");
    res.set("Referrer-Policy", "same-origin");
    res.set(http::field::cache_control, "no-cache");
    for (const auto& [name, value] : out.headers) res.set(name, value);
    // Each browser profile is one device: it gets a long random id on its first visit.
    if (entryDocument && !isDeviceId(cookieValue(request.header("cookie"), kDeviceCookie))) {
      res.set(http::field::set_cookie, std::string(kDeviceCookie) + "=" + cloud::randomToken(32) +
                                           "; Path=/; Max-Age=315360000; HttpOnly; SameSite=Strict");
    }
    res.keep_alive(req.keep_alive());
    if (req.method() == http::verb::head) {
      res.content_length(out.body.size());
    } else {
      res.body() = std::move(out.body);
      res.prepare_payload();
    }
    return res;
  }

  bool originAllowed(const http::request<http::string_body>& req) {
    const std::string host(req[http::field::host]);
    const std::string origin(req[http::field::origin]);
    if (host.empty() || !isOwnHost(host, publicHost)) return false;
    return origin == "http://" + host || origin == "https://" + host;
  }

  awaitable<void> liveSession(ws::stream<beast::tcp_stream> stream, const http::request<http::string_body>& req) {
    runtime::ClientInfo client;
    client.deviceId = cookieValue(std::string(req[http::field::cookie]), kDeviceCookie);
    if (!isDeviceId(client.deviceId)) client.deviceId = cloud::randomToken(32);  // a device without its cookie
    client.userAgent = std::string(req[http::field::user_agent]);
    boost::system::error_code ec;
    auto peer = beast::get_lowest_layer(stream).socket().remote_endpoint(ec);
    if (!ec) client.remoteAddress = peer.address().to_string();

    beast::get_lowest_layer(stream).expires_never();
    stream.set_option(ws::stream_base::timeout::suggested(beast::role_type::server));
    stream.read_message_max(options.maxMessageBytes);
    co_await stream.async_accept(req, use_awaitable);

    // Outgoing messages queue up while one write is in flight.
    struct Outbox {
      std::deque<std::string> messages;
      bool writing = false;
      bool closed = false;
    };
    auto outbox = std::make_shared<Outbox>();
    auto self = &stream;
    std::function<void()> pump;
    pump = [outbox, self, &pump] {
      if (outbox->writing || outbox->closed || outbox->messages.empty()) return;
      outbox->writing = true;
      self->text(true);
      self->async_write(asio::buffer(outbox->messages.front()),
                        [outbox, &pump](boost::system::error_code ec, std::size_t) {
                          if (outbox->closed) return;
                          outbox->writing = false;
                          outbox->messages.pop_front();
                          if (ec) {
                            outbox->closed = true;
                            return;
                          }
                          pump();
                        });
    };
    auto sender = [outbox, &pump](std::string message) {
      if (outbox->closed) return;
      outbox->messages.push_back(std::move(message));
      pump();
    };

    std::string sessionId;
    runtime::Session* live = nullptr;
    try {
      beast::flat_buffer buffer;
      for (;;) {
        buffer.clear();
        co_await stream.async_read(buffer, use_awaitable);
        if (!stream.got_text()) {
          consoleLine("refused a binary message");
          continue;
        }
        std::string text = beast::buffers_to_string(buffer.data());
        if (sessionId.empty()) {
          auto hello = nlohmann::json::parse(text, nullptr, false);
          if (hello.is_discarded() || !hello.is_object() || hello.value("t", "") != "hello" ||
              !hello.value("url", nlohmann::json("")).is_string()) {
            consoleLine("refused a live connection without a proper hello");
            break;
          }
          auto resume = hello.value("session", nlohmann::json("")).is_string() ? hello.value("session", std::string()) : "";
          auto url = hello.value("url", std::string("/"));
          int width = hello.value("width", nlohmann::json(0)).is_number() ? hello["width"].get<int>() : 0;
          live = &sessions->connect(resume, client, url, width, sender);
          sessionId = live->id();
          sender(nlohmann::json{{"t", "session"}, {"id", sessionId}}.dump());
          continue;
        }
        live->receive(text);
      }
    } catch (const boost::system::system_error& e) {
      if (e.code() == ws::error::message_too_big) consoleLine("closed a connection that sent an oversized message");
    } catch (const std::exception& e) {
      consoleLine(std::string("live connection failed: ") + e.what());
    }
    outbox->closed = true;
    if (!sessionId.empty()) sessions->disconnect(sessionId);
    // Let an in-flight write finish its callback (it sees `closed`) before `pump` goes away.
    boost::system::error_code ignore;
    beast::get_lowest_layer(stream).socket().shutdown(tcp::socket::shutdown_both, ignore);
    while (outbox->writing) {
      asio::steady_timer wait(io, std::chrono::milliseconds(5));
      co_await wait.async_wait(use_awaitable);
      if (!beast::get_lowest_layer(stream).socket().is_open()) break;
    }
  }

  awaitable<void> connection(tcp::socket socket) {
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    try {
      for (;;) {
        stream.expires_after(std::chrono::seconds(60));
        http::request_parser<http::string_body> parser;
        parser.body_limit(options.maxUploadBytes);
        co_await http::async_read(stream, buffer, parser, use_awaitable);
        auto req = parser.release();
        if (ws::is_upgrade(req)) {
          if (req.target() != "/live" || !originAllowed(req)) {
            consoleLine("refused a live connection from origin '" + std::string(req[http::field::origin]) + "'");
            http::response<http::string_body> res{http::status::forbidden, req.version()};
            res.set(http::field::content_type, "text/plain");
            res.body() = "forbidden origin";
            res.prepare_payload();
            res.keep_alive(false);
            co_await http::async_write(stream, res, use_awaitable);
            break;
          }
          co_await liveSession(ws::stream<beast::tcp_stream>(std::move(stream)), req);
          co_return;
        }
        auto res = respond(req, stream.socket());
        bool keepAlive = res.keep_alive();
        co_await http::async_write(stream, res, use_awaitable);
        if (!keepAlive) break;
      }
    } catch (const boost::system::system_error& e) {
      if (e.code() == http::error::body_limit) consoleLine("refused a request body over the size limit");
      else if (e.code() != http::error::end_of_stream && e.code() != asio::error::operation_aborted &&
               e.code() != beast::error::timeout && e.code() != asio::error::connection_reset &&
               e.code() != asio::error::eof)
        consoleLine("connection error: " + e.code().message());
    }
    boost::system::error_code ignore;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignore);
  }

  awaitable<void> accept() {
    for (;;) {
      boost::system::error_code ec;
      auto socket = co_await acceptor.async_accept(asio::redirect_error(use_awaitable, ec));
      if (ec) {
        if (ec == asio::error::operation_aborted) co_return;
        continue;
      }
      asio::co_spawn(io, connection(std::move(socket)), asio::detached);
    }
  }
};

Server::Server(ServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Server::~Server() = default;

unsigned short Server::start() {
  auto& o = impl_->options;
  std::error_code fsError;
  std::filesystem::create_directories(o.dataDir, fsError);
  const auto probe = o.dataDir / ".write-test";
  {
    std::ofstream test(probe);
    if (fsError || !test) throw std::runtime_error("the data folder " + o.dataDir.string() + " cannot be written");
  }
  std::filesystem::remove(probe, fsError);

  boost::system::error_code ec;
  auto address = asio::ip::make_address(o.listenAddress, ec);
  if (ec) throw std::runtime_error("'" + o.listenAddress + "' is not an IP address to listen on");
  auto& acceptor = impl_->acceptor;
  // With nextFreePort, the ports after a taken one are tried in turn, a hundred at most.
  const unsigned lastPort = o.nextFreePort && o.port != 0 ? std::min(65535u, o.port + 100u) : o.port;
  for (unsigned port = o.port;; ++port) {
    tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    ec = {};
    acceptor.open(endpoint.protocol(), ec);
    // Programs started by this process (the desktop window's web processes) must not inherit
    // the listening socket, or the port stays taken after Vendrika ends.
    if (!ec) ::fcntl(acceptor.native_handle(), F_SETFD, FD_CLOEXEC);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (!ec) break;
    boost::system::error_code ignore;
    acceptor.close(ignore);
    if (ec == asio::error::address_in_use && port < lastPort) continue;
    if (ec == asio::error::address_in_use && port != o.port)
      throw std::runtime_error("ports " + std::to_string(o.port) + " to " + std::to_string(port) + " on " +
                               o.listenAddress + " are all in use");
    if (ec == asio::error::address_in_use)
      throw std::runtime_error("port " + std::to_string(port) + " on " + o.listenAddress +
                               " is already in use; is Vendrika already running? Choose another with --listen");
    throw std::runtime_error("cannot listen on " + o.listenAddress + ":" + std::to_string(port) + ": " + ec.message());
  }
  impl_->port = acceptor.local_endpoint().port();
  const std::string publicUrl = o.publicUrl.empty() ? impl_->origin() : o.publicUrl;
  impl_->cloud = cloud::openCloud(
      cloud::CloudOptions{o.dataDir, o.databaseUrl, publicUrl, o.smtpUrl, o.smtpUser, o.smtpPassword, o.mailFrom,
                          o.workers},
      impl_->io);
  cloud::mountCloudRoutes(*impl_->cloud, impl_->router);
  impl_->serviceContext = std::make_unique<service::StoreServiceContext>(service::StoreServiceContext{
      *impl_->cloud->store, *impl_->cloud->idTokens, *impl_->cloud->mailer, publicUrl, o.mpesaToken});
  impl_->serviceContext->retentionDays = o.retentionDays;
  service::mountStoreService(impl_->router, *impl_->serviceContext);
  impl_->storeService = std::make_unique<cloud::StoreServiceClient>(
      impl_->io, o.storeServiceUrl.empty() ? impl_->origin() : o.storeServiceUrl);
  AppConfig config;
  config.googleClientId = o.googleClientId;
  impl_->appServices = std::make_unique<AppServices>(AppServices{*impl_->cloud, *impl_->storeService, impl_->io, config});
  impl_->sessions = std::make_unique<SessionRegistry>(impl_->clock, impl_->origin());
  if (!impl_->rootFactory) {
    impl_->rootFactory = [services = impl_->appServices.get()](runtime::Session& session) {
      return shell::makeAppRoot(session, *services);
    };
  }
  impl_->sessions->setRootFactory(impl_->rootFactory);
  asio::co_spawn(impl_->io, impl_->accept(), asio::detached);
  return impl_->port;
}

void Server::run() {
  impl_->signals.add(SIGINT);
  impl_->signals.add(SIGTERM);
  impl_->signals.async_wait([this](const boost::system::error_code& ec, int) {
    if (!ec) stop();
  });
  impl_->io.run();
}

void Server::stop() {
  asio::post(impl_->io, [impl = impl_.get()] {
    boost::system::error_code ignore;
    impl->acceptor.close(ignore);
    impl->signals.cancel(ignore);
    impl->io.stop();
  });
}

unsigned short Server::port() const { return impl_->port; }
std::string Server::origin() const { return impl_->origin(); }
HttpRouter& Server::routes() { return impl_->router; }
void Server::setRootFactory(runtime::Session::RootFactory factory) {
  impl_->rootFactory = factory;
  if (impl_->sessions) impl_->sessions->setRootFactory(std::move(factory));
}
cloud::Cloud& Server::cloud() { return *impl_->cloud; }
cloud::StoreServiceClient& Server::storeService() { return *impl_->storeService; }
const ServerOptions& Server::options() const { return impl_->options; }
boost::asio::io_context& Server::io() { return impl_->io; }

}  // namespace vendrika::server
