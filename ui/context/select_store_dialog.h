#pragma once
// app-select-store: the full-screen store selection, open while `isSelectStoreModalOpen`. One
// card per store the account belongs to, a card that opens the new-store dialog, and the
// account bar with its sign-out control.
#include <string>

#include "ui/common/record.h"
#include "ui/runtime/component.h"

namespace vendrika {

class StoreContext;

class SelectStoreDialog : public runtime::Component {
 public:
  SelectStoreDialog(runtime::Session& session, StoreContext& store);

  void render(runtime::Html& html) override;

 private:
  // Opens the store of `signedInUserStores` with this id, remembering it as the device's
  // preferred store; a store already operating is left by reloading the page a second later.
  void selectStore(const std::string& storeId);
  void registerNewStore();

  void renderAccountBar(runtime::Html& html);
  void renderStoreCard(runtime::Html& html, const Json& entry);

  StoreContext& store_;
};

}  // namespace vendrika
