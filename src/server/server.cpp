// The server's accept loop and HTTP connections (Boost.Beast), on one event thread; the live
// connections are in live_connection.cpp, the HTTP policy in http_policy.cpp.
#include "src/server/server.h"

#include "src/assets/assets.h"
#include "src/server/asio_clock.h"
#include "src/server/body_allowance.h"
#include "src/server/host_check.h"
#include "src/server/http_policy.h"
#include "src/server/live_connection.h"
#include "src/server/on_release.h"
#include "src/server/session_registry.h"
#include "service/mpesa_confirmation.h"
#include "service/store_service.h"
#include "ui/context/app_services.h"
#include "ui/shell/app_root.h"
#include "ui/cloud/accounts_reset_page.h"
#include "ui/cloud/accounts_verify_page.h"
#include "ui/cloud/cloud.h"
#include "ui/cloud/crypto.h"
#include "ui/cloud/store_service_client.h"
#include "ui/runtime/console.h"

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <map>
#include <fstream>
#include <optional>

namespace vendrika::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace ws = beast::websocket;
using tcp = asio::ip::tcp;
using asio::awaitable;
using asio::use_awaitable;

namespace {

void consoleLine(std::string_view text) { runtime::consoleLine("vendrika-server", text); }

constexpr auto kFirstRequestTimeout = std::chrono::seconds(10);
constexpr auto kKeepAliveTimeout = std::chrono::seconds(60);
constexpr auto kBodyTimeout = std::chrono::seconds(60);
constexpr std::size_t kHeaderLimit = 16 * 1024;

// Lets the process keep as many sockets open as the system allows it.
void raiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace

struct Server::Impl {
  ServerOptions options;
  // Open connections by client, and the room for request bodies being read: most of it for any
  // route, a sixteenth kept for the account pages and one for the M-Pesa confirmation. Declared
  // before the event loop: connections still open when it is destroyed give their share back.
  std::map<std::string, std::size_t> connectionsByClient;
  BodyAllowance bodies;
  BodyAllowance accountBodies;
  BodyAllowance mpesaBodies;
  asio::io_context io{1};
  AsioClock clock{io};
  tcp::acceptor acceptor{io};
  asio::signal_set signals{io};
  http::HttpRouter router;
  std::unique_ptr<cloud::Cloud> cloud;
  std::unique_ptr<cloud::StoreServiceClient> storeService;
  std::unique_ptr<service::StoreServiceContext> serviceContext;
  std::unique_ptr<AppServices> appServices;
  std::unique_ptr<SessionRegistry> sessions;
  unsigned short port = 0;
  std::string publicHost;
  bool secureSite = false;
  runtime::Session::RootFactory rootFactory;

  explicit Impl(ServerOptions o)
      : options(std::move(o)),
        bodies(options.maxBodyBytesInFlight - 2 * (options.maxBodyBytesInFlight / 16)),
        accountBodies(options.maxBodyBytesInFlight / 16),
        mpesaBodies(options.maxBodyBytesInFlight / 16) {
    publicHost = hostOf(options.publicUrl);
    secureSite = options.publicUrl.rfind("https://", 0) == 0;
  }

  std::string origin() const {
    std::string host = options.listenAddress;
    if (host == "0.0.0.0" || host == "::") host = "127.0.0.1";
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return "http://" + host + ":" + std::to_string(port);
  }

  // A client's share of the connection limit, held while its connection lives; null when the
  // client already has as many as it may.
  std::shared_ptr<void> takeSlot(const std::string& client) {
    auto& count = connectionsByClient[client];
    if (count >= options.maxConnectionsPerAddress) return nullptr;
    ++count;
    return onRelease([this, client] {
      auto it = connectionsByClient.find(client);
      if (it != connectionsByClient.end() && --it->second == 0) connectionsByClient.erase(it);
    });
  }

  // The answer a request gets from its header alone when no route would take its body: an
  // upload address never offered (or used up), a method and path no route serves. Reading a
  // body first would let anyone hold the server's room for bodies with made-up addresses.
  std::optional<http::HttpResponse> refusalBeforeBody(const std::string& method, const std::string& path) {
    if (path.starts_with(kUploadPrefix)) return sessions->uploadRefusal(method, path);
    // Only M-Pesa knows the token: no one else reaches the room kept for it.
    for (std::string_view mpesa : {service::kC2bConfirmationPrefix, service::kC2bValidationPrefix})
      if (path.starts_with(mpesa) && !service::isMpesaToken(path.substr(mpesa.size()), options.mpesaToken))
        return http::HttpResponse::error(404, "Not found");
    if (method == "GET" || method == "HEAD" || router.routeOf(method, path)) return std::nullopt;
    return http::HttpResponse::error(404, "not found");
  }

  // How a console line names the address of a request: the route it reaches, never the token
  // or id a path carries, nor its query.
  BodyAllowance& roomFor(BodyRoom room) {
    switch (room) {
      case BodyRoom::AccountPages: return accountBodies;
      case BodyRoom::MobileMoney: return mpesaBodies;
      case BodyRoom::Shared: break;
    }
    return bodies;
  }

  std::string loggedRoute(const std::string& method, const std::string& path) const {
    for (std::string_view transfers : {kUploadPrefix, kDownloadPrefix})
      if (path.starts_with(transfers)) return std::string(transfers) + "...";
    const auto route = router.routeOf(method, path);
    if (!route) return "an address no route serves";
    return *route == path ? *route : *route + "...";
  }

  http::HttpRequest toRequest(const bhttp::request<bhttp::string_body>& req, const std::string& peer) {
    http::HttpRequest r;
    r.method = std::string(req.method_string());
    auto url = runtime::Url::parse(std::string(req.target()));
    r.path = url.path;
    r.query = url.query;
    for (const auto& field : req) {
      std::string name(field.name_string());
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      r.headers[name] = std::string(field.value());
    }
    r.body = req.body();
    r.remoteAddress = peer;
    return r;
  }

  // The answer of the route for `request`; a route that answers later is waited for here, while
  // the event thread goes on serving everything else.
  awaitable<http::HttpResponse> answer(const bhttp::request<bhttp::string_body>& req, const http::HttpRequest& request,
                                       bool& entryDocument) {
    struct Pending {
      explicit Pending(asio::io_context& io) : ready(io, asio::steady_timer::time_point::max()) {}
      asio::steady_timer ready;
      std::optional<http::HttpResponse> response;
    };
    auto pending = std::make_shared<Pending>(io);
    try {
      const bool routed = router.dispatch(request, [pending](http::HttpResponse response) {
        pending->response = std::move(response);
        pending->ready.cancel();
      });
      if (!routed) co_return route(req, request, entryDocument);
    } catch (const std::exception& e) {
      consoleLine(std::string("request failed: ") + e.what());
      co_return http::HttpResponse::error(500, "internal error");
    }
    if (!pending->response) {
      boost::system::error_code ec;
      co_await pending->ready.async_wait(asio::redirect_error(use_awaitable, ec));
    }
    co_return std::move(*pending->response);
  }

  // The answers that need no route of the router: downloads, uploads and the embedded files.
  http::HttpResponse route(const bhttp::request<bhttp::string_body>& req, const http::HttpRequest& request, bool& entryDocument) {
    const bool isGet = req.method() == bhttp::verb::get || req.method() == bhttp::verb::head;
    try {
      if (auto transfer = sessions->serveTransfer(request)) return std::move(*transfer);
      if (!isGet) return http::HttpResponse::error(404, "not found");
      auto asset = assets::resolve(std::string(req.target()));
      if (!asset) {
        consoleLine("refused a request with a malformed path");
        return http::HttpResponse::text(400, "bad request path");
      }
      entryDocument = asset->path == "/index.html";
      return http::HttpResponse{200, asset->contentType, std::move(asset->body), {}};
    } catch (const std::exception& e) {
      consoleLine(std::string("request failed: ") + e.what());
      return http::HttpResponse::error(500, "internal error");
    }
  }

  bhttp::response<bhttp::string_body> toBeast(const bhttp::request<bhttp::string_body>& req, http::HttpResponse out,
                                            bool entryDocument) {
    bhttp::response<bhttp::string_body> res{static_cast<bhttp::status>(out.status), req.version()};
    res.set(bhttp::field::server, "vendrika");
    res.set(bhttp::field::content_type, out.contentType);
    for (const auto& [name, value] : commonHeaders()) res.set(name, value);
    for (const auto& [name, value] : out.headers) res.set(name, value);
    // Each browser profile is one device: it gets a long random id on its first visit.
    if (entryDocument && !isDeviceId(cookieValue(req[bhttp::field::cookie], kDeviceCookie)))
      res.set(bhttp::field::set_cookie, deviceCookie(cloud::randomToken(32), secureSite));
    res.keep_alive(req.keep_alive());
    if (req.method() == bhttp::verb::head) {
      res.content_length(out.body.size());
    } else {
      res.body() = std::move(out.body);
      res.prepare_payload();
    }
    return res;
  }

  // Answers and closes: for requests refused before their body is read.
  awaitable<void> refuse(beast::tcp_stream& stream, unsigned version, http::HttpResponse out) {
    bhttp::response<bhttp::string_body> res{static_cast<bhttp::status>(out.status), version};
    res.set(bhttp::field::content_type, out.contentType);
    for (const auto& [name, value] : commonHeaders()) res.set(name, value);
    res.body() = std::move(out.body);
    res.prepare_payload();
    res.keep_alive(false);
    co_await bhttp::async_write(stream, res, use_awaitable);
    // The client may still be sending its body: closing with unread bytes would reset the
    // connection and lose the answer, so what follows is read and dropped for a moment.
    boost::system::error_code ec;
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream.expires_after(std::chrono::seconds(1));
    std::array<char, 4096> sink;
    for (std::size_t drained = 0; !ec && drained < (256u << 10);)
      drained += co_await stream.async_read_some(asio::buffer(sink), asio::redirect_error(use_awaitable, ec));
  }

  awaitable<void> connection(tcp::socket socket, std::string peer, std::string client, std::shared_ptr<void> slot) {
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    try {
      for (bool first = true;; first = false) {
        // A connection that sends no request line soon is closed, so idle sockets can't pile up.
        stream.expires_after(first ? kFirstRequestTimeout : kKeepAliveTimeout);
        bhttp::request_parser<bhttp::string_body> parser;
        parser.header_limit(kHeaderLimit);
        // The route's own limit applies once the header is read (the parser would otherwise
        // fail a declared length over its default before any answer could be sent).
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        co_await bhttp::async_read_header(stream, buffer, parser, use_awaitable);
        const auto& header = parser.get();
        if (!isOwnHost(header[bhttp::field::host], publicHost)) {
          consoleLine("refused a request for host '" + std::string(header[bhttp::field::host]) + "'");
          co_await refuse(stream, header.version(), http::HttpResponse::text(421, "unknown host"));
          break;
        }
        // Bodies are limited by route and refused for addresses no route serves before they are
        // read, and the room for all bodies being read together is shared out by client.
        const std::string method(header.method_string());
        const std::string path = runtime::Url::parse(std::string(header.target())).path;
        const BodyRule rule = bodyRule(method, path, options.maxUploadBytes, options.maxRequestBytes);
        const auto length = parser.content_length();
        if (length && *length > rule.limit) {
          consoleLine("refused a request body of " + std::to_string(*length) + " bytes for " +
                      loggedRoute(method, path));
          co_await refuse(stream, header.version(), http::HttpResponse::text(413, "request body too large"));
          break;
        }
        const std::size_t bodyBytes = length ? static_cast<std::size_t>(*length) : (parser.chunked() ? rule.limit : 0);
        if (bodyBytes > 0) {
          if (auto refusal = refusalBeforeBody(method, path)) {
            co_await refuse(stream, header.version(), std::move(*refusal));
            break;
          }
        }
        auto reservation = roomFor(rule.room).take(client, bodyBytes);
        if (!reservation) {
          consoleLine("refused a request body: its client already sends its share of the bodies being received");
          co_await refuse(stream, header.version(), http::HttpResponse::text(503, "busy, try again"));
          break;
        }
        parser.body_limit(rule.limit);
        stream.expires_after(kBodyTimeout);
        co_await bhttp::async_read(stream, buffer, parser, use_awaitable);
        auto req = parser.release();
        if (ws::is_upgrade(req)) {
          if (req.target() != "/live" ||
              !isOwnOrigin(req[bhttp::field::host], req[bhttp::field::origin], publicHost)) {
            consoleLine("refused a live connection from origin '" + std::string(req[bhttp::field::origin]) + "'");
            co_await refuse(stream, req.version(), http::HttpResponse::text(403, "forbidden origin"));
            break;
          }
          LiveLimits limits;
          limits.maxMessageBytes = options.maxMessageBytes;
          serveLiveConnection(std::move(stream), std::move(req), *sessions, limits, std::move(slot));
          co_return;
        }
        bool entryDocument = false;
        http::HttpResponse out = co_await answer(req, toRequest(req, peer), entryDocument);
        reservation.reset();
        auto res = toBeast(req, std::move(out), entryDocument);
        const bool keepAlive = res.keep_alive();
        co_await bhttp::async_write(stream, res, use_awaitable);
        if (!keepAlive) break;
      }
    } catch (const boost::system::system_error& e) {
      if (e.code() == bhttp::error::body_limit) consoleLine("refused a request body over the size limit");
      else if (e.code() == bhttp::error::header_limit) consoleLine("refused a request header over the size limit");
      else if (e.code() != bhttp::error::end_of_stream && e.code() != asio::error::operation_aborted &&
               e.code() != beast::error::timeout && e.code() != asio::error::connection_reset &&
               e.code() != asio::error::eof && e.code() != asio::error::broken_pipe)
        consoleLine("connection error: " + e.code().message());
    }
    boost::system::error_code ignore;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignore);
    stream.socket().close(ignore);
  }

  awaitable<void> accept() {
    asio::steady_timer backoff(io);
    for (;;) {
      boost::system::error_code ec;
      auto socket = co_await acceptor.async_accept(asio::redirect_error(use_awaitable, ec));
      if (ec == asio::error::operation_aborted) co_return;
      if (ec) {
        // Out of descriptors (or a passing failure): wait a moment instead of spinning.
        if (ec == asio::error::no_descriptors || ec.value() == ENFILE || ec == asio::error::no_buffer_space)
          consoleLine("cannot accept connections: " + ec.message());
        backoff.expires_after(std::chrono::milliseconds(100));
        co_await backoff.async_wait(asio::redirect_error(use_awaitable, ec));
        continue;
      }
      ::fcntl(socket.native_handle(), F_SETFD, FD_CLOEXEC);
      // A reply and the patch after it go out at once, not after the peer's delayed ACK.
      socket.set_option(tcp::no_delay(true), ec);
      std::string peer = socket.remote_endpoint(ec).address().to_string();
      if (ec) continue;
      std::string client = clientOf(peer);
      auto slot = takeSlot(client);
      if (!slot) {
        consoleLine("refused a connection from " + client + ": it has too many open");
        socket.close(ec);
        continue;
      }
      asio::co_spawn(io, connection(std::move(socket), std::move(peer), std::move(client), std::move(slot)),
                     asio::detached);
    }
  }
};

Server::Server(ServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Server::~Server() = default;

unsigned short Server::start() {
  auto& o = impl_->options;
  raiseDescriptorLimit();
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
  // The cloud's own pages: the password reset, the address verification and the picture downloads.
  cloud::mountPasswordResetPage(*impl_->cloud->accounts, impl_->router);
  cloud::mountEmailVerificationPage(*impl_->cloud->accounts, impl_->router);
  impl_->cloud->files->mountRoutes(impl_->router);
  impl_->serviceContext = std::make_unique<service::StoreServiceContext>(service::StoreServiceContext{
      *impl_->cloud->store, *impl_->cloud->idTokens, *impl_->cloud->mailer, publicUrl, o.mpesaToken});
  impl_->serviceContext->retentionDays = o.retentionDays;
  impl_->serviceContext->workers = impl_->cloud->workers.get();
  service::DarajaSettings daraja;
  daraja.url = o.darajaUrl;
  daraja.consumerKey = o.darajaConsumerKey;
  daraja.consumerSecret = o.darajaConsumerSecret;
  if (daraja.configured()) impl_->serviceContext->daraja = std::make_shared<service::DarajaClient>(daraja);
  service::mountStoreService(impl_->router, *impl_->serviceContext);
  impl_->storeService = std::make_unique<cloud::StoreServiceClient>(
      impl_->io, o.storeServiceUrl.empty() ? impl_->origin() : o.storeServiceUrl);
  AppConfig config;
  config.publicSiteUrl = publicUrl;
  impl_->appServices = std::make_unique<AppServices>(AppServices{*impl_->cloud, *impl_->storeService, impl_->io, config});
  impl_->appServices->printers = printing::PrinterLinks::real(o.networkPrinters);
  impl_->appServices->printerWorkers = std::make_unique<runtime::WorkerPool>(
      2, [io = &impl_->io](std::function<void()> fn) { asio::post(*io, std::move(fn)); });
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
http::HttpRouter& Server::routes() { return impl_->router; }
void Server::setRootFactory(runtime::Session::RootFactory factory) {
  impl_->rootFactory = factory;
  if (impl_->sessions) impl_->sessions->setRootFactory(std::move(factory));
}
cloud::Cloud& Server::cloud() { return *impl_->cloud; }
cloud::StoreServiceClient& Server::storeService() { return *impl_->storeService; }
const ServerOptions& Server::options() const { return impl_->options; }
boost::asio::io_context& Server::io() { return impl_->io; }

}  // namespace vendrika::server
