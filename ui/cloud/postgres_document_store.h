#pragma once
// The document store in a PostgreSQL database shared by several server processes. Every write
// announces itself with a notification carrying its collection and id; each process listens,
// reads the document again and brings its own listeners up to date, so every listener of every
// process sees every write. A process's own writes reach its listeners at once instead.
//
// When the database goes away the listeners keep what they hold; the store tries to reach it
// again on the event loop, waiting longer after each failed attempt, and once it listens again
// reads every listener's result again, as writes made meanwhile came with no notification.
// Operations meanwhile fail with StoreUnavailable.
#include "ui/cloud/live_document_store.h"

#include <memory>
#include <string>

namespace vendrika::cloud {

class PostgresConnection;

class PostgresDocumentStore final : public LiveDocumentStore {
 public:
  // Creates the documents table when absent. Throws StoreError when the database cannot be
  // reached.
  PostgresDocumentStore(const std::string& url, boost::asio::io_context& io);
  ~PostgresDocumentStore() override;

 private:
  class ChangeFeed;

  PostgresDocumentStore(std::shared_ptr<PostgresConnection> writer, const std::string& url,
                        boost::asio::io_context& io);
  void changedElsewhere(const std::vector<DocumentKey>& keys);
  bool catchUp();

  std::shared_ptr<PostgresConnection> writer_;
  std::shared_ptr<ChangeFeed> feed_;
};

}  // namespace vendrika::cloud
