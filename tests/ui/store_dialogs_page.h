#pragma once
// A page whose root holds the store context and the three dialogs that stand before a store
// operates, mounted as the shell mounts them, and helpers that put accounts and stores in the
// test's cloud.
#include <chrono>
#include <string>

#include "tests/ui/app_fixture.h"
#include "ui/context/store_context.h"
#include "ui/context/login_dialog.h"
#include "ui/context/new_store_dialog.h"
#include "ui/context/select_store_dialog.h"

namespace vendrika::testing {

class StoreDialogsPage : public runtime::Component {
 public:
  StoreDialogsPage(runtime::Session& session, AppServices& services)
      : Component(session),
        store(session, services),
        login(session, store),
        selectStore(session, store),
        newStore(session, store) {}

  void render(runtime::Html& html) override {
    ++renders;
    html.el("main", {}, [&] {
      html.mount(login, "login");
      html.mount(selectStore, "select");
      html.mount(newStore, "new-store");
    });
  }

  StoreContext store;
  LoginDialog login;
  SelectStoreDialog selectStore;
  NewStoreDialog newStore;
  // Every answer that reaches the page renders it, so a test can wait for one.
  int renders = 0;
};

// Component ids of the dialogs, for handlers two of them share (logout, registerNewStore).
inline constexpr const char* kSelectStoreId = "root/select";
inline constexpr const char* kNewStoreId = "root/new-store";

inline StoreDialogsPage& openStoreDialogs(AppFixture& app, const std::string& url = "/sale") {
  StoreDialogsPage* page = nullptr;
  app.session.start(url, [&](runtime::Session& s) {
    auto root = std::make_unique<StoreDialogsPage>(s, app.services);
    page = root.get();
    return root;
  });
  app.settle();
  return *page;
}

// Makes the account and signs the page in with it.
inline void signUp(AppFixture& app, StoreDialogsPage& page, const std::string& email,
                   const std::string& password = "Duka#2024") {
  app.createAccount(email, password);
  page.store.signIn(email, password, [](const std::optional<std::string>&) {});
  app.settle();
}

// A store the account `email` owns: its store document and its store-admins document.
inline void addStore(AppFixture& app, const std::string& id, const std::string& name,
                     const std::string& handle, const std::string& email) {
  app.store().set("stores", id, Json{{"name", name}, {"userName", handle}});
  app.store().set("storesAdmins", id,
                  Json{{"name", name},
                       {"admins", Json::array({email})},
                       {"adminsDetails",
                        Json::array({Json{{"id", 0}, {"owner", true}, {"details", {{"email", email}}}}})}});
}

// Runs the loop, with the threads that answer it, until `done` holds or ten seconds pass.
template <typename Done>
bool runUntil(AppFixture& app, Done done) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < giveUp) {
    app.io.restart();
    app.io.run_for(std::chrono::milliseconds(5));
    app.settle();
  }
  return done();
}

inline bool contains(const std::string& html, const std::string& part) {
  return html.find(part) != std::string::npos;
}

// The opening tag of the first element of `html` that holds `marker` (an attribute as written,
// such as data-bind="phone"); empty when none does.
inline std::string tagWith(const std::string& html, const std::string& marker) {
  const auto at = html.find(marker);
  if (at == std::string::npos) return "";
  const auto open = html.rfind('<', at);
  return html.substr(open, html.find('>', at) - open + 1);
}

// Whether the input holding `marker` is a `type` input typed on a phone's numeric keyboard.
inline bool opensNumericKeyboard(const std::string& html, const std::string& marker, const std::string& type) {
  const std::string tag = tagWith(html, marker);
  return contains(tag, "<input") && contains(tag, "type=\"" + type + "\"") && contains(tag, "inputmode=\"numeric\"") &&
         contains(tag, "pattern=\"[0-9]*\"") && contains(tag, "data-keys=\"digits\"");
}

inline runtime::Event keyEvent(const std::string& key) {
  runtime::Event event;
  event.key = key;
  return event;
}

}  // namespace vendrika::testing
