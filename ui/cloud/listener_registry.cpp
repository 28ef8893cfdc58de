#include "ui/cloud/listener_registry.h"

#include "ui/cloud/query_eval.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <optional>

namespace vendrika::cloud {

namespace {
// Queries of one key are the same query. (The same query may have two keys, for 1 and 1.0, and
// is then read twice.) Valid field paths hold no spaces or line breaks. None for a query with a
// text that is not UTF-8: it is read on its own.
std::optional<std::string> keyOf(const Query& query) {
  std::string key = query.collection;
  try {
    for (const Condition& condition : query.conditions)
      key += '\n' + condition.field + ' ' + std::to_string(static_cast<int>(condition.op)) + ' ' + condition.value.dump();
  } catch (const Json::type_error&) {
    return std::nullopt;
  }
  key += '\n' + query.orderBy.value_or("") + (query.descending ? " desc " : " asc ") +
         (query.limit ? std::to_string(*query.limit) : "all");
  return key;
}
}  // namespace

struct ListenerRegistry::Listener : std::enable_shared_from_this<Listener> {
  ErrorCallback onError;
  bool active = true;      // false once cancelled or failed
  bool cancelled = false;  // by its subscription: not even an error is reported then
  bool dirty = false;      // waits in the next delivery
  // Its first read found the database unreachable: it has delivered nothing and is read when
  // the database answers again (refreshAll).
  bool waiting = false;

  explicit Listener(ErrorCallback error) : onError(std::move(error)) {}
  virtual ~Listener() = default;
  virtual void deliverFrom(ListenerRegistry& registry) = 0;
  virtual void detachFrom(ListenerRegistry& registry) const = 0;
};

struct ListenerRegistry::QueryListener final : Listener {
  Query query;
  QueryCallback onNext;
  QueryChangesCallback onChanges;  // instead of onNext, for a listener of changes
  // The result in result order. A delivery shares it with the callback; a change while that
  // runs works on a copy.
  std::shared_ptr<std::vector<Document>> result;
  bool stale = false;      // to be read again before the next delivery
  bool delivered = false;  // changes count from the first delivery, which names every document

  // A document whose place in the result changed since the last delivery: its version in the
  // delivered result and its version now, each absent when it is not in that result.
  struct Changed {
    std::optional<Document> delivered;
    std::optional<Document> now;
  };
  std::vector<std::string> changedIds;  // in the order of their first change
  std::unordered_map<std::string, Changed> changed;

  QueryListener(Query q, QueryCallback next, QueryChangesCallback changes, ErrorCallback error)
      : Listener(std::move(error)), query(std::move(q)), onNext(std::move(next)), onChanges(std::move(changes)) {}
  void deliverFrom(ListenerRegistry& registry) override { registry.deliver(*this); }
  void detachFrom(ListenerRegistry& registry) const override {
    auto it = registry.queryListeners_.find(query.collection);
    if (it == registry.queryListeners_.end()) return;
    std::erase_if(it->second, [this](const auto& listener) { return listener.get() == this; });
    if (it->second.empty()) registry.queryListeners_.erase(it);
  }
  std::vector<Document>& writableResult() {
    if (result.use_count() > 1) result = std::make_shared<std::vector<Document>>(*result);
    return *result;
  }

  // The result's version of the document `id` went from `before` to `after` (null: not in it).
  void note(const std::string& id, const Document* before, const Document* after) {
    if (!onChanges || !delivered) return;
    auto [it, first] = changed.try_emplace(id);
    if (first) {
      changedIds.push_back(id);
      if (before) it->second.delivered = *before;
    }
    if (after) it->second.now = *after;
    else it->second.now.reset();
  }

  // What changed since the last delivery, each document once; everything on the first.
  std::vector<DocumentChange> takeChanges() {
    std::vector<DocumentChange> changes;
    if (!delivered) {
      delivered = true;
      changes.reserve(result->size());
      for (const Document& document : *result) changes.push_back({DocumentChange::Kind::Added, document});
      return changes;
    }
    for (const std::string& id : changedIds) {
      Changed& c = changed[id];
      if (c.delivered && c.now) {
        if (c.delivered->fields != c.now->fields) changes.push_back({DocumentChange::Kind::Modified, std::move(*c.now)});
      } else if (c.now) {
        changes.push_back({DocumentChange::Kind::Added, std::move(*c.now)});
      } else if (c.delivered) {
        changes.push_back({DocumentChange::Kind::Removed, std::move(*c.delivered)});
      }
    }
    changedIds.clear();
    changed.clear();
    return changes;
  }
};

struct ListenerRegistry::DocumentListener final : Listener {
  std::string key;  // "collection/id"
  std::string collection, id;
  DocumentCallback onNext;
  Document document;

  DocumentListener(std::string c, std::string i, DocumentCallback next, ErrorCallback error)
      : Listener(std::move(error)),
        key(c + '/' + i),
        collection(std::move(c)),
        id(std::move(i)),
        onNext(std::move(next)) {}
  void deliverFrom(ListenerRegistry& registry) override { registry.deliver(*this); }
  void detachFrom(ListenerRegistry& registry) const override {
    auto it = registry.documentListeners_.find(key);
    if (it == registry.documentListeners_.end()) return;
    std::erase_if(it->second, [this](const auto& listener) { return listener.get() == this; });
    if (it->second.empty()) registry.documentListeners_.erase(it);
  }
};

ListenerRegistry::ListenerRegistry(boost::asio::io_context& io, RunQuery runQuery, ReadDocument readDocument)
    : io_(io), runQuery_(std::move(runQuery)), readDocument_(std::move(readDocument)) {}

ListenerRegistry::~ListenerRegistry() = default;

Subscription ListenerRegistry::listen(const Query& query, QueryCallback onNext, ErrorCallback onError) {
  return listenQuery(std::make_shared<QueryListener>(query, std::move(onNext), nullptr, std::move(onError)));
}

Subscription ListenerRegistry::listenChanges(const Query& query, QueryChangesCallback onNext, ErrorCallback onError) {
  return listenQuery(std::make_shared<QueryListener>(query, nullptr, std::move(onNext), std::move(onError)));
}

Subscription ListenerRegistry::listenQuery(const std::shared_ptr<QueryListener>& listener) {
  const Query& query = listener->query;
  try {
    listener->result = std::make_shared<std::vector<Document>>(firstResult(query));
  } catch (const StoreUnavailable&) {
    // Kept, to be read once the database answers again.
    listener->result = std::make_shared<std::vector<Document>>();
    listener->stale = true;
    listener->waiting = true;
    queryListeners_[query.collection].push_back(listener);
    return attach(listener);
  } catch (const std::exception& e) {
    fail(listener, e.what());
    return attach(listener);
  }
  queryListeners_[query.collection].push_back(listener);
  markDirty(listener);
  return attach(listener);
}

// Sessions of one store watch the same queries: a listener of the same query, kept up to date,
// already holds the result, and copying it is far cheaper than reading the collection.
std::vector<Document> ListenerRegistry::firstResult(const Query& query) {
  if (auto it = queryListeners_.find(query.collection); it != queryListeners_.end()) {
    for (const auto& other : it->second)
      if (!other->stale && sameQuery(other->query, query)) return *other->result;
  }
  return runQuery_(query);
}

Subscription ListenerRegistry::listenDocument(const std::string& collection, const std::string& id,
                                              DocumentCallback onNext, ErrorCallback onError) {
  auto listener = std::make_shared<DocumentListener>(collection, id, std::move(onNext), std::move(onError));
  try {
    listener->document = readDocument_(collection, id);
  } catch (const StoreUnavailable&) {
    listener->waiting = true;
    documentListeners_[listener->key].push_back(listener);
    return attach(listener);
  } catch (const std::exception& e) {
    fail(listener, e.what());
    return attach(listener);
  }
  documentListeners_[listener->key].push_back(listener);
  markDirty(listener);
  return attach(listener);
}

// The subscription reaches the listener and the registry weakly: it may outlive both.
Subscription ListenerRegistry::attach(const std::shared_ptr<Listener>& listener) {
  return Subscription([registry = weak_from_this(), weakListener = std::weak_ptr<Listener>(listener)] {
    auto listener = weakListener.lock();
    if (!listener) return;
    listener->cancelled = true;
    if (!listener->active) return;
    listener->active = false;
    if (auto self = registry.lock()) self->detach(*listener);
  });
}

void ListenerRegistry::detach(const Listener& listener) { listener.detachFrom(*this); }

void ListenerRegistry::fail(const std::shared_ptr<Listener>& listener, const std::string& message) {
  if (!listener->active) return;
  listener->active = false;
  detach(*listener);
  if (!listener->onError) return;
  boost::asio::post(io_, [listener, message] {
    if (!listener->cancelled) listener->onError(message);
  });
}

void ListenerRegistry::changed(const std::string& collection, const std::string& id,
                               const DocumentData& before, const DocumentData& after) {
  if (auto it = queryListeners_.find(collection); it != queryListeners_.end()) {
    for (const auto& listener : it->second) update(*listener, id, before, after);
  }
  if (auto it = documentListeners_.find(collection + '/' + id); it != documentListeners_.end()) {
    for (const auto& listener : it->second) {
      if (listener->document.fields == after) continue;
      listener->document = Document{id, after, after != nullptr};
      markDirty(listener);
    }
  }
}

void ListenerRegistry::update(QueryListener& listener, const std::string& id, const DocumentData& before,
                              const DocumentData& after) {
  if (listener.stale) return;  // it is read again anyway
  const Query& query = listener.query;
  const std::vector<Document>& result = *listener.result;
  auto inOrder = [&](const Document& a, const Document& b) { return precedes(query, a, b); };
  const Document fresh{id, after, true};
  const bool nowMatches = after && matches(query, *after);
  const bool full = query.limit && result.size() >= *query.limit;
  const bool freshAfterLast = nowMatches && !result.empty() && inOrder(result.back(), fresh);

  std::optional<std::size_t> oldAt;
  if (before && matches(query, *before)) {
    auto it = std::lower_bound(result.begin(), result.end(), Document{id, before, true}, inOrder);
    if (it != result.end() && it->id == id) oldAt = static_cast<std::size_t>(it - result.begin());
  }

  if (oldAt) {
    const std::size_t at = *oldAt;
    const Document old = result[at];
    if (nowMatches && (at == 0 || inOrder(result[at - 1], fresh)) &&
        (at + 1 == result.size() || inOrder(fresh, result[at + 1]))) {
      listener.writableResult()[at] = fresh;  // same place: the common change of a field
      listener.note(id, &old, &fresh);
    } else if (full && (!nowMatches || freshAfterLast)) {
      listener.stale = true;  // what follows a full limited result is not known here
    } else {
      auto& writable = listener.writableResult();
      writable.erase(writable.begin() + static_cast<std::ptrdiff_t>(at));
      if (nowMatches)
        writable.insert(std::lower_bound(writable.begin(), writable.end(), fresh, inOrder), fresh);
      listener.note(id, &old, nowMatches ? &fresh : nullptr);
    }
  } else if (nowMatches && !(full && freshAfterLast)) {
    auto& writable = listener.writableResult();
    writable.insert(std::lower_bound(writable.begin(), writable.end(), fresh, inOrder), fresh);
    listener.note(id, nullptr, &fresh);
    if (query.limit && writable.size() > *query.limit) {
      const Document dropped = writable.back();
      writable.pop_back();
      listener.note(dropped.id, &dropped, nullptr);
    }
  } else {
    return;
  }
  markDirty(listener.shared_from_this());
}

void ListenerRegistry::markDirty(const std::shared_ptr<Listener>& listener) {
  if (listener->dirty) return;
  listener->dirty = true;
  dirty_.push_back(listener);
  if (flushPosted_) return;
  flushPosted_ = true;
  boost::asio::post(io_, [registry = weak_from_this()] {
    if (auto self = registry.lock()) self->flush();
  });
}

void ListenerRegistry::flush() {
  flushPosted_ = false;
  auto pending = std::exchange(dirty_, {});
  for (const auto& listener : pending) {
    if (listener->active) listener->deliverFrom(*this);
  }
}

// A full limited result that lost a document is read again; a listener of changes learns
// what the new result holds that the old one did not, and the reverse.
bool ListenerRegistry::readAgain(QueryListener& listener) {
  return replaceResult(listener, std::make_shared<std::vector<Document>>(runQuery_(listener.query)));
}

// True when `fresh` is not the result the listener held.
bool ListenerRegistry::replaceResult(QueryListener& listener, std::shared_ptr<std::vector<Document>> fresh) {
  listener.stale = false;
  const bool same = std::equal(fresh->begin(), fresh->end(), listener.result->begin(), listener.result->end(),
                               [](const Document& a, const Document& b) { return a.id == b.id && a.fields == b.fields; });
  if (same) return false;
  if (listener.onChanges) {
    std::unordered_map<std::string_view, const Document*> before;
    for (const Document& document : *listener.result) before.emplace(document.id, &document);
    for (const Document& document : *fresh) {
      auto it = before.find(document.id);
      if (it == before.end()) {
        listener.note(document.id, nullptr, &document);
        continue;
      }
      if (it->second->fields != document.fields) listener.note(document.id, it->second, &document);
      before.erase(it);
    }
    for (const auto& [id, document] : before) listener.note(document->id, document, nullptr);
  }
  listener.result = std::move(fresh);
  return true;
}

void ListenerRegistry::deliver(QueryListener& listener) {
  if (listener.stale) {
    try {
      readAgain(listener);
    } catch (const StoreUnavailable&) {
      // Read again once the database answers (refreshAll); nothing is delivered meanwhile.
      listener.dirty = false;
      return;
    } catch (const std::exception& e) {
      fail(listener.shared_from_this(), e.what());
      return;
    }
  }
  listener.dirty = false;
  listener.waiting = false;
  auto snapshot = listener.result;  // keeps the delivered result whole whatever the callback writes
  if (!listener.onChanges) return listener.onNext(*snapshot);
  const bool first = !listener.delivered;
  const std::vector<DocumentChange> changes = listener.takeChanges();
  // Changes that undid each other leave nothing to tell.
  if (first || !changes.empty()) listener.onChanges(QuerySnapshot{*snapshot, changes});
}

void ListenerRegistry::deliver(DocumentListener& listener) {
  listener.dirty = false;
  listener.waiting = false;
  const Document snapshot = listener.document;
  listener.onNext(snapshot);
}

bool ListenerRegistry::watches(const std::string& collection, const std::string& id) const {
  return queryListeners_.contains(collection) || documentListeners_.contains(collection + '/' + id);
}

// Each distinct query is read once: the sessions of one store share their queries. The
// listeners of one query take the result as soon as it is read, before the next read can bring
// changes (which then reach them as changes).
void ListenerRegistry::refreshAll() {
  std::vector<std::vector<std::shared_ptr<QueryListener>>> byQuery;
  std::unordered_map<std::string, std::size_t> groupOf;
  for (const auto& [collection, listeners] : queryListeners_) {
    for (const auto& listener : listeners) {
      const auto key = keyOf(listener->query);
      if (!key) {
        byQuery.push_back({listener});
        continue;
      }
      auto [it, added] = groupOf.try_emplace(*key, byQuery.size());
      if (added) byQuery.emplace_back();
      byQuery[it->second].push_back(listener);
    }
  }
  std::vector<std::shared_ptr<DocumentListener>> documents;
  for (const auto& [key, listeners] : documentListeners_) documents.insert(documents.end(), listeners.begin(), listeners.end());

  for (const auto& group : byQuery) {
    try {
      auto fresh = std::make_shared<std::vector<Document>>(runQuery_(group.front()->query));
      for (const auto& listener : group)
        if (listener->active && (replaceResult(*listener, fresh) || listener->waiting)) markDirty(listener);
    } catch (const StoreUnavailable&) {
      throw;
    } catch (const std::exception& e) {
      for (const auto& listener : group) fail(listener, e.what());
    }
  }
  for (const auto& listener : documents) {
    if (!listener->active) continue;
    try {
      Document now = readDocument_(listener->collection, listener->id);
      // A version read that differs from the one held has reached the listener already, as a change.
      if (now.fields == listener->document.fields && !listener->waiting) continue;
      listener->document = std::move(now);
      markDirty(listener);
    } catch (const StoreUnavailable&) {
      throw;
    } catch (const std::exception& e) {
      fail(listener, e.what());
    }
  }
}

void ListenerRegistry::failAll(const std::string& message) {
  std::vector<std::shared_ptr<Listener>> all;
  for (const auto& [collection, listeners] : queryListeners_)
    all.insert(all.end(), listeners.begin(), listeners.end());
  for (const auto& [key, listeners] : documentListeners_)
    all.insert(all.end(), listeners.begin(), listeners.end());
  for (const auto& listener : all) fail(listener, message);
}

void ListenerRegistry::close() {
  for (const auto& [collection, listeners] : queryListeners_)
    for (const auto& listener : listeners) listener->active = false;
  for (const auto& [key, listeners] : documentListeners_)
    for (const auto& listener : listeners) listener->active = false;
  queryListeners_.clear();
  documentListeners_.clear();
  dirty_.clear();
}

}  // namespace vendrika::cloud
