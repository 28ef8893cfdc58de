#pragma once
// The Vendrika server: serves the embedded UI, runs one live-view session per open page over
// WebSocket, and mounts the HTTP routes of the cloud layer and the store service. Everything
// runs on one event thread (the thread that calls run()).
#include "src/http/http_types.h"
#include "ui/printing/printer_address_rule.h"
#include "ui/runtime/session.h"

#include <filesystem>
#include <memory>
#include <string>

namespace boost::asio {
class io_context;
}

namespace vendrika::cloud {
struct Cloud;
class StoreServiceClient;
}  // namespace vendrika::cloud

namespace vendrika::server {

struct ServerOptions {
  std::string listenAddress = "127.0.0.1";
  unsigned short port = 8080;  // 0 picks a free port
  bool nextFreePort = false;   // when `port` is taken, take the first free one after it
  std::filesystem::path dataDir;
  std::string databaseUrl;     // empty: the SQLite file in dataDir; "postgresql://..." to share one database
  std::string publicUrl;       // address put in e-mailed links; empty: http://listen address
  std::string smtpUrl;         // empty: mail goes to dataDir/outbox as .eml files
  std::string smtpUser;
  std::string smtpPassword;
  std::string mailFrom = "Vendrika <no-reply@vendrika.local>";
  std::string mpesaToken;      // secret path segment of the mobile-money confirmation endpoint
  // The M-Pesa Daraja API (payment QR codes, registering a store's number); on only with both
  // the consumer key and secret, which are never logged or shown.
  std::string darajaConsumerKey;
  std::string darajaConsumerSecret;
  std::string darajaUrl = "https://api.safaricom.co.ke";
  std::string storeServiceUrl; // base address of the store service; empty: this server itself
  int retentionDays = 90;      // stock and client histories younger than this are kept entry by entry
  std::size_t workers = 2;     // threads for slow work; one more is kept for password hashing
  std::size_t maxMessageBytes = 1 << 20;       // one WebSocket message
  std::size_t maxUploadBytes = 10 << 20;       // one file POSTed to a one-time upload address
  std::size_t maxRequestBytes = 1 << 20;       // the body of any other request
  // All request bodies being received together. A sixteenth is kept for the account pages and
  // one for the M-Pesa confirmation; of each part, one client holds at most a quarter of what
  // the others leave, which must hold an upload: 7/32 of this at least maxUploadBytes.
  std::size_t maxBodyBytesInFlight = 64 << 20;
  // Open connections from one client (an address, or an IPv6 /64 network). A shop's devices
  // share one address behind its router, and a browser opens several connections of its own.
  std::size_t maxConnectionsPerAddress = 256;
  // The addresses network receipt printers are reached at: the shop's private networks on the
  // printing ports, and any port of the networks --printer-networks adds.
  printing::PrinterAddressRule networkPrinters;

  // Reads flags (--listen ADDR:PORT, --data DIR, --database URL, --public-url URL, --smtp-url URL,
  // --smtp-user U, --smtp-password P, --mail-from A, --mpesa-token T, --daraja-consumer-key K,
  // --daraja-consumer-secret S, --daraja-url URL, ...) over VENDRIKA_* variables
  // (VENDRIKA_LISTEN, VENDRIKA_DATA, ...). Throws std::invalid_argument with a usage message.
  static ServerOptions fromCommandLine(int argc, char** argv);
  // The same settings from the VENDRIKA_* variables alone, over the defaults.
  static ServerOptions fromEnvironment();
};

class Server {
 public:
  explicit Server(ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Opens the data folder and the database and binds the port; throws std::runtime_error with a
  // message fit for the user (port taken, folder not writable). Returns the bound port.
  unsigned short start();
  // Runs the event loop on the calling thread until stop().
  void run();
  // Ends run(); safe from any thread and from signal handlers' posted work.
  void stop();

  unsigned short port() const;
  std::string origin() const;  // "http://127.0.0.1:PORT"
  http::HttpRouter& routes();
  // Builds the root component of every new page session.
  void setRootFactory(runtime::Session::RootFactory factory);
  // The cloud layer and the store-service client, open once start() has succeeded.
  cloud::Cloud& cloud();
  cloud::StoreServiceClient& storeService();
  const ServerOptions& options() const;
  boost::asio::io_context& io();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vendrika::server
