#include "ui/cloud/store_factory.h"

#include "ui/cloud/live_document_store.h"
#include "ui/cloud/postgres_document_store.h"
#include "ui/cloud/sqlite_document_table.h"

namespace vendrika::cloud {

std::unique_ptr<DocumentStore> openDocumentStore(const std::string& databaseUrl,
                                                 const std::filesystem::path& dataDir,
                                                 boost::asio::io_context& io) {
  const std::string_view url = databaseUrl;
  if (url.empty()) {
    std::error_code error;
    std::filesystem::create_directories(dataDir, error);
    if (error) throw StoreError("Cannot create the data folder " + dataDir.string() + ": " + error.message());
    return std::make_unique<LiveDocumentStore>(openSqliteDocumentTable((dataDir / "vendrika.db").string()),
                                               io);
  }
  if (url.starts_with("sqlite:"))
    return std::make_unique<LiveDocumentStore>(openSqliteDocumentTable(std::string(url.substr(7))), io);
  if (url.starts_with("postgresql://") || url.starts_with("postgres://"))
    return std::make_unique<PostgresDocumentStore>(databaseUrl, io);
  throw StoreError("Unknown kind of database URL (sqlite: or postgresql:// expected)");
}

}  // namespace vendrika::cloud
