#pragma once
// The live listeners of one store. Each listener keeps its current result in memory (documents
// shared with every other listener) and is brought up to date from the one changed document,
// never by reading its collection again; only a limited result that loses a document is read
// again, because what follows it is not known here. Deliveries are posted to the event loop,
// and the changes of one loop turn reach each listener as one snapshot. A listener of changes
// also keeps, until its next delivery, which documents entered, changed in or left its result.
#include "ui/cloud/document_store.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace boost::asio {
class io_context;
}

namespace vendrika::cloud {

class ListenerRegistry : public std::enable_shared_from_this<ListenerRegistry> {
 public:
  // How the registry reads a listener's first result (and a limited result again).
  using RunQuery = std::function<std::vector<Document>(const Query&)>;
  using ReadDocument = std::function<Document(const std::string& collection, const std::string& id)>;

  ListenerRegistry(boost::asio::io_context& io, RunQuery runQuery, ReadDocument readDocument);
  ~ListenerRegistry();

  Subscription listen(const Query& query, QueryCallback onNext, ErrorCallback onError);
  Subscription listenChanges(const Query& query, QueryChangesCallback onNext, ErrorCallback onError);
  Subscription listenDocument(const std::string& collection, const std::string& id, DocumentCallback onNext,
                              ErrorCallback onError);

  // A document changed (see DocumentCache): brings the listeners it can affect up to date.
  void changed(const std::string& collection, const std::string& id, const DocumentData& before,
               const DocumentData& after);
  // Whether a change of this document can concern any listener.
  bool watches(const std::string& collection, const std::string& id) const;
  // Reads every listener's result again and delivers what differs from what it holds: for
  // listeners that may have missed changes while the database was away. Those whose first
  // read failed then deliver for the first time. Throws StoreUnavailable when the database is
  // away again (a later call reads them all again); any other failure of a listener's read
  // ends that listener, as its error.
  void refreshAll();
  // Every listener reports the message once and stops (their source of changes is lost).
  void failAll(const std::string& message);
  // Stops every listener without a word, for a store that is going away.
  void close();

 private:
  struct Listener;
  struct QueryListener;
  struct DocumentListener;

  Subscription listenQuery(const std::shared_ptr<QueryListener>& listener);
  std::vector<Document> firstResult(const Query& query);
  Subscription attach(const std::shared_ptr<Listener>& listener);
  void detach(const Listener& listener);
  void fail(const std::shared_ptr<Listener>& listener, const std::string& message);
  void update(QueryListener& listener, const std::string& id, const DocumentData& before,
              const DocumentData& after);
  void markDirty(const std::shared_ptr<Listener>& listener);
  void flush();
  bool readAgain(QueryListener& listener);
  bool replaceResult(QueryListener& listener, std::shared_ptr<std::vector<Document>> fresh);
  void deliver(QueryListener& listener);
  void deliver(DocumentListener& listener);

  boost::asio::io_context& io_;
  RunQuery runQuery_;
  ReadDocument readDocument_;
  // Query listeners by collection; document listeners by "collection/id".
  std::unordered_map<std::string, std::vector<std::shared_ptr<QueryListener>>> queryListeners_;
  std::unordered_map<std::string, std::vector<std::shared_ptr<DocumentListener>>> documentListeners_;
  std::vector<std::shared_ptr<Listener>> dirty_;
  bool flushPosted_ = false;
};

}  // namespace vendrika::cloud
