#pragma once
// Writes made from documents as they are stored now, never from a device's older copy: the
// batch requires every document it read to be unchanged when it commits, so a whole-list write
// cannot drop a line another device added meanwhile. When one did change, the documents are read
// and the batch built again, a few times at most.
#include "ui/catalogue/alert_text.h"
#include "ui/cloud/document_store.h"
#include "ui/common/record.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vendrika {

class StoredBatch {
 public:
  explicit StoredBatch(cloud::DocumentStore& store) : store_(store) {}

  // The document as stored now; the batch requires it unchanged. Read a document before writing
  // it: the requirement is checked where it stands in the batch. A document read again (the
  // members, by the rights check and a rule of the write) is the one read first, read once.
  cloud::Document read(const std::string& collection, const std::string& id);

  cloud::WriteBatch batch;

 private:
  cloud::DocumentStore& store_;
  std::map<std::pair<std::string, std::string>, cloud::Document> read_;
};

// What an operation makes of the documents it reads: the writes of the batch, or a refusal with
// nothing to write.
using StoredBatchBuilder = std::function<std::optional<AlertText>(StoredBatch&)>;

// Builds the batch from fresh reads and commits it; the refusal `build` gave, if any. `build` may
// run more than once, so it sets its results afresh each time. Throws cloud::StoreError when the
// write fails or the documents kept changing (the message names `what`, as "bill"); nothing is
// written then.
std::optional<AlertText> commitStored(cloud::DocumentStore& store, std::string_view what,
                                      const StoredBatchBuilder& build);

}  // namespace vendrika
