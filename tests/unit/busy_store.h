/*
 * Wraps a store and passes calls straight through, except that get() runs a hook between reading a
 * document and returning it. When the hook writes that document, the caller is left holding a
 * stale copy, as if another till had been quicker. A test sets the hook and the count, then runs
 * the code whose write has to cope. Queries, listeners and the read inside modify() go to the
 * wrapped store directly, so they neither run the hook nor use up the count.
 */
#pragma once
// A document store that lets another device write after each of the next `times` reads of a
// document: what a write made from fresh reads must survive.
#include "ui/cloud/document_store.h"

#include <functional>
#include <string>
#include <vector>

namespace vendrika::testing {

class BusyStore final : public cloud::DocumentStore {
 public:
  explicit BusyStore(cloud::DocumentStore& inner) : inner_(inner) {}
  // While this is empty, get() is a plain read and `times` is not used up.
  std::function<void()> otherDevice;
  // With 2, the first two reads are followed by the hook and the third is undisturbed, so a retry
  // loop can come to an end.
  int times = 0;

  cloud::Document get(const std::string& c, const std::string& id) override {
    // Read before the hook runs, so what is returned lacks the hook's write.
    cloud::Document document = inner_.get(c, id);
    if (times > 0 && otherDevice) {
      // Counted down before the call, so a hook that itself reads through this store cannot
      // recurse without end.
      --times;
      otherDevice();
    }
    return document;
  }
  bool commit(const cloud::WriteBatch& batch) override { return inner_.commit(batch); }
  std::string add(const std::string& c, const Json& data) override { return inner_.add(c, data); }
  void set(const std::string& c, const std::string& id, const Json& data) override { inner_.set(c, id, data); }
  void update(const std::string& c, const std::string& id, const std::vector<cloud::FieldChange>& changes) override {
    inner_.update(c, id, changes);
  }
  void remove(const std::string& c, const std::string& id) override { inner_.remove(c, id); }
  bool create(const std::string& c, const std::string& id, const Json& data) override { return inner_.create(c, id, data); }
  bool updateIf(const std::string& c, const std::string& id, const std::string& path, const Json& expected,
                const std::vector<cloud::FieldChange>& changes) override {
    return inner_.updateIf(c, id, path, expected, changes);
  }
  bool modify(const std::string& c, const std::string& id, const cloud::DocumentEdit& edit) override {
    return inner_.modify(c, id, edit);
  }
  std::vector<cloud::Document> query(const cloud::Query& query) override { return inner_.query(query); }
  std::shared_ptr<cloud::DocumentReader> workerReader() override { return inner_.workerReader(); }
  cloud::Subscription listen(const cloud::Query& query, cloud::QueryCallback onNext, cloud::ErrorCallback onError) override {
    return inner_.listen(query, std::move(onNext), std::move(onError));
  }
  cloud::Subscription listenChanges(const cloud::Query& query, cloud::QueryChangesCallback onNext,
                                    cloud::ErrorCallback onError) override {
    return inner_.listenChanges(query, std::move(onNext), std::move(onError));
  }
  cloud::Subscription listenDocument(const std::string& c, const std::string& id, cloud::DocumentCallback onNext,
                                     cloud::ErrorCallback onError) override {
    return inner_.listenDocument(c, id, std::move(onNext), std::move(onError));
  }

 private:
  // Not owned: the wrapped store has to outlive this one.
  cloud::DocumentStore& inner_;
};

}  // namespace vendrika::testing
