#include "ui/cloud/live_document_store.h"

#include "ui/cloud/field_changes.h"
#include "ui/cloud/query_eval.h"

#include <sodium.h>

namespace vendrika::cloud {

namespace {
constexpr std::size_t kDocumentIdLength = 20;
constexpr int kIdAttempts = 5;

// A new id of letters and digits from the system's secure random source: ids are not
// guessable, and collisions are as unlikely as 119 random bits make them.
std::string newDocumentId() {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  if (sodium_init() < 0) throw StoreError("The secure random source is unavailable");
  std::string id(kDocumentIdLength, ' ');
  for (char& c : id) c = kAlphabet[randombytes_uniform(static_cast<std::uint32_t>(kAlphabet.size()))];
  return id;
}

void checkCollection(const std::string& collection) {
  if (!isValidCollectionName(collection)) throw StoreError("Invalid collection name: \"" + collection + "\"");
}

void checkDocument(const std::string& collection, const std::string& id) {
  checkCollection(collection);
  if (!isValidDocumentId(id)) throw StoreError("Invalid document id: \"" + id + "\"");
}

// The stored text of a document's fields; refused when it is not an object or too large.
std::string serialize(const Json& fields) {
  if (!fields.is_object()) throw StoreError("A document must be an object");
  std::string text;
  try {
    text = fields.dump();
  } catch (const Json::type_error&) {
    throw StoreError("A document's texts must be valid UTF-8");
  }
  if (text.size() > kMaxDocumentBytes) throw StoreError("The document is larger than 1 MiB");
  return text;
}

// The first equality on a plain value: the table may use it to skip rows early.
const Condition* narrowingOf(const Query& query) {
  for (const auto& condition : query.conditions) {
    if (condition.op == Op::Equal &&
        (condition.value.is_string() || condition.value.is_number() || condition.value.is_boolean()))
      return &condition;
  }
  return nullptr;
}
}  // namespace

LiveDocumentStore::LiveDocumentStore(std::unique_ptr<DocumentTable> table, boost::asio::io_context& io)
    : table_(std::move(table)),
      listeners_(std::make_shared<ListenerRegistry>(
          io,
          [this](const Query& q) {
            watchChanges();
            return query(q);
          },
          [this](const std::string& collection, const std::string& id) {
            watchChanges();
            return get(collection, id);
          })),
      cache_([this](const std::string& collection, const std::string& id, const DocumentData& before,
                    const DocumentData& after) { listeners_->changed(collection, id, before, after); }) {}

LiveDocumentStore::~LiveDocumentStore() { listeners_->close(); }

std::string LiveDocumentStore::add(const std::string& collection, const Json& data) {
  checkCollection(collection);
  const std::string text = serialize(data);
  for (int attempt = 0; attempt < kIdAttempts; ++attempt) {
    std::string id = newDocumentId();
    if (table_->insert(collection, id, text)) {
      cache_.written(collection, id, Json(data), text);
      return id;
    }
  }
  throw StoreError("No free document id was found");
}

void LiveDocumentStore::set(const std::string& collection, const std::string& id, const Json& data) {
  checkDocument(collection, id);
  const std::string text = serialize(data);
  table_->write(collection, id, text);
  cache_.written(collection, id, Json(data), text);
}

void LiveDocumentStore::update(const std::string& collection, const std::string& id,
                               const std::vector<FieldChange>& changes) {
  checkDocument(collection, id);
  Json updated;
  auto text = table_->modify(collection, id, [&](std::string_view current) {
    updated = Json::parse(current);
    applyChanges(updated, changes);
    return serialize(updated);
  });
  if (!text) throw StoreError("No document to update: " + collection + "/" + id);
  cache_.written(collection, id, std::move(updated), *text);
}

void LiveDocumentStore::remove(const std::string& collection, const std::string& id) {
  checkDocument(collection, id);
  table_->erase(collection, id);
  cache_.removed(collection, id);
}

Document LiveDocumentStore::get(const std::string& collection, const std::string& id) {
  checkDocument(collection, id);
  auto text = table_->read(collection, id);
  if (!text) return Document{id, nullptr, false};
  return Document{id, cache_.read(collection, id, *text), true};
}

std::vector<Document> LiveDocumentStore::query(const Query& query) {
  checkQuery(query);
  std::vector<Document> result;
  table_->scan(query.collection, narrowingOf(query), [&](const std::string& id, std::string_view text) {
    auto fields = cache_.read(query.collection, id, text);
    if (matches(query, *fields)) result.push_back(Document{id, std::move(fields), true});
  });
  arrange(query, result);
  return result;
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
    if (!listeners_->watches(key.collection, key.id)) continue;
    if (auto text = table_->read(key.collection, key.id))
      cache_.reloaded(key.collection, key.id, *text);
    else
      cache_.removed(key.collection, key.id);
  }
}

void LiveDocumentStore::failListeners(const std::string& message) { listeners_->failAll(message); }

}  // namespace vendrika::cloud
