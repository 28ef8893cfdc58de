#pragma once
// The settings pages' test store: the owner Wanjiru and the cashier Otieno, this device's settings
// chosen by the test, and the owner's account signed in on the page asked for.
#include "tests/ui/app_root_page.h"
#include "tests/ui/fixture_file.h"
#include "ui/context/store_members.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vendrika::testing {

inline constexpr const char* kCashierEmail = "otieno@duka.ke";
inline constexpr const char* kOwnerPhone = "254712000001";

inline Json storeMember(int id, const std::string& email, const std::string& name, const std::string& phone,
                        bool owner, Json roles) {
  Json details = {{"email", email}, {"displayName", name}};
  if (!phone.empty()) details["phone"] = phone;
  return Json{{"id", id}, {"owner", owner}, {"details", details}, {"roles", std::move(roles)}};
}

class SettingsStore : public ::testing::Test {
 protected:
  // Opens `url` with this device's settings for the store and the owner's phone as given.
  void open(const std::string& url, const Json& deviceSettings, const std::string& ownerPhone = kOwnerPhone,
            const Json& storeFields = Json::object()) {
    root = &startAppRoot(app, url, 1280);
    addStore(app, kStoreId, "Mama Wanjiru Shop", "mama_wanjiru", kOwnerEmail);
    std::vector<cloud::FieldChange> changes = {
        cloud::FieldChange::set("lastDataCleaned", app.session.clock().now()),
        cloud::FieldChange::set("admins", Json::array({kOwnerEmail, kCashierEmail})),
        cloud::FieldChange::set(
            "adminsDetails",
            Json::array({storeMember(0, kOwnerEmail, "Wanjiru", ownerPhone, true, defaultMemberRoles()),
                         storeMember(1, kCashierEmail, "Otieno", "254712000002", false,
                                     {{"sale", true}, {"receivePayments", true}, {"readReports", true}})}))};
    for (const auto& [name, value] : storeFields.items()) changes.push_back(cloud::FieldChange::set(name, value));
    app.store().update("storesAdmins", kStoreId, changes);
    store().deviceSet(settingsKey(), deviceSettings);
    app.createAccount(kOwnerEmail, "Duka#2024");
    store().signIn(kOwnerEmail, "Duka#2024", [](const std::optional<std::string>&) {});
    app.settle();
  }

  // The member with `id` acts and the lock screen is put away, as a PIN would (the lock screen's
  // own tests check PINs).
  void actAs(int id) {
    for (const Json& member : store().operatingStore["adminsDetails"])
      if (member["id"] == id) store().admin = member;
    store().isPinModelOpen = false;
    app.settle();
  }

  // Changes the member's stored record, as another device would.
  void changeStoredMember(int id, const std::function<void(Json& member)>& change) {
    Json members = app.store().get("storesAdmins", kStoreId).data();
    for (Json& member : members["adminsDetails"])
      if (member["id"] == id) change(member);
    app.store().update("storesAdmins", kStoreId, {cloud::FieldChange::set("adminsDetails", members["adminsDetails"])});
    app.settle();
  }

  StoreContext& store() { return root->store(); }
  std::string settingsKey() const { return std::string("store") + kStoreId; }
  Json deviceSettings() { return store().deviceGet(settingsKey()).value_or(Json()); }
  Json storedMember(int id) {
    for (const Json& member : app.store().get("storesAdmins", kStoreId).data()["adminsDetails"])
      if (member["id"] == id) return member;
    return nullptr;
  }
  std::string html() { return app.session.html(); }
  runtime::Overlays& overlays() { return app.session.overlays(); }
  std::string topAlert() { return overlays().alerts().empty() ? "" : overlays().alerts().back().options.header; }
  std::string lastToast() { return overlays().toasts().empty() ? "" : overlays().toasts().back().options.message; }
  void press(const std::string& button) {
    overlays().pressAlertButton(button);
    app.settle();
  }
  void closeAlerts() {
    while (!overlays().alerts().empty()) overlays().pressAlertButton(0);
    app.settle();
  }
  // Dispatches straight to the page component, past the check of what the page showed: an
  // event a tampered client could send.
  void forge(const std::string& component, const std::string& handler, const std::string& value) {
    runtime::Event event;
    event.value = value;
    html();
    if (auto* page = app.session.session().component(component)) page->dispatch(handler, event);
    app.settle();
  }

  AppFixture app;
  shell::AppRoot* root = nullptr;
};

}  // namespace vendrika::testing
