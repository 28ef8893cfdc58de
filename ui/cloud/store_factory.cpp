#include "ui/cloud/store_factory.h"

#include "ui/cloud/live_document_store.h"
#include "ui/cloud/postgres_document_store.h"
#include "ui/cloud/private_files.h"
#include "ui/cloud/sqlite_document_table.h"

namespace vendrika::cloud {

namespace {

// The database holds account hashes and every store's data: the server's user alone reads it.
// SQLite gives its journal files the database file's mode; older ones are narrowed as well.
SqliteDocumentDatabase openPrivateSqlite(const std::filesystem::path& file) {
  try {
    makePrivateFile(file);
  } catch (const std::runtime_error& e) {
    throw StoreError(e.what());
  }
  for (const char* suffix : {"-wal", "-shm"}) {
    std::error_code ignored;
    std::filesystem::path journal = file.string() + suffix;
    if (std::filesystem::exists(journal, ignored))
      std::filesystem::permissions(journal, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::replace, ignored);
  }
  return openSqliteDocumentDatabase(file.string());
}

std::unique_ptr<DocumentStore> storeOver(SqliteDocumentDatabase database, boost::asio::io_context& io) {
  return std::make_unique<LiveDocumentStore>(std::move(database.table), std::move(database.openReadingTable),
                                             io);
}

}  // namespace

std::unique_ptr<DocumentStore> openDocumentStore(const std::string& databaseUrl,
                                                 const std::filesystem::path& dataDir,
                                                 boost::asio::io_context& io) {
  const std::string_view url = databaseUrl;
  if (url.empty()) {
    try {
      makePrivateFolder(dataDir);
    } catch (const std::runtime_error& e) {
      throw StoreError(e.what());
    }
    return storeOver(openPrivateSqlite(dataDir / "vendrika.db"), io);
  }
  if (url.starts_with("sqlite:")) {
    const std::string file(url.substr(7));
    if (file == ":memory:") return storeOver(openSqliteDocumentDatabase(file), io);
    return storeOver(openPrivateSqlite(file), io);
  }
  if (url.starts_with("postgresql://") || url.starts_with("postgres://")) {
    try {
      return std::make_unique<PostgresDocumentStore>(databaseUrl, io);
    } catch (const StoreUnavailable&) {
      // Nothing retries at start: the server does not start. Why went to the console.
      throw StoreError("The database cannot be reached");
    }
  }
  throw StoreError("Unknown kind of database URL (sqlite: or postgresql:// expected)");
}

}  // namespace vendrika::cloud
