/*
 * Runs document writes against a table and passes the outcome to a cache, whose change callback
 * brings the live listeners up to date. A write is checked and serialized first, then stored, and
 * only then handed to the cache, so a write that throws is not announced. Edits and batches do
 * their table work inside one transaction and keep the results aside until it has committed. Reads
 * take the row text from the table and let the cache turn it into fields. A flag set while a
 * transaction runs makes writes from inside it fail.
 */
#include "ui/cloud/live_document_store.h"

#include <optional>
#include <utility>

#include "ui/cloud/field_changes.h"
#include "ui/cloud/query_eval.h"
#include "ui/cloud/table_query.h"
#include "ui/cloud/table_reader.h"
#include "ui/cloud/value_order.h"

namespace vendrika::cloud {

namespace {
constexpr int kIdAttempts = 5;

void checkCollection(const std::string& collection) {
  if (!isValidCollectionName(collection)) throw StoreError("Invalid collection name: \"" + collection + "\"");
}

void checkDocument(const std::string& collection, const std::string& id) {
  checkCollection(collection);
  if (!isValidDocumentId(id)) throw StoreError("Invalid document id: \"" + id + "\"");
}

// The stored text of a document's fields; refused when it is not an object or too large.
std::string serialize(const Json& fields) {
  // Checked before dumping, because arrays, numbers and null would also dump to valid text.
  if (!fields.is_object()) throw StoreError("A document must be an object");
  std::string text;
  try {
    text = fields.dump();
  } catch (const Json::type_error&) {
    throw StoreError("A document's texts must be valid UTF-8");
  }
  // The limit counts the bytes of the serialized text, not of the values in memory; a text of
  // exactly kMaxDocumentBytes passes.
  if (text.size() > kMaxDocumentBytes) throw StoreError("The document is larger than 1 MiB");
  return text;
}

// A create of a batch found its id taken, or a required document had changed: the batch is
// undone and reports it.
struct BatchRefused {};

// One document as a committed write left it, for the listeners.
struct Written {
  // Both names are borrowed, in commit from the batch's own writes, so a record must not outlive
  // the batch.
  const std::string& collection;
  const std::string& id;
  std::optional<Json> fields;  // none: removed
  std::string text;
};
}  // namespace

LiveDocumentStore::LiveDocumentStore(std::unique_ptr<DocumentTable> table, TableOpener openReadingTable,
                                     boost::asio::io_context& io)
    : table_(std::move(table)),
      openReadingTable_(std::move(openReadingTable)),
      listeners_(std::make_shared<ListenerRegistry>(
          io,
          [this](const Query& q) {
            // An exception from watchChanges counts as a failed read in the registry:
            // StoreUnavailable leaves a new listener waiting, other standard exceptions end it
            // with an error. A listener that copies its first result from another one does not
            // come through here.
            watchChanges();
            return query(q);
          },
          [this](const std::string& collection, const std::string& id) {
            watchChanges();
            return get(collection, id);
          })),
      cache_([this](const std::string& collection, const std::string& id, const DocumentData& before,
                    const DocumentData& after) { listeners_->changed(collection, id, before, after); }) {}

// The registry's readers capture this store, and a flush that is under way keeps the registry
// alive. Closing marks the listeners inactive, so the rest of such a flush skips them instead of
// reading through a destroyed store.
LiveDocumentStore::~LiveDocumentStore() { listeners_->close(); }

std::string LiveDocumentStore::add(const std::string& collection, const Json& data) {
  checkWritable();
  checkCollection(collection);
  const std::string text = serialize(data);
  for (int attempt = 0; attempt < kIdAttempts; ++attempt) {
    std::string id = newDocumentId();
    // A refused insert leads to another id, up to kIdAttempts times; the cache hears only of the
    // id that was stored.
    if (table_->insert(collection, id, text)) {
      cache_.written(collection, id, Json(data), text);
      return id;
    }
  }
  throw StoreError("No free document id was found");
}

void LiveDocumentStore::set(const std::string& collection, const std::string& id, const Json& data) {
  checkWritable();
  checkDocument(collection, id);
  const std::string text = serialize(data);
  // The table comes first: if the write throws, cache and listeners still show the old document.
  table_->write(collection, id, text);
  cache_.written(collection, id, Json(data), text);
}

void LiveDocumentStore::update(const std::string& collection, const std::string& id,
                               const std::vector<FieldChange>& changes) {
  // An empty list of changes writes nothing and is no error, but a missing document throws even
  // then.
  if (edit(collection, id, [&](const Json&) { return changes; }) == Edited::Missing)
    throw StoreError("No document to update: " + collection + "/" + id);
}

void LiveDocumentStore::remove(const std::string& collection, const std::string& id) {
  checkWritable();
  checkDocument(collection, id);
  table_->erase(collection, id);
  // Reached whether or not a row was there, since the result of the erase is not looked at.
  cache_.removed(collection, id);
}

bool LiveDocumentStore::create(const std::string& collection, const std::string& id, const Json& data) {
  checkWritable();
  checkDocument(collection, id);
  const std::string text = serialize(data);
  if (!table_->insert(collection, id, text)) return false;
  cache_.written(collection, id, Json(data), text);
  return true;
}

bool LiveDocumentStore::updateIf(const std::string& collection, const std::string& id,
                                 const std::string& path, const Json& expected,
                                 const std::vector<FieldChange>& changes) {
  if (!isValidFieldPath(path)) throw StoreError("Invalid field path: \"" + path + "\"");
  bool holds = false;
  // With path "state" and expected "open", a document holding "closed" gets an empty list, so edit
  // writes nothing and the answer is false. The answer tells whether the comparison held, not
  // whether something was written: a match with empty changes still gives true. Unlike in update,
  // a missing document does not throw, as edit's result is ignored.
  edit(collection, id, [&](const Json& current) {
    const Json* value = valueAt(current, path);
    holds = value && equalValues(*value, expected);
    return holds ? changes : std::vector<FieldChange>{};
  });
  return holds;
}

bool LiveDocumentStore::modify(const std::string& collection, const std::string& id,
                               const DocumentEdit& change) {
  const Edited edited = edit(collection, id, change);
  if (edited == Edited::Missing) throw StoreError("No document to update: " + collection + "/" + id);
  // False means the callback returned no changes; returned changes count as an edit even if they
  // set the values already there.
  return edited == Edited::Changed;
}

LiveDocumentStore::Edited LiveDocumentStore::edit(const std::string& collection, const std::string& id,
                                                  const DocumentEdit& change) {
  checkWritable();
  checkDocument(collection, id);
  Edited edited = Edited::Missing;
  Json fields;
  std::string text;
  // Listeners hear of nothing before the transaction has committed.
  transaction([&] {
    // Reset at the start of the body, so that if the table runs it more than once, only the last
    // run counts.
    edited = Edited::Missing;
    auto current = table_->read(collection, id);
    if (!current) return;
    fields = parseStoredDocument(collection, id, *current);
    // The callback runs inside the transaction, so it may not write to this store: checkWritable
    // would throw and the exception would leave through the transaction. It sees the fields as
    // const and describes its edit as a list.
    const std::vector<FieldChange> changes = change(std::as_const(fields));
    if (changes.empty()) {
      edited = Edited::Unchanged;
      return;
    }
    applyChanges(fields, changes);
    // Serialized again after the changes, so a document that grew past the size limit throws here,
    // before the write.
    text = serialize(fields);
    table_->write(collection, id, text);
    edited = Edited::Changed;
  });
  if (edited == Edited::Changed) cache_.written(collection, id, std::move(fields), text);
  return edited;
}

bool LiveDocumentStore::commit(const WriteBatch& batch) {
  using Kind = WriteBatch::Kind;
  checkWritable();
  // What can be refused without the database is refused before it is touched.
  std::vector<std::string> texts;
  for (const auto& write : batch.writes()) {
    checkDocument(write.collection, write.id);
    const bool hasData = write.kind == Kind::Add || write.kind == Kind::Create || write.kind == Kind::Set;
    // Kinds without data get an empty text too, which keeps texts[i] in step with the batch's
    // write i.
    texts.push_back(hasData ? serialize(write.data) : std::string());
  }
  // Comes after the checks and spares an empty batch the transaction.
  if (batch.writes().empty()) return true;

  std::vector<Written> written;
  try {
    transaction([&] {
      written.clear();
      for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto& write = batch.writes()[i];
        switch (write.kind) {
          case Kind::Add:
            // A taken id is an error for Add, whereas for Create it is an expected outcome that
            // makes commit return false.
            if (!table_->insert(write.collection, write.id, texts[i]))
              throw StoreError("No free document id was found");
            written.push_back({write.collection, write.id, write.data, texts[i]});
            break;
          case Kind::Create:
            if (!table_->insert(write.collection, write.id, texts[i])) throw BatchRefused{};
            written.push_back({write.collection, write.id, write.data, texts[i]});
            break;
          case Kind::Set:
            table_->write(write.collection, write.id, texts[i]);
            written.push_back({write.collection, write.id, write.data, texts[i]});
            break;
          case Kind::Update: {
            // Read from the table and not through the cache, which learns of this batch only after
            // the commit.
            auto current = table_->read(write.collection, write.id);
            if (!current) throw StoreError("No document to update: " + write.collection + "/" + write.id);
            Json fields = parseStoredDocument(write.collection, write.id, *current);
            applyChanges(fields, write.changes);
            std::string text = serialize(fields);
            table_->write(write.collection, write.id, text);
            written.push_back({write.collection, write.id, std::move(fields), std::move(text)});
            break;
          }
          case Kind::Remove:
            table_->erase(write.collection, write.id);
            written.push_back({write.collection, write.id, std::nullopt, {}});
            break;
          case Kind::Require: {
            // Reading the row holds it until the end, so what is checked stays true.
            auto current = table_->read(write.collection, write.id);
            // The whole document must equal the expected data; a missing one is refused as well. A
            // passed requirement adds no record, since nothing was written.
            if (!current || parseStoredDocument(write.collection, write.id, *current) != write.data)
              throw BatchRefused{};
            break;
          }
        }
      }
    });
  } catch (const BatchRefused&) {
    // The exception has already passed through the transaction, and the records gathered so far
    // are dropped without reaching the cache.
    return false;
  }
  // Follows the order of the batch, so a document written twice is reported twice and its last
  // state comes last.
  for (auto& write : written) {
    if (write.fields)
      cache_.written(write.collection, write.id, std::move(*write.fields), write.text);
    else
      cache_.removed(write.collection, write.id);
  }
  return true;
}

void LiveDocumentStore::transaction(const std::function<void()>& body) {
  inTransaction_ = true;
  try {
    table_->transaction(body);
  } catch (...) {
    // The flag must be cleared on failure too, or every later write to the store would be refused.
    inTransaction_ = false;
    throw;
  }
  inTransaction_ = false;
}

void LiveDocumentStore::checkWritable() const {
  // Reads do not make this check, so an edit callback may still call get or query.
  if (inTransaction_) throw StoreError("The store cannot be written while one of its transactions runs");
}

Document LiveDocumentStore::get(const std::string& collection, const std::string& id) {
  checkDocument(collection, id);
  auto text = table_->read(collection, id);
  // The table alone decides whether a document exists; the cache is asked only once a row text is
  // at hand.
  if (!text) return Document{id, nullptr, false};
  return Document{id, cache_.read(collection, id, *text), true};
}

std::vector<Document> LiveDocumentStore::query(const Query& query) {
  return queryTable(*table_, query, [&](const std::string& id, std::string_view text) {
    return cache_.read(query.collection, id, text);
  });
}

std::shared_ptr<DocumentReader> LiveDocumentStore::workerReader() {
  // Built on the first call from the separate table opener, then shared by later callers, who may
  // keep it longer than the store does.
  if (!reader_) reader_ = makeTableReader(openReadingTable_);
  return reader_;
}

Subscription LiveDocumentStore::listen(const Query& query, QueryCallback onNext, ErrorCallback onError) {
  return listeners_->listen(query, std::move(onNext), std::move(onError));
}

Subscription LiveDocumentStore::listenChanges(const Query& query, QueryChangesCallback onNext, ErrorCallback onError) {
  return listeners_->listenChanges(query, std::move(onNext), std::move(onError));
}

Subscription LiveDocumentStore::listenDocument(const std::string& collection, const std::string& id,
                                               DocumentCallback onNext, ErrorCallback onError) {
  return listeners_->listenDocument(collection, id, std::move(onNext), std::move(onError));
}

void LiveDocumentStore::reload(const std::vector<DocumentKey>& keys) {
  for (const auto& key : keys) {
    // Saves the read when no listener can be concerned. One query listener on the collection is
    // enough to pass, even if its query does not match this document.
    if (!listeners_->watches(key.collection, key.id)) continue;
    if (auto text = table_->read(key.collection, key.id))
      cache_.reloaded(key.collection, key.id, *text);
    else
      cache_.removed(key.collection, key.id);
  }
}

// The listeners are detached by this, so a later refreshListeners does not bring them back.
void LiveDocumentStore::failListeners(const std::string& message) { listeners_->failAll(message); }

// StoreUnavailable passes through to the caller, who has to call again later to reach the
// listeners not yet read.
void LiveDocumentStore::refreshListeners() { listeners_->refreshAll(); }

}  // namespace vendrika::cloud
