#pragma once
// The parsed documents of one store, shared by every reader and live listener: a version of a
// document is parsed once however many listeners hold it, and whoever holds a document holds
// the latest version this process knows. New versions are passed on as changes.
#include "ui/cloud/document_store.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vendrika::cloud {

// One changed document: `before` is the version held until now (null when nobody holds one),
// `after` the new one (null when the document is gone).
using DocumentChanged = std::function<void(const std::string& collection, const std::string& id,
                                           const DocumentData& before, const DocumentData& after)>;

// The fields of a stored document's text; throws StoreError when the text is damaged.
Json parseStoredDocument(const std::string& collection, const std::string& id, std::string_view text);

class DocumentCache {
 public:
  explicit DocumentCache(DocumentChanged onChange);

  // A document as read from the table. It is a change only when it differs from a version
  // still held: a document nobody holds cannot have changed anyone's view.
  DocumentData read(const std::string& collection, const std::string& id, std::string_view text);
  // A document as written here (fields already parsed) or re-read after a change made
  // elsewhere: a change unless it equals the version held.
  DocumentData written(const std::string& collection, const std::string& id, Json&& fields,
                       std::string_view text);
  DocumentData reloaded(const std::string& collection, const std::string& id, std::string_view text);
  // The document is gone.
  void removed(const std::string& collection, const std::string& id);

 private:
  struct Version {
    std::weak_ptr<const Json> fields;
    std::uint64_t fingerprint = 0;
  };
  template <class Parse>
  DocumentData intern(const std::string& collection, const std::string& id, std::string_view text,
                      bool isChange, Parse parse);
  std::uint64_t fingerprint(std::string_view text) const;
  void sweepExpired();

  DocumentChanged onChange_;
  // "collection/id" (a collection name holds no '/') to the version known.
  std::unordered_map<std::string, Version> versions_;
  std::size_t sweepAt_;
  // Versions are told apart by a keyed hash of their text, so no crafted document can pass
  // for another version of itself.
  std::array<unsigned char, 16> fingerprintKey_;
};

}  // namespace vendrika::cloud
