/*
 * Applies a snapshot's changes to heap-held JSON records, then rebuilds the ordered list of
 * pointers to them. A changed document gets a new record with a new revision, while untouched ones
 * keep their address and number, so a caller can compare revisions instead of contents.
 */
#include "ui/context/live_list.h"

#include "ui/cloud/document_records.h"

#include <algorithm>
#include <atomic>

namespace vendrika {

namespace {
// Counts from 1 across all lists, so 0 stays free to mean an unknown record and a reused address
// still gets a fresh number.
std::uint64_t nextRevision() {
  static std::atomic<std::uint64_t> revisions{0};
  return ++revisions;
}
}  // namespace

std::uint64_t LiveList::revision(const Json& record) const {
  auto found = revisions_.find(&record);
  return found == revisions_.end() ? 0 : found->second;
}

// Until the rebuild at the end, order_ may point to freed records, so onRecord must not read
// records().
void LiveList::apply(const cloud::QuerySnapshot& snapshot, const OnRecord& onRecord) {
  for (const auto& change : snapshot.changes) {
    auto found = byDocumentId_.find(change.document.id);
    if (change.kind == cloud::DocumentChange::Kind::Removed) {
      if (found == byDocumentId_.end()) continue;
      if (onRecord) onRecord(found->second.get(), nullptr);
      // The address is the key, so this entry goes before the record is freed.
      revisions_.erase(found->second.get());
      byDocumentId_.erase(found);
      continue;
    }
    auto record = std::make_unique<Json>(cloud::recordOf(change.document));
    if (onRecord) onRecord(found == byDocumentId_.end() ? nullptr : found->second.get(), record.get());
    revisions_[record.get()] = nextRevision();
    if (found == byDocumentId_.end()) {
      byDocumentId_.emplace(change.document.id, std::move(record));
    } else {
      revisions_.erase(found->second.get());
      found->second = std::move(record);
    }
  }
  // The records follow the result's order: one look-up each, far less than copying them.
  order_.clear();
  order_.reserve(snapshot.documents.size());
  for (const auto& document : snapshot.documents) {
    auto found = byDocumentId_.find(document.id);
    if (found != byDocumentId_.end()) order_.push_back(found->second.get());
  }
  if (before_)
    std::stable_sort(order_.begin(), order_.end(), [&](const Json* a, const Json* b) { return before_(*a, *b); });
  delivered_ = true;
}

}  // namespace vendrika
