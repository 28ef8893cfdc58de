#pragma once
// The document table in one SQLite file, in write-ahead-log mode so a crash never leaves a
// half-made write behind.
#include "ui/cloud/document_table.h"

#include <memory>
#include <string>

namespace vendrika::cloud {

// Opens the database file, creating it and its table when absent (and bringing a table of an
// earlier layout to the current one); ":memory:" opens a database that lives only as long as
// the table. Throws StoreError when it cannot.
std::unique_ptr<DocumentTable> openSqliteDocumentTable(const std::string& path);

}  // namespace vendrika::cloud
