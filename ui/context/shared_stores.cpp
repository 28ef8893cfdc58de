/*
 * Hands out one live state per store and mode. The map holds the states weakly, so the sessions
 * alone keep them alive, and each call first drops expired entries.
 */
#include "ui/context/shared_stores.h"

namespace vendrika {

std::shared_ptr<SharedStoreState> SharedStores::open(cloud::DocumentStore& documents, const std::string& storeId,
                                                     bool isTrainingMode) {
  std::erase_if(states_, [](const auto& entry) { return entry.second.expired(); });
  std::weak_ptr<SharedStoreState>& held = states_[{storeId, isTrainingMode}];
  if (auto state = held.lock()) return state;
  auto state = std::make_shared<SharedStoreState>(documents, storeId, isTrainingMode);
  state->open();
  // Recorded only after `open` returned, so a failed opening is not handed to the next session.
  held = state;
  return state;
}

}  // namespace vendrika
