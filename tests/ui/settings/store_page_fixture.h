#pragma once
// The store page as its owner opens it, on the page-test fixture: the owner's store with
// contacts, a second member who is not the owner, and helpers to read what the page stored and
// showed.
#include "tests/ui/app_root_page.h"
#include "ui/common/record.h"

#include <string>

namespace vendrika::testing {

inline constexpr const char* kCashierEmail = "otieno@duka.ke";

inline Json cashierRecord() {
  return Json{{"id", 1}, {"owner", false}, {"details", {{"email", kCashierEmail}}}, {"roles", {{"sale", true}}}};
}

// The owner's store, with contacts and a cashier among the members, open at `url` with the
// owner signed in.
struct StorePage {
  explicit StorePage(const std::string& url = "/settings/my-store", std::string serviceUrl = "http://127.0.0.1:9")
      : app(std::move(serviceUrl)), root(startAppRoot(app, url)) {
    signInToStore(app, root);
    app.store().update("stores", kStoreId,
                       {cloud::FieldChange::set("contacts", {{"email", "duka@mail.ke"}, {"phone", "254700000000"}})});
    app.store().update("storesAdmins", kStoreId,
                       {cloud::FieldChange::arrayUnion("adminsDetails", Json::array({cashierRecord()})),
                        cloud::FieldChange::arrayUnion("admins", Json::array({kCashierEmail}))});
    app.settle();
  }

  Json storeDoc() { return app.store().get("stores", kStoreId).data(); }
  Json adminsDoc() { return app.store().get("storesAdmins", kStoreId).data(); }
  runtime::Overlays& overlays() { return app.session.overlays(); }
  std::string html() { return app.session.html(); }
  // The header of the open alert on top, "" when none is open.
  std::string alertHeader() { return overlays().alerts().empty() ? "" : overlays().alerts().back().options.header; }
  // Another member takes over the page, as after an unlock in multi-user mode.
  void actAs(const Json& adminRecord) {
    root.store().admin = adminRecord;
    app.settle();
  }

  AppFixture app;
  shell::AppRoot& root;
};

inline constexpr const char* kPageId = "root/my-store";

}  // namespace vendrika::testing
