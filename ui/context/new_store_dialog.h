#pragma once
// app-new-store: the full-screen dialog that creates a store through the store service, open
// while `isNewStoreModalOpen`. The store's handle must be free (tested in lower case, as the
// service stores it); the dialog closes when the new store's document arrives.
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "ui/runtime/clock.h"
#include "ui/runtime/component.h"

namespace vendrika {

class StoreContext;

// The messages under the form's fields; empty when the value is acceptable.
std::string storeNameError(std::string_view storeName);  // required; at most kMaxStoreNameLength characters
std::string userNameError(std::string_view userName);  // required; letters, digits and '_' only
std::string termsError(bool termsAndConditions);

class NewStoreDialog : public runtime::Component {
 public:
  NewStoreDialog(runtime::Session& session, StoreContext& store);

  void render(runtime::Html& html) override;

  // The form's fields touched so far: their messages show.
  const std::set<std::string>& touched() const { return touched_; }

 private:
  bool formValid() const;
  void registerNewStore();
  // The toast naming a key the handle field refused.
  void blockInvalidCharacters(const std::string& key);
  void close();
  // One second after the service made the store: find it among the account's stores again.
  void storeCreated();

  void renderField(runtime::Html& html, const std::string& name, const std::string& label,
                   const std::string& value, const std::string& error, bool handleKeys);
  void renderTerms(runtime::Html& html);
  void renderMessage(runtime::Html& html, const std::string& name, const std::string& error);

  StoreContext& store_;
  std::string storeName_;
  std::string userName_;
  bool termsAndConditions_ = false;
  std::set<std::string> touched_;
  int loading_ = 0;
  // From the tap that sends the store to the service until its answer is handled: a second tap
  // meanwhile would ask for the same handle again and fail.
  bool registering_ = false;
  runtime::Timer storeCreatedTimer_;
  // Answers of the store service check it, so they do nothing once the dialog is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vendrika
