#pragma once
// The rows under a document store: one per document, its fields kept as JSON text. A backend
// provides this; the document semantics live above it, identical for every backend. Every
// call is one transaction and throws StoreError when the database fails.
#include "ui/cloud/document_store.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vendrika::cloud {

struct DocumentKey {
  std::string collection;
  std::string id;
};

class DocumentTable {
 public:
  virtual ~DocumentTable() = default;

  virtual std::optional<std::string> read(const std::string& collection, const std::string& id) = 0;
  // Calls `row` for the rows of a collection. With a narrowing condition (an equality on a
  // text, number or boolean) the table may skip rows that surely do not satisfy it; callers
  // still test every row.
  virtual void scan(const std::string& collection, const Condition* narrowing,
                    const std::function<void(const std::string& id, std::string_view text)>& row) = 0;
  // Adds a row; false when the id is taken.
  virtual bool insert(const std::string& collection, const std::string& id, std::string_view text) = 0;
  // Writes a row, creating it when absent.
  virtual void write(const std::string& collection, const std::string& id, std::string_view text) = 0;
  virtual void erase(const std::string& collection, const std::string& id) = 0;
  // Replaces a row by `change(current text)` in one transaction; nullopt when the row is
  // missing. An exception from `change` leaves the row as it was.
  virtual std::optional<std::string> modify(const std::string& collection, const std::string& id,
                                            const std::function<std::string(std::string_view)>& change) = 0;
};

}  // namespace vendrika::cloud
