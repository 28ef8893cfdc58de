/*
 * Remembers the documents a write reads and ties its batch to them, then builds and commits until
 * a commit succeeds, the builder refuses or five attempts are spent.
 */
#include "ui/catalogue/stored_batch.h"

namespace vendrika {

namespace {
// Enough for the few devices that may write one document at the same moment.
constexpr int kAttempts = 5;
}  // namespace

cloud::Document StoredBatch::read(const std::string& collection, const std::string& id) {
  auto [known, added] = read_.try_emplace({collection, id});
  if (!added) return known->second;
  cloud::Document document = store_.get(collection, id);
  if (document.exists) batch.require(collection, id, document.data());
  known->second = document;
  return document;
}

std::optional<AlertText> commitStored(cloud::DocumentStore& store, std::string_view what,
                                      const StoredBatchBuilder& build) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // A new object for each attempt forgets the earlier reads; kept, they would make the batch
    // require the same outdated versions again.
    StoredBatch stored(store);
    if (auto refusal = build(stored)) return refusal;
    if (store.commit(stored.batch)) return std::nullopt;
  }
  throw cloud::StoreError("The " + std::string(what) + " kept changing on other devices; try again");
}

}  // namespace vendrika
