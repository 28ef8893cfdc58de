#pragma once
// The document table in PostgreSQL: documents(collection, id, data), the fields kept as json
// text (so field order survives), with a B-tree index on (collection, storeID) for reads of one
// store and a GIN index over the fields' jsonb form for other equality filters. Every write
// notifies kDocumentChangesChannel with {"collection", "id"} when it commits.
#include "ui/cloud/document_table.h"
#include "ui/cloud/postgres_connection.h"

#include <memory>

namespace vendrika::cloud {

inline constexpr const char* kDocumentChangesChannel = "vendrika_documents";

// Creates the table and its index when absent; throws StoreError when it cannot.
std::unique_ptr<DocumentTable> makePostgresDocumentTable(std::shared_ptr<PostgresConnection> connection);
// A table on a connection of its own, opened now, for reads off the event thread: the layout is
// left to the store's own table. Throws StoreError when the database cannot be reached.
std::unique_ptr<DocumentTable> openPostgresReadingTable(const std::string& url);

}  // namespace vendrika::cloud
