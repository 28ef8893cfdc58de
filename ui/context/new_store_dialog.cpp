/*
 * Collects a store name, a handle and consent to the terms, and registers the store once the
 * handle proves free. Submitting first queries the stores collection, then calls the store
 * service, whose answer either reports an error or starts a one-second timer that leads to
 * storeCreated(). registering_ and the loading indicator span the path from the service call to
 * its failure or to that last step. The error functions return an empty text for a good value,
 * which the messages, the submit button and registerNewStore() all rely on. The flags that open
 * and close the dialog live in StoreContext.
 */
#include "ui/context/new_store_dialog.h"

#include <algorithm>
#include <exception>

#include "ui/common/plain_text.h"
#include "ui/common/store_handle.h"
#include "ui/common/store_name.h"
#include "ui/context/dialog_parts.h"
#include "ui/context/store_context.h"

namespace vendrika {

using runtime::Attr;
using runtime::Attrs;
using runtime::Event;
using runtime::Html;

namespace {

constexpr const char* kTermsField = "termsAndConditions";
// The fields whose messages show once touched: nothing else is kept, whatever a client sends.
constexpr std::string_view kFormFields[] = {"storeName", "userName", kTermsField};

bool isFormField(std::string_view name) {
  return std::find(std::begin(kFormFields), std::end(kFormFields), name) != std::end(kFormFields);
}

}  // namespace

std::string storeNameError(std::string_view storeName) {
  if (storeName.empty()) return "Store Name is required";
  if (util::characterCount(storeName) > util::kMaxStoreNameLength)
    return "Store Name is too long: at most " + std::to_string(util::kMaxStoreNameLength) + " characters";
  return "";
}

std::string userNameError(std::string_view userName) {
  if (userName.empty()) return "User Name is required";
  if (!std::all_of(userName.begin(), userName.end(), util::isHandleCharacter)) return "Invalid User Name";
  return "";
}

std::string termsError(bool termsAndConditions) {
  return termsAndConditions ? "" : "You must agree to the Corvane Seller's Terms of Service ";
}

NewStoreDialog::NewStoreDialog(runtime::Session& session, StoreContext& store)
    : Component(session), store_(store) {
  handle("registerNewStore", [this](const Event&) { registerNewStore(); });
  handle("blockInvalidCharacters", [this](const Event& e) { blockInvalidCharacters(e.key); });
  handle("touch", [this](const Event& e) {
    if (isFormField(e.arg)) touched_.insert(e.arg);
  });
  handle("close", [this](const Event&) { close(); });
  handle("logout", [this](const Event&) { store_.logout(); });
  handle("sendVerificationAgain", [this](const Event&) { store_.sendVerificationAgain(); });
  bindField("storeName", storeName_);
  bindField("userName", userName_);
  // The checkbox sends "true" when ticked, and any other value counts as not agreed. Marking the
  // field as touched here makes the message appear as soon as the box is unticked, without waiting
  // for the focus to leave.
  bindField(kTermsField, [this](const std::string& value) {
    termsAndConditions_ = value == "true";
    touched_.insert(kTermsField);
  });
}

// Built from the same functions that write the messages, so the button and the texts under the
// fields cannot disagree. A new rule belongs in those functions, not here.
bool NewStoreDialog::formValid() const {
  return storeNameError(storeName_).empty() && userNameError(userName_).empty() &&
         termsError(termsAndConditions_).empty();
}

// Only a single-byte key can pass as a handle character. An accented letter takes two bytes in
// UTF-8, so it is reported, while an empty key has nothing to name and is ignored.
void NewStoreDialog::blockInvalidCharacters(const std::string& key) {
  if (key.empty() || (key.size() == 1 && util::isHandleCharacter(key[0]))) return;
  store_.corvane.presentToast({"invalid character:" + key, "", "top", 2000, "danger"});
}

// Keeps what was typed, so reopening the dialog shows the same form; only storeCreated() empties
// it.
void NewStoreDialog::close() {
  store_.isNewStoreModalOpen = false;
  // Without an operating store, closing would leave nothing to do: go back to the choice.
  if (!store_.hasOperatingStore()) store_.isSelectStoreModalOpen = true;
}

void NewStoreDialog::registerNewStore() {
  // Repeats the condition that disables the button, since a submit event can still arrive from a
  // page drawn before the state changed.
  if (registering_ || !formValid()) return;

  std::vector<cloud::Document> sameHandle;
  // A handle typed as MyShop is looked up as myshop. The query comes before registering_ is set
  // and the indicator is shown, so a failure or a taken handle can return with nothing to undo.
  try {
    sameHandle =
        store_.documents().query(cloud::Query("stores").where("userName", "==", util::lowerCase(userName_)));
  } catch (const std::exception& e) {
    store_.corvane.presentToast({e.what(), "", "top", 2000, "danger"});
    return;
  }
  if (!sameHandle.empty()) {
    runtime::AlertOptions alert;
    alert.header = "Error";
    alert.message = "username " + userName_ + " already taken";
    alert.buttons.push_back({"OK", "", nullptr});
    store_.corvane.presentAlert(std::move(alert));
    return;
  }

  // From here on, each way out has to clear registering_ and dismiss the indicator: the failed
  // answer does so itself, and a good one leaves it to storeCreated().
  registering_ = true;
  loading_ = store_.corvane.presentLoading({"opening new store", 120000, "corvane-loading"});
  const Json form{{"storeName", storeName_}, {"userName", userName_}, {kTermsField, termsAndConditions_}};
  std::weak_ptr<bool> alive = alive_;
  store_.callStoreService(
      endpoints::addStoreUrl, Json{{"store", form}}, [this, alive](const cloud::ServiceAnswer& answer) {
        // Must come before any use of `this`: the answer may arrive after the dialog and its
        // members are gone.
        if (alive.expired()) return;
        if (!answer.ok()) {
          store_.corvane.presentToast({"Error: check internet connectivity ", "", "top", 2000, "danger"});
          store_.corvane.dismissLoading(loading_);
          registering_ = false;
          return;
        }
        // The indicator stays up and registering_ stays set during this second, so a further
        // submit is still refused.
        storeCreatedTimer_ = session().setTimeout(1000, [this] { storeCreated(); });
      });
}

void NewStoreDialog::storeCreated() {
  store_.deviceRemove("preferred-store");
  // The user may have signed out during the one-second wait, so the account is tested again before
  // its address is read.
  if (store_.signedInUser) store_.getUserStores(store_.signedInUser->email);
  session().router().navigate("/items");
  store_.corvane.dismissLoading(loading_);
  registering_ = false;
  // Has to run before the form is cleared below, because the message still needs storeName_.
  store_.corvane.presentToast({"Store " + storeName_ + " is ready", "", "top", 2000, "success"});
  // The dialog stays mounted: a later store starts from an empty form.
  storeName_.clear();
  userName_.clear();
  termsAndConditions_ = false;
  // Empty fields are errors too, so without this the cleared form would show its "required"
  // messages straight away.
  touched_.clear();
}

void NewStoreDialog::render(Html& html) {
  if (!store_.isNewStoreModalOpen) {
    html.el("app-new-store", {Attr::flag("hidden", true)});
    return;
  }
  const AppConfig& config = store_.services().config;
  html.el("app-new-store", {{"class", "new-store-dialog"}, {"role", "dialog"}, {"aria-modal", "true"}}, [&] {
    html.el("header", {{"class", "new-store-bar"}}, [&] {
      // An account with no store yet gets no way to close the dialog; logging out is what the bar
      // offers instead.
      if (!store_.signedInUserStores.empty()) {
        html.el("button",
                {{"class", "icon-button"},
                 {"type", "button"},
                 {"aria-label", "Close"},
                 runtime::on("click", "close")},
                [&] { outlineIcon(html, "close"); });
      }
      html.el("h1", {{"class", "new-store-title"}}, " Register new store ");
      logoutControl(html);
    });
    html.el("div", {{"class", "new-store-card"}}, [&] {
      productIcon(html, "new-store-logo");
      // An invited member lands here before the address is verified: the store they were
      // invited to is one link away, not a new one to make.
      if (store_.storesAwaitingVerification > 0 && store_.signedInUser)
        verificationNotice(html, store_.signedInUser->email);
      html.el(
          "form",
          {{"class", "new-store-form"},
           runtime::on("submit", "registerNewStore"),
           Attr::flag("novalidate", true)},
          [&] {
            renderField(html, "storeName", "Store Name*", storeName_, storeNameError(storeName_), false);
            renderField(html, "userName", "Store's User Name*", userName_, userNameError(userName_), true);
            renderTerms(html);
            html.el("button",
                    {{"class", "new-store-submit"},
                     {"type", "submit"},
                     Attr::flag("disabled", registering_ || !formValid())},
                    " Register ");
          });
    });
    html.el("footer", {{"class", "powered-by"}}, [&] {
      html.el("span", {}, "Powered by:");
      html.el("a", {{"href", config.makerUrl}, {"target", "_blank"}, {"rel", "noopener"}},
              [&] { productIcon(html, "maker-logo"); });
    });
  });
}

// The name serves as the binding, as the end of the id and as the argument of the touch handler,
// so it must be one of kFormFields or its message never shows.
void NewStoreDialog::renderField(Html& html, const std::string& name, const std::string& label,
                                 const std::string& value, const std::string& error, bool handleKeys) {
  const std::string id = "new-store-" + name;
  html.el("div", {{"class", "auth-field"}}, [&] {
    html.el("label", {{"class", "auth-label"}, {"for", id}}, label);
    Attrs input = runtime::binding(name, value);
    input.insert(input.end(), {{"id", id}, {"type", "text"}, {"autocomplete", "off"}, runtime::arg(name)});
    // The key filter refuses characters in the page and raises "refused", which leads to the toast
    // in blockInvalidCharacters(). This input listens to two events, so they are attached together
    // with onAll.
    if (handleKeys) {
      input.push_back(runtime::keyFilter("handle"));
      input.emplace_back("maxlength", std::to_string(util::kMaxHandleLength));
      input.push_back(runtime::onAll({{"focusout", "touch"}, {"refused", "blockInvalidCharacters"}}));
    } else {
      input.emplace_back("maxlength", std::to_string(util::kMaxStoreNameLength));
      input.push_back(runtime::on("focusout", "touch"));
    }
    html.el("input", input);
    renderMessage(html, name, error);
  });
}

void NewStoreDialog::renderTerms(Html& html) {
  const std::string id = std::string("new-store-") + kTermsField;
  html.el("div", {{"class", "auth-field"}}, [&] {
    html.el("div", {{"class", "terms-row"}}, [&] {
      html.el("span", {}, [&] {
        html.text("I have read and agreed to ");
        html.el("a",
                {{"href", store_.services().config.termsUrl}, {"target", "_blank"}, {"rel", "noopener"}},
                "Vendrika POS Terms and conditions");
      });
      // The value is the fixed text that the handler compares with, not the current state; whether
      // the box is ticked goes out separately in the checked flag.
      Attrs box = runtime::binding(kTermsField, "true");
      box.insert(box.end(), {{"id", id},
                             {"type", "checkbox"},
                             {"aria-label", "I agree to the terms and conditions"},
                             Attr::flag("checked", termsAndConditions_),
                             runtime::on("focusout", "touch"),
                             runtime::arg(kTermsField)});
      html.el("input", box);
    });
    renderMessage(html, kTermsField, termsError(termsAndConditions_));
  });
}

// The error is worked out on every drawing, but it stays hidden until the field is touched, so a
// fresh form opens without complaints while its button is already disabled.
void NewStoreDialog::renderMessage(Html& html, const std::string& name, const std::string& error) {
  if (!error.empty() && touched_.count(name)) html.el("p", {{"class", "auth-error"}}, error);
}

}  // namespace vendrika
