#pragma once
// The one interface to the store's shared documents. Collections are top level and shared by
// all stores; a document is a JSON object under a text id. Two backends implement it: SQLite
// for one machine and PostgreSQL for several server processes sharing one database.
//
// All calls are made on the event thread. Writes are synchronous and throw StoreError on
// failure; live listeners deliver complete results on the event thread (posted to the
// io_context given to the backend) after every change, the writer's own change included. A
// listener of changes gets, with each complete result, the documents that changed in it.
#include "ui/common/record.h"
#include "ui/runtime/cancel_handle.h"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vendrika::cloud {

// Failure of a store operation, with a message fit to show.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parsed fields of one version of a document. Versions are immutable and shared by every
// reader and live listener, so a snapshot of thousands of documents copies no fields.
using DocumentData = std::shared_ptr<const Json>;

struct Document {
  std::string id;
  DocumentData fields;  // null reads as an empty object
  bool exists = false;

  const Json& data() const;
};

enum class Op { Equal, ArrayContains, GreaterOrEqual, LessOrEqual };

struct Condition {
  std::string field;  // dotted path
  Op op;
  Json value;
};

struct Query {
  std::string collection;
  std::vector<Condition> conditions;
  std::optional<std::string> orderBy;  // dotted path
  bool descending = false;
  std::optional<std::size_t> limit;

  explicit Query(std::string collectionName) : collection(std::move(collectionName)) {}
  // `op` is one of "==", "array-contains", ">=", "<="; anything else throws StoreError.
  Query& where(std::string field, std::string_view op, Json value);
  Query& order(std::string field, bool desc = false);
  Query& take(std::size_t n);
};

// One change to one field of an existing document.
struct FieldChange {
  enum class Kind { Set, ArrayUnion, ArrayRemove };
  std::string path;  // dotted path
  Kind kind = Kind::Set;
  Json value;  // for the array kinds: the list of elements

  static FieldChange set(std::string path, Json value) {
    return {std::move(path), Kind::Set, std::move(value)};
  }
  static FieldChange arrayUnion(std::string path, Json elements) {
    return {std::move(path), Kind::ArrayUnion, std::move(elements)};
  }
  static FieldChange arrayRemove(std::string path, Json elements) {
    return {std::move(path), Kind::ArrayRemove, std::move(elements)};
  }
};

// Keeps a live listener alive; destroying or cancelling it stops deliveries at once (a
// snapshot already posted but not yet run is dropped).
using Subscription = runtime::CancelHandle;

using QueryCallback = std::function<void(const std::vector<Document>&)>;
using DocumentCallback = std::function<void(const Document&)>;

// One document's part in a delivery: it entered the result, changed within it, or left it.
struct DocumentChange {
  enum class Kind { Added, Modified, Removed };
  Kind kind;
  Document document;  // the version now in the result; for Removed, the version last delivered
};

// A delivery to a listener of changes: the complete result and what changed since the
// listener's previous delivery, each document once (on the first delivery every document is
// Added). A document changed and changed back between two deliveries is not named.
struct QuerySnapshot {
  const std::vector<Document>& documents;
  const std::vector<DocumentChange>& changes;
};
using QueryChangesCallback = std::function<void(const QuerySnapshot&)>;
// A failing listener reports once through this and stops.
using ErrorCallback = std::function<void(const std::string&)>;

class DocumentStore {
 public:
  virtual ~DocumentStore() = default;

  // Adds under a new 20-character id and returns it.
  virtual std::string add(const std::string& collection, const Json& data) = 0;
  // Writes the whole document, creating it when absent.
  virtual void set(const std::string& collection, const std::string& id, const Json& data) = 0;
  // Changes named fields of an existing document; throws StoreError when it is missing.
  virtual void update(const std::string& collection, const std::string& id,
                      const std::vector<FieldChange>& changes) = 0;
  virtual void remove(const std::string& collection, const std::string& id) = 0;

  virtual Document get(const std::string& collection, const std::string& id) = 0;
  virtual std::vector<Document> query(const Query& query) = 0;

  virtual Subscription listen(const Query& query, QueryCallback onNext, ErrorCallback onError = {}) = 0;
  // As listen, with the changed documents of each delivery, so that a listener of a large result
  // updates only what changed.
  virtual Subscription listenChanges(const Query& query, QueryChangesCallback onNext, ErrorCallback onError = {}) = 0;
  virtual Subscription listenDocument(const std::string& collection, const std::string& id,
                                      DocumentCallback onNext, ErrorCallback onError = {}) = 0;
};

// Validation shared by the backends: names and paths never reach SQL as text.
bool isValidCollectionName(std::string_view name);  // letters, digits, '-', '_'; 1..100 chars
bool isValidFieldPath(std::string_view path);       // dot-separated segments of letters, digits, '_', '$'
bool isValidDocumentId(std::string_view id);        // 1..1500 bytes
constexpr std::size_t kMaxDocumentBytes = 1024 * 1024;

}  // namespace vendrika::cloud
