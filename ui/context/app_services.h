#pragma once
// What every page session reaches of the server: the cloud layer, the store-service client,
// the deployment's settings and the live states of the stores operated. Owned by the server;
// sessions hold references.
#include "ui/cloud/cloud.h"
#include "ui/cloud/store_service_client.h"
#include "ui/cloud/store_service_paths.h"
#include "ui/context/shared_stores.h"
#include "ui/printing/printer_link.h"
#include "ui/runtime/worker_pool.h"

#include <memory>
#include <string>

namespace boost::asio {
class io_context;
}

namespace vendrika {

// Deployment values the pages need.
struct AppConfig {
  std::string termsUrl = "/terms.html";  // the terms of use, one of the embedded files
  std::string makerUrl = "/";
  // The public site: printed receipts name the store's page there ("<site>/<store handle>").
  std::string publicSiteUrl;
};

struct AppServices {
  cloud::Cloud& cloud;
  cloud::StoreServiceClient& storeService;
  boost::asio::io_context& io;
  AppConfig config;
  // One live state per store and mode, shared by the sessions that operate it.
  std::unique_ptr<SharedStores> sharedStores = std::make_unique<SharedStores>();
  // The links to receipt printers (none: this server prints through the print dialog only).
  printing::PrinterLinks printers{};
  // Printer I/O waits on printers for seconds; it has threads of its own so that a printer that
  // does not answer never holds up sign-ins or pictures. None: the cloud's worker pool.
  std::unique_ptr<runtime::WorkerPool> printerWorkers{};
  runtime::WorkerPool& printerPool() const { return printerWorkers ? *printerWorkers : *cloud.workers; }
};

}  // namespace vendrika
