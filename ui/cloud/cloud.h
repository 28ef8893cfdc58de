#pragma once
// The cloud layer of one server, opened together: the document store, each device's storage,
// mail, ID tokens, accounts and stored files.
#include "src/http/http_types.h"
#include "ui/cloud/accounts.h"
#include "ui/cloud/device_storage.h"
#include "ui/cloud/document_store.h"
#include "ui/cloud/file_storage.h"
#include "ui/cloud/id_token.h"
#include "ui/cloud/mail.h"
#include "ui/runtime/worker_pool.h"

#include <filesystem>
#include <memory>
#include <string>

namespace boost::asio {
class io_context;
}

namespace vendrika::cloud {

struct CloudOptions {
  std::filesystem::path dataDir;
  std::string databaseUrl;  // empty: the SQLite file in dataDir (see openDocumentStore)
  // The site address put in e-mailed links, such as "https://pos.example.ke"; the server gives
  // its own origin when none is configured, as a link without a site cannot be followed.
  std::string publicUrl;
  std::string smtpUrl;      // empty: mail goes to dataDir/outbox as .eml files
  std::string smtpUser;
  std::string smtpPassword;
  std::string mailFrom = kDefaultMailFrom;
  std::size_t workers = 2;  // threads for slow work (password hashing, ...)
};

// Members in the order they depend on each other, so that they are destroyed in reverse.
struct Cloud {
  std::unique_ptr<DocumentStore> store;
  // The one way to do slow work: its results come back on the event loop of openCloud's io.
  std::unique_ptr<runtime::WorkerPool> workers;
  std::unique_ptr<DeviceStorage> devices;
  std::unique_ptr<Mailer> mailer;
  std::unique_ptr<IdTokens> idTokens;
  std::unique_ptr<Accounts> accounts;
  std::unique_ptr<FileStorage> files;
};

// Opens everything under options.dataDir (made when missing). Throws std::runtime_error (or
// StoreError) with a message fit for the user when the folder or the database cannot be used.
std::unique_ptr<Cloud> openCloud(const CloudOptions& options, boost::asio::io_context& io);


}  // namespace vendrika::cloud
