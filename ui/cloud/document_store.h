#pragma once
// The one interface to the store's shared documents. Collections are top level and shared by
// all stores; a document is a JSON object under a text id. Two backends implement it: SQLite
// for one machine and PostgreSQL for several server processes sharing one database.
//
// All calls are made on the event thread, but for reads through a DocumentReader, which worker
// threads make. Writes are synchronous and throw StoreError on failure; live listeners deliver
// complete results on the event thread (posted to the io_context given to the backend) after
// every change, the writer's own change included.
//
// `storeID` is the tenant key: every store-scoped document carries it and every store-scoped
// query names it with "==". The backends index it in every collection and narrow such a query
// by it first, so reading one store never reads another store's documents.
//
// A listener of changes gets, with each complete result, the documents that changed in it.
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

// What the user is shown while the database cannot be reached.
inline constexpr const char* kNoDatabaseConnection = "No connection to the database, retrying\xE2\x80\xA6";

// The database cannot be reached just now. The store keeps trying to reach it again and its
// live listeners catch up once it answers; the operation that failed was not made (a write cut
// off as it committed may still have been), so the user makes it again. The driver's own
// account of the failure goes to the console, not to the user.
class StoreUnavailable : public StoreError {
 public:
  StoreUnavailable() : StoreError(kNoDatabaseConnection) {}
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

// The field every store-scoped document and query carries.
inline constexpr const char* kStoreIdField = "storeID";

// Writes made together by DocumentStore::commit, in the order given: all of them or none.
class WriteBatch {
 public:
  enum class Kind { Add, Create, Set, Update, Remove, Require };
  struct Write {
    Kind kind;
    std::string collection;
    std::string id;
    Json data;                         // Add, Create, Set; Require: the fields required
    std::vector<FieldChange> changes;  // Update
  };

  // Adds under a new 20-character id, given now so that other writes can name the document.
  std::string add(std::string collection, Json data);
  // As DocumentStore::create; when the id is taken the whole batch is refused.
  WriteBatch& create(std::string collection, std::string id, Json data);
  WriteBatch& set(std::string collection, std::string id, Json data);
  // As DocumentStore::update; a missing document fails the whole batch.
  WriteBatch& update(std::string collection, std::string id, std::vector<FieldChange> changes);
  WriteBatch& remove(std::string collection, std::string id);
  // Makes the batch depend on the document still holding exactly these fields, as read before
  // the batch was built: when it is missing or holds anything else, the whole batch is refused.
  // Put it before the batch's writes to the document, which it would otherwise see.
  WriteBatch& require(std::string collection, std::string id, Json fields);

  const std::vector<Write>& writes() const { return writes_; }

 private:
  std::vector<Write> writes_;
};

// What a read-modify-write makes of a document's current fields: the changes to write, none
// to leave the document as it is.
using DocumentEdit = std::function<std::vector<FieldChange>(const Json& current)>;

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

// Reads for the worker pool: queries run on a worker thread on connections of their own, so a
// report of thousands of documents never holds up the event thread. Same query rules as
// DocumentStore::query; the answer is what the store held when the read ran. Thread-safe.
class DocumentReader {
 public:
  virtual ~DocumentReader() = default;
  virtual std::vector<Document> query(const Query& query) = 0;
};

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

  // The writes below are atomic against every other writer of the database, in this process
  // or another: each is one transaction.

  // Adds the document under `id` only when no document has that id. True when it was created;
  // false, with nothing written, when the id is taken. Of writers racing to create one id,
  // exactly one gets true: this is how unique names and numbers are claimed.
  virtual bool create(const std::string& collection, const std::string& id, const Json& data) = 0;
  // Applies `changes` only when the field at the dotted `path` still equals `expected` (the
  // equality of "==" in queries; a missing field equals nothing). True when they were applied;
  // false, with nothing written, when the field differs or the document is missing. Of racing
  // updates that each expect a value the others change, exactly one applies.
  virtual bool updateIf(const std::string& collection, const std::string& id, const std::string& path,
                        const Json& expected, const std::vector<FieldChange>& changes) = 0;
  // Reads the document and writes the changes `edit` makes of its current fields, with no
  // other write of the document in between. True when changes were written; false when `edit`
  // returned none. Throws StoreError when the document is missing. An exception from `edit`
  // leaves the document as it was and reaches the caller. `edit` may be called again (when the
  // database asks for the transaction to be retried), so it computes from its argument only;
  // a write through the store from inside it throws StoreError.
  virtual bool modify(const std::string& collection, const std::string& id, const DocumentEdit& edit) = 0;
  // Makes the writes of the batch in one transaction, all or none. True when they were made;
  // false, with nothing written, when a create of the batch found its id taken or a required
  // document no longer held what was required. Throws
  // StoreError, with nothing written, for an invalid write, a missing document to update or a
  // failing database. Listeners of this store get the batch's writes in one delivery; those
  // of other processes get them as they get plain writes.
  virtual bool commit(const WriteBatch& batch) = 0;

  virtual Document get(const std::string& collection, const std::string& id) = 0;
  virtual std::vector<Document> query(const Query& query) = 0;
  // The reader of this store's database for worker threads. Asked for on the event thread; it
  // holds what it needs, so it may be used from any thread for as long as it is held, even
  // after the store is gone. Throws StoreError for a store that has none.
  virtual std::shared_ptr<DocumentReader> workerReader();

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
// A new document id: 20 letters and digits from the system's secure random source, so ids are
// not guessable and collide as rarely as 119 random bits make them.
std::string newDocumentId();
constexpr std::size_t kMaxDocumentBytes = 1024 * 1024;

}  // namespace vendrika::cloud
