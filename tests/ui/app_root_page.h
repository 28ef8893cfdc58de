#pragma once
// Page tests of the whole UI: the app root as the server builds it, on the test fixture, and a
// store whose owner is signed in.
#include "tests/ui/app_fixture.h"
#include "tests/ui/store_dialogs_page.h"
#include "ui/shell/app_root.h"

#include <string>

namespace vendrika::testing {

inline shell::AppRoot& startAppRoot(AppFixture& app, const std::string& url = "/", int windowWidth = 1024) {
  shell::AppRoot* root = nullptr;
  app.session.start(
      url,
      [&](runtime::Session& s) {
        auto made = shell::makeAppRoot(s, app.services);
        root = static_cast<shell::AppRoot*>(made.get());
        return made;
      },
      windowWidth);
  app.settle();
  return *root;
}

inline constexpr const char* kOwnerEmail = "wanjiru@duka.ke";
inline constexpr const char* kStoreId = "store-1";

// Makes the owner's account and store (cleaned recently, so opening it calls no service) and
// signs the page in: the store then operates.
inline void signInToStore(AppFixture& app, shell::AppRoot& root) {
  addStore(app, kStoreId, "Mama Wanjiru Shop", "mama_wanjiru", kOwnerEmail);
  app.store().update("storesAdmins", kStoreId, {cloud::FieldChange::set("lastDataCleaned", app.session.clock().now())});
  app.createAccount(kOwnerEmail, "Duka#2024");
  root.store().signIn(kOwnerEmail, "Duka#2024", [](const std::optional<std::string>&) {});
  app.settle();
}

inline constexpr const char* kMemberEmail = "otieno@duka.ke";

// The owner's store with a second member holding `roles` (the rights as `roles` names them), as
// the store holds them; the page is signed in as that member.
inline void signInAsMember(AppFixture& app, shell::AppRoot& root, const Json& roles) {
  addStore(app, kStoreId, "Mama Wanjiru Shop", "mama_wanjiru", kOwnerEmail);
  const Json member{{"id", 1}, {"owner", false}, {"details", {{"email", kMemberEmail}, {"displayName", "Otieno"}}},
                    {"roles", roles}};
  app.store().update("storesAdmins", kStoreId,
                     {cloud::FieldChange::set("lastDataCleaned", app.session.clock().now()),
                      cloud::FieldChange::arrayUnion("admins", Json::array({kMemberEmail})),
                      cloud::FieldChange::arrayUnion("adminsDetails", Json::array({member}))});
  app.createAccount(kMemberEmail, "Duka#2024");
  root.store().signIn(kMemberEmail, "Duka#2024", [](const std::optional<std::string>&) {});
  app.settle();
}

// Gives the member `roles` instead, as the owner does on another device.
inline void setMemberRoles(AppFixture& app, const Json& roles) {
  Json details = app.store().get("storesAdmins", kStoreId).data()["adminsDetails"];
  for (Json& record : details)
    if (record["details"]["email"] == kMemberEmail) record["roles"] = roles;
  app.store().update("storesAdmins", kStoreId, {cloud::FieldChange::set("adminsDetails", details)});
}

}  // namespace vendrika::testing
