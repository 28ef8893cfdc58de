#pragma once
// app-my-store: the owner's page of the store's profile (name, contacts, location, logo), the
// store-wide switches the sale screens obey, the payment accounts, and the M-Pesa till or
// pay-bill number customers pay into (whose payments reach the store once it is proven the
// store's own). Anyone but the owner sees an empty page, and every
// handler checks the acting admin again: in multi-user mode another member may be acting by the
// time a control or an alert is used.
#include "ui/context/store_context.h"
#include "ui/runtime/component.h"

#include <map>
#include <memory>
#include <string>

namespace vendrika {

class MyStorePage : public runtime::Component {
 public:
  MyStorePage(runtime::Session& session, StoreContext& store);
  ~MyStorePage() override { *alive_ = false; }
  void render(runtime::Html& html) override;

  // ---- the profile's text fields ("name", "email", "phone"), saved when they lose focus ----
  void enterField(const std::string& name);
  void leaveField(const std::string& name, const std::string& value);
  // The location chip: the device's position, or one typed where the page may not ask for it.
  void changeLocation();
  // "update Logo": a picture the user chooses, made into the big and small logo.
  void updateLogo();
  // One of the store-wide switches (kSwitches of the page).
  void setSwitch(const std::string& name, bool on);

  // ---- payment accounts ----
  void openNewAccount();
  void openAccount(std::size_t position);
  void closeAccountDialog();
  void saveAccount();
  void removeAccount();

  // ---- the M-Pesa number, set through the store service ----
  void saveShortCode();
  // Proves the saved number the store's with the code of a recent payment made to it, so that
  // its payments reach the store.
  void proveShortCode();

 private:
  void renderProfile(runtime::Html& html);
  void renderPaymentOptions(runtime::Html& html);
  void renderShortCode(runtime::Html& html);
  void renderAccountDialog(runtime::Html& html);
  void renderTextField(runtime::Html& html, const std::string& name, const char* label, const char* type,
                       bool digitsOnly = false);
  // The value of the field as stored; what the input shows when it is not being edited.
  std::string storedValue(const std::string& name) const;
  std::string shownValue(const std::string& name) const;
  // Asks "Change Store ... !" and, on "change", writes `value` through `write`.
  void askChange(const std::string& name, const char* header, const std::string& from, const std::string& value);
  void writeField(const std::string& name, const std::string& value);
  void writeName(const std::string& name);
  void writeContact(const std::string& key, const Json& value);
  void askTypedPosition();
  void storeLogo(const std::string& bigDataUrl, const std::string& smallDataUrl);
  void confirmRemoval(const Json& account);
  void showError(const std::string& message);

  StoreContext& store_;
  // Text of a field being edited or waiting for its question, by field name; the stored value
  // shows otherwise.
  std::map<std::string, std::string> edited_;
  // The value each field had when it gained focus, so a refused or cancelled change goes back.
  std::map<std::string, std::string> focusValue_;

  bool isAccountModalOpen = false;
  Json accountShown_;  // the account in the dialog; null for a new one
  std::string accountName_;
  std::string accountNumber_;
  std::string accountBBF_;

  std::string shortCode_;
  std::string shortCodeKind_;
  std::string proofCode_;

  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vendrika
