#pragma once
// The document table in one SQLite file, in write-ahead-log mode so a crash never leaves a
// half-made write behind.
#include "ui/cloud/document_table.h"

#include <memory>
#include <string>

namespace vendrika::cloud {

// One SQLite database: the table its store writes through, and the opener of read-only tables
// of the same database for the worker reader (in write-ahead-log mode they read while the table
// writes).
struct SqliteDocumentDatabase {
  std::unique_ptr<DocumentTable> table;
  TableOpener openReadingTable;
};

// Opens the database file, creating it and its table when absent (and bringing a table of an
// earlier layout to the current one); ":memory:" opens a database that lives only as long as
// the table or the opener. Throws StoreError when it cannot.
SqliteDocumentDatabase openSqliteDocumentDatabase(const std::string& path);

}  // namespace vendrika::cloud
