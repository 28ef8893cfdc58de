#pragma once
// The document store over a backend's table: validation, the documents' semantics, shared
// parsed documents and live listeners. Both backends are this class over their own table, so
// they behave alike in every rule.
#include "ui/cloud/document_cache.h"
#include "ui/cloud/document_store.h"
#include "ui/cloud/document_table.h"
#include "ui/cloud/listener_registry.h"

#include <memory>
#include <vector>

namespace vendrika::cloud {

class LiveDocumentStore : public DocumentStore {
 public:
  // `openReadingTable` opens the tables of the worker reader.
  LiveDocumentStore(std::unique_ptr<DocumentTable> table, TableOpener openReadingTable,
                    boost::asio::io_context& io);
  ~LiveDocumentStore() override;

  std::string add(const std::string& collection, const Json& data) override;
  void set(const std::string& collection, const std::string& id, const Json& data) override;
  void update(const std::string& collection, const std::string& id,
              const std::vector<FieldChange>& changes) override;
  void remove(const std::string& collection, const std::string& id) override;
  bool create(const std::string& collection, const std::string& id, const Json& data) override;
  bool updateIf(const std::string& collection, const std::string& id, const std::string& path,
                const Json& expected, const std::vector<FieldChange>& changes) override;
  bool modify(const std::string& collection, const std::string& id, const DocumentEdit& edit) override;
  bool commit(const WriteBatch& batch) override;
  Document get(const std::string& collection, const std::string& id) override;
  std::vector<Document> query(const Query& query) override;
  std::shared_ptr<DocumentReader> workerReader() override;
  Subscription listen(const Query& query, QueryCallback onNext, ErrorCallback onError = {}) override;
  Subscription listenChanges(const Query& query, QueryChangesCallback onNext, ErrorCallback onError = {}) override;
  Subscription listenDocument(const std::string& collection, const std::string& id, DocumentCallback onNext,
                              ErrorCallback onError = {}) override;

 protected:
  // Reads documents changed outside this store again, when a listener may care, and passes the
  // changes to the listeners.
  void reload(const std::vector<DocumentKey>& keys);
  // Every listener reports the message once and stops.
  void failListeners(const std::string& message);
  // Reads every listener's result again, for a backend that may have missed changes made
  // elsewhere (see ListenerRegistry::refreshAll).
  void refreshListeners();
  // Called before a listener reads its first result: a backend whose changes can come from
  // elsewhere makes sure it is watching them, or throws StoreError.
  virtual void watchChanges() {}

 private:
  enum class Edited { Missing, Unchanged, Changed };
  Edited edit(const std::string& collection, const std::string& id, const DocumentEdit& edit);
  // Runs `body` as one transaction of the table, refusing writes through this store meanwhile.
  void transaction(const std::function<void()>& body);
  void checkWritable() const;

  std::unique_ptr<DocumentTable> table_;
  TableOpener openReadingTable_;
  std::shared_ptr<DocumentReader> reader_;  // made when first asked for; its pool is kept for the next
  bool inTransaction_ = false;
  std::shared_ptr<ListenerRegistry> listeners_;
  DocumentCache cache_;
};

}  // namespace vendrika::cloud
