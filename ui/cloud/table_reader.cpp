#include "ui/cloud/table_reader.h"

#include "ui/cloud/document_cache.h"
#include "ui/cloud/query_eval.h"
#include "ui/cloud/table_query.h"

#include <mutex>
#include <utility>
#include <vector>

namespace vendrika::cloud {

namespace {
class TableReader final : public DocumentReader {
 public:
  explicit TableReader(TableOpener openTable) : openTable_(std::move(openTable)) {}

  std::vector<Document> query(const Query& query) override {
    // An invalid query costs no connection.
    checkQuery(query);
    if (auto pooled = takeIdle()) {
      try {
        return read(std::move(pooled), query);
      } catch (const StoreError&) {
        // The server may have closed an idle connection meanwhile: one more try on a new one.
      }
    }
    return read(openTable_(), query);
  }

 private:
  // A table that fails is dropped rather than pooled, so the next read opens a sound one.
  std::vector<Document> read(std::unique_ptr<DocumentTable> table, const Query& query) {
    auto result = queryTable(*table, query, [&](const std::string& id, std::string_view text) {
      return std::make_shared<const Json>(parseStoredDocument(query.collection, id, text));
    });
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(table));
    return result;
  }

  std::unique_ptr<DocumentTable> takeIdle() {
    std::lock_guard lock(mutex_);
    if (idle_.empty()) return nullptr;
    auto table = std::move(idle_.back());
    idle_.pop_back();
    return table;
  }

  const TableOpener openTable_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<DocumentTable>> idle_;
};
}  // namespace

std::shared_ptr<DocumentReader> makeTableReader(TableOpener openTable) {
  return std::make_shared<TableReader>(std::move(openTable));
}

}  // namespace vendrika::cloud
