#pragma once
// The shared states of the stores operated on this server, one per store and mode: every
// session that operates a store in a mode gets the same state, opened by the first of them.
#include "ui/cloud/document_store.h"
#include "ui/context/shared_store_state.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace vendrika {

class SharedStores {
 public:
  // The state of the store in this mode; it closes when the last holder lets it go.
  std::shared_ptr<SharedStoreState> open(cloud::DocumentStore& documents, const std::string& storeId,
                                         bool isTrainingMode);

 private:
  std::map<std::pair<std::string, bool>, std::weak_ptr<SharedStoreState>> states_;
};

}  // namespace vendrika
