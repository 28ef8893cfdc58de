#pragma once
// Opens the document store a deployment names by its database URL.
#include "ui/cloud/document_store.h"

#include <filesystem>
#include <memory>
#include <string>

namespace boost::asio {
class io_context;
}

namespace vendrika::cloud {

// An empty URL opens the SQLite file vendrika.db in the data folder; "sqlite:PATH" opens that
// SQLite file ("sqlite::memory:" a database in memory); "postgresql://..." or "postgres://..."
// opens a PostgreSQL database shared with other server processes. Listener deliveries are
// posted to `io`. Throws StoreError for an unknown URL or a database that cannot be opened.
std::unique_ptr<DocumentStore> openDocumentStore(const std::string& databaseUrl,
                                                 const std::filesystem::path& dataDir,
                                                 boost::asio::io_context& io);

}  // namespace vendrika::cloud
