/*
 * Draws the store selection and acts on its clicks. The constructor binds action names to
 * handlers, and the buttons drawn by `render` name the action they trigger; a store card also
 * carries its store's id, which comes back as the event's argument. What is shown, the open flags
 * included, is read from the `StoreContext` at each drawing.
 */
#include "ui/context/select_store_dialog.h"

#include "ui/context/dialog_parts.h"
#include "ui/context/store_context.h"

namespace vendrika {

using runtime::Attr;
using runtime::Event;
using runtime::Html;

SelectStoreDialog::SelectStoreDialog(runtime::Session& session, StoreContext& store)
    : Component(session), store_(store) {
  // These names must match the ones the drawn buttons pass to `runtime::on`.
  handle("selectStore", [this](const Event& e) { selectStore(e.arg); });
  handle("logout", [this](const Event&) { store_.logout(); });
  handle("registerNewStore", [this](const Event&) { registerNewStore(); });
  handle("sendVerificationAgain", [this](const Event&) { store_.sendVerificationAgain(); });
}

// An id that is not in the list does nothing.
void SelectStoreDialog::selectStore(const std::string& storeId) {
  for (const Json& entry : store_.signedInUserStores) {
    if (text(entry, "id") != storeId) continue;
    const Json chosen = entry;  // the list may be rebuilt while the store opens
    // The open store's listeners and lists belong to it; a fresh page opens the new one.
    if (store_.hasOperatingStore()) store_.reloadAfter(1000);
    // Also runs when a reload was just asked for: the second's delay leaves time to remember the
    // choice before the page goes.
    store_.deviceSet("preferred-store", storeId);
    store_.getSelectedStoreChanges(chosen);
    // The loop must end here, since the list it walks may have been rebuilt.
    return;
  }
}

void SelectStoreDialog::registerNewStore() {
  store_.isSelectStoreModalOpen = false;
  store_.isNewStoreModalOpen = true;
}

void SelectStoreDialog::render(Html& html) {
  if (!store_.isSelectStoreModalOpen) {
    // While closed, the element stays in the page but hidden and empty.
    html.el("app-select-store", {Attr::flag("hidden", true)});
    return;
  }
  html.el("app-select-store", {{"class", "store-dialog"}, {"role", "dialog"}, {"aria-modal", "true"}}, [&] {
    renderAccountBar(html);
    html.el("h1", {{"class", "store-heading"}}, "Select Store to Continue");
    // The second test guards the email read below it, since `signedInUser` may be empty.
    if (store_.storesAwaitingVerification > 0 && store_.signedInUser)
      verificationNotice(html, store_.signedInUser->email);
    html.el("div", {{"class", "store-grid"}}, [&] {
      for (const Json& entry : store_.signedInUserStores) renderStoreCard(html, entry);
      // Drawn after the store cards and outside their loop, so an account without stores still has
      // a way on.
      html.el("button",
              {{"class", "store-card store-card-new"},
               {"type", "button"},
               runtime::on("click", "registerNewStore")},
              [&] {
                html.el("span", {{"class", "store-logo"}}, [&] { outlineIcon(html, "storefront"); });
                html.el("span", {{"class", "store-name"}}, "Create New");
                html.el("span", {{"class", "store-handle"}}, "Add new business");
              });
    });
  });
}

void SelectStoreDialog::renderAccountBar(Html& html) {
  // With nobody signed in, an empty account is drawn: the person icon, and blank name and email.
  const cloud::Account account = store_.signedInUser.value_or(cloud::Account{});
  html.el("header", {{"class", "account-bar"}}, [&] {
    if (account.photoURL.empty()) {
      html.el("span", {{"class", "account-photo"}}, [&] { outlineIcon(html, "person"); });
    } else {
      html.el("img", {{"class", "account-photo"}, {"src", account.photoURL}, {"alt", ""}});
    }
    html.el("div", {{"class", "account-who"}}, [&] {
      html.el("strong", {}, account.displayName);
      html.el("span", {}, account.email);
    });
    logoutControl(html);
  });
}

void SelectStoreDialog::renderStoreCard(Html& html, const Json& entry) {
  // Empty text picks the storefront icon instead of an image.
  const std::string logo = text(field(field(entry, "logo"), "small"));
  html.el("button",
          {{"class", "store-card"},
           {"type", "button"},
           runtime::on("click", "selectStore"),
           runtime::arg(text(entry, "id"))},
          [&] {
            if (logo.empty()) {
              html.el("span", {{"class", "store-logo"}}, [&] { outlineIcon(html, "storefront"); });
            } else {
              // The empty `alt` keeps screen readers from announcing the image; the store's name
              // follows as text.
              html.el("img", {{"class", "store-logo"}, {"src", logo}, {"alt", ""}});
            }
            html.el("span", {{"class", "store-name"}}, text(entry, "name"));
            html.el("span", {{"class", "store-handle"}}, "@" + text(entry, "userName"));
          });
}

}  // namespace vendrika
