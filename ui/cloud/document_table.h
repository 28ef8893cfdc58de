#pragma once
// The rows under a document store: one per document, its fields kept as JSON text. A backend
// provides this; the document semantics live above it, identical for every backend. Every
// call outside `transaction` is one transaction of its own; each throws StoreError when the
// database fails.
#include "ui/cloud/document_store.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vendrika::cloud {

struct DocumentKey {
  std::string collection;
  std::string id;
};

// Equalities a scan may use to skip rows that surely fail them; callers still test every row.
struct Narrowing {
  const Json* storeId = nullptr;     // the tenant key's value (text, number or boolean): indexed
  const Condition* other = nullptr;  // one more equality on a text, number or boolean
};

class DocumentTable {
 public:
  virtual ~DocumentTable() = default;

  virtual std::optional<std::string> read(const std::string& collection, const std::string& id) = 0;
  // Calls `row` for the rows of a collection, skipping rows the narrowing rules out.
  virtual void scan(const std::string& collection, const Narrowing& narrowing,
                    const std::function<void(const std::string& id, std::string_view text)>& row) = 0;
  // Adds a row; false when the id is taken (by a row committed or being written elsewhere: this
  // waits for that writer and answers by its outcome).
  virtual bool insert(const std::string& collection, const std::string& id, std::string_view text) = 0;
  // Writes a row, creating it when absent.
  virtual void write(const std::string& collection, const std::string& id, std::string_view text) = 0;
  virtual void erase(const std::string& collection, const std::string& id) = 0;

  // Runs `body` as one transaction: the calls it makes on this table commit together when it
  // returns and are undone when it throws (the exception passes on). A row it reads stays as
  // read until the end: no other writer changes it in between. When the database refuses the
  // transaction because of concurrent writers (a deadlock), `body` runs again from the start,
  // a few times at most. Transactions do not nest.
  virtual void transaction(const std::function<void()>& body) = 0;
};

// Opens a table on a connection of its own to the same database, for reads from a worker
// thread. Callable from any thread; it holds what it needs to reach the database.
using TableOpener = std::function<std::unique_ptr<DocumentTable>()>;

}  // namespace vendrika::cloud
