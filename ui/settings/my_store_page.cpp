/*
 * Lets the owner edit the store's profile, logo, switches, payment accounts and M-Pesa number.
 * Name, contacts, logo and switches are written to the cloud first and then copied into
 * operatingStore, from which the page is drawn, so a failed write leaves the old value on show.
 * Contacts and logo go to the "stores" document, switches to "storesAdmins", and the name to both.
 * Unsaved input stays in members of the page until an answer settles it. Answers that come later
 * test again that the page still exists, that the owner still acts, or both, before they change
 * anything.
 */
#include "ui/settings/my_store_page.h"

#include "ui/catalogue/item_checks.h"
#include "ui/cloud/store_service_paths.h"
#include "ui/common/data_url.h"
#include "ui/common/date_string.h"
#include "ui/common/input_checks.h"
#include "ui/common/phone_number.h"
#include "ui/common/picture_processing.h"
#include "ui/cloud/file_storage.h"
#include "ui/kit/alert_text.h"
#include "ui/kit/form_fields.h"
#include "ui/kit/icons.h"
#include "ui/kit/page_header.h"
#include "ui/runtime/console.h"
#include "ui/settings/payment_accounts.h"
#include "ui/settings/store_rights.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <optional>

namespace vendrika {

using kit::Icon;
using runtime::Event;
using runtime::Html;

namespace {
constexpr const char* kPensiveFace = "\xF0\x9F\x98\x94";
constexpr const char* kWarningSign = "\xE2\x9A\xA0\xEF\xB8\x8F";
// Service calls wait this long at most.
constexpr int kServiceWaitMs = 120000;

// `field` is both the key in the store's record and the argument the browser sends back with the
// event, so the two sides cannot drift apart.
struct Switch {
  const char* field;
  const char* label;
};
// The store-wide switches, in the order the page shows them: two under the profile, three under
// the payment options.
constexpr std::array<Switch, 5> kSwitches = {{{"negotiatePrice", "Negotiate Price"},
                                              {"disableTrainingMode", "Disable Training Mode"},
                                              {"allowCash", "Allow Cash"},
                                              {"allowCredit", "Allow Credit"},
                                              {"allowTotalDiscount", "Allow Discount"}}};

// The name arrives as an event argument; enterField() and leaveField() ignore anything but these
// three.
bool isTextField(const std::string& name) { return name == "name" || name == "email" || name == "phone"; }

// An empty string counts as blank too, because all_of is true for an empty range. Taking unsigned
// char keeps isspace defined for bytes beyond ASCII.
bool isBlank(const std::string& value) {
  return std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isspace(c); });
}

// A coordinate as typed or reported: a finite number within [-limit, limit].
std::optional<double> coordinate(const Json& value, double limit) {
  // With a limit of 90, the text "-1.5" gives -1.5, while "91", "12N" and null give nothing.
  // Nothing is kept apart from 0, which is a valid coordinate.
  std::optional<double> number;
  if (value.is_number()) number = value.get<double>();
  else if (value.is_string() && !value.get<std::string>().empty()) {
    char* end = nullptr;
    const std::string typed = value.get<std::string>();
    const double parsed = std::strtod(typed.c_str(), &end);
    // Reaching the terminator means the whole text was read. Empty text would pass this test as 0,
    // which is why the branch above leaves it out.
    if (end && *end == '\0') number = parsed;
  }
  // strtod reads "nan" and "inf" as well. A NaN is not greater than any limit, so the range test
  // alone would let it through.
  if (!number || !std::isfinite(*number) || std::abs(*number) > limit) return std::nullopt;
  return number;
}

// All switches share the one "setSwitch" event and differ by their argument. The checked state is
// drawn from the stored record, so a refused change shows as the old state when the page is
// redrawn.
void renderSwitch(Html& html, const Json& operatingStore, const Switch& s, std::optional<Icon> leading = std::nullopt) {
  html.el("label", {{"class", "switch-row"}}, [&] {
    if (leading) kit::icon(html, *leading);
    html.el("span", {}, s.label);
    runtime::Attrs attrs{{"type", "checkbox"}, {"role", "switch"}, runtime::on("change", "setSwitch"), runtime::arg(s.field)};
    if (flag(operatingStore, s.field)) attrs.push_back({"checked", ""});
    html.el("input", attrs);
  });
}

// A missing coordinate becomes empty text, which leaves the matching input of the location
// question blank.
std::string coordinateText(const Json& position, const char* name) {
  const Json& value = field(position, name);
  return value.is_null() ? "" : text(value);
}
}  // namespace

MyStorePage::MyStorePage(runtime::Session& session, StoreContext& store) : Component(session), store_(store) {
  // Every handler below acts for the owner only; the controls are not even shown to anyone else.
  auto ownerHandle = [this](std::string name, std::function<void(const Event&)> action) {
    // Ownership is tested when the event arrives, not when the handler is registered, so the
    // answer fits whoever is acting at that moment.
    handle(std::move(name), [this, action = std::move(action)](const Event& e) {
      if (isOwner(store_)) action(e);
    });
  };
  // Registered without the owner test, since the back button is drawn for everyone.
  handle("back", [this](const Event&) { this->session().router().navigate("/settings"); });
  ownerHandle("enterField", [this](const Event& e) { enterField(e.arg); });
  ownerHandle("leaveField", [this](const Event& e) { leaveField(e.arg, e.value); });
  ownerHandle("changeLocation", [this](const Event&) { changeLocation(); });
  ownerHandle("updateLogo", [this](const Event&) { updateLogo(); });
  ownerHandle("setSwitch", [this](const Event& e) { setSwitch(e.arg, e.checked); });
  ownerHandle("openNewAccount", [this](const Event&) { openNewAccount(); });
  // atoi gives 0 for text that is no number, and a negative number becomes a huge position in the
  // cast; openAccount() tests the range before it uses the position.
  ownerHandle("openAccount", [this](const Event& e) { openAccount(static_cast<std::size_t>(std::atoi(e.arg.c_str()))); });
  ownerHandle("closeAccountDialog", [this](const Event&) { closeAccountDialog(); });
  ownerHandle("saveAccount", [this](const Event&) { saveAccount(); });
  ownerHandle("removeAccount", [this](const Event&) { removeAccount(); });
  ownerHandle("saveShortCode", [this](const Event&) { saveShortCode(); });
  ownerHandle("proveShortCode", [this](const Event&) { proveShortCode(); });
  // These drafts follow the inputs and survive a redraw. Nothing is written from them until one of
  // the save or confirm buttons is pressed.
  bindField("accountName", accountName_);
  bindField("accountNumber", accountNumber_);
  bindField("accountBBF", accountBBF_);
  bindField("shortCode", shortCode_);
  bindField("shortCodeKind", shortCodeKind_);
  bindField("proofCode", proofCode_);
}

// ---- text fields -------------------------------------------------------------------------------

std::string MyStorePage::storedValue(const std::string& name) const {
  // The name sits at the top of the record; the e-mail and phone are under "contacts".
  if (name == "name") return text(store_.operatingStore, "name");
  return text(field(store_.operatingStore, "contacts"), name);
}

std::string MyStorePage::shownValue(const std::string& name) const {
  // An entry exists while a question about that field is open, and then wins over the stored
  // value.
  auto edited = edited_.find(name);
  return edited != edited_.end() ? edited->second : storedValue(name);
}

void MyStorePage::enterField(const std::string& name) {
  // Remembers what the owner saw on entering. leaveField() compares with that, so a value changed
  // elsewhere in the meantime is not mistaken for the owner's own edit.
  if (isTextField(name)) focusValue_[name] = shownValue(name);
}

void MyStorePage::leaveField(const std::string& name, const std::string& value) {
  if (!isTextField(name)) return;
  auto remembered = focusValue_.find(name);
  // Falls back to the stored value when no entering was recorded for this field.
  const std::string old = remembered != focusValue_.end() ? remembered->second : storedValue(name);
  focusValue_.erase(name);
  edited_.erase(name);
  // Passing through a field without changing it asks nothing.
  if (value == old) return;
  // While the question is open the field shows what was typed; whatever the answer, it then
  // shows the stored value, which a refusal or "cancel" left as it was.
  edited_[name] = value;
  // Each branch either opens the question or removes the entry just made. An entry left behind
  // would go on hiding the stored value.
  if (name == "name") {
    if (isBlank(value)) {
      edited_.erase(name);  // a store needs a name: the old one goes back
      return;
    }
    askChange(name, "Change Store name !", old, value);
  } else if (name == "email") {
    if (!util::validateEmail(value)) {
      edited_.erase(name);
      // The alert repeats the typed text, because the field itself goes back to the old address.
      kit::presentAlertText(store_.corvane, {"invalid email", "", value, {"okay"}});
      return;
    }
    askChange(name, "Change Store Email !", old, value);
  } else {
    const std::optional<std::string> phone = util::validatePhone(value);
    if (!phone) {
      edited_.erase(name);
      kit::presentAlertText(store_.corvane, {"invalid phone", "", value, {"okay"}});
      return;
    }
    // The same number typed another way is no change.
    if (*phone == storedValue(name)) {
      edited_.erase(name);
      return;
    }
    // Asks about the normalised number and later stores it, while the field goes on showing the
    // number as it was typed.
    askChange(name, "Change Store Phone !", old, *phone);
  }
}

// Opens the question and returns at once; the write happens when "change" is pressed. The caller
// has already checked the value, so it is not checked again here.
void MyStorePage::askChange(const std::string& name, const char* header, const std::string& from,
                            const std::string& value) {
  runtime::AlertOptions alert;
  alert.header = header;
  alert.message = "from " + from + " to " + value;
  alert.cssClass = "normal";
  alert.buttons.push_back({"cancel", "cancel", nullptr});
  // Copies are captured, since the parameters are references that may be gone by the time the
  // owner answers.
  alert.buttons.push_back({"change", "", [this, name, value](runtime::AlertResponse&) {
                             writeField(name, value);
                             return true;
                           }});
  // Removes just this field's entry, so text waiting in another field is not disturbed.
  alert.onDismiss = [this, name](const std::string&, const runtime::AlertResponse&) { edited_.erase(name); };
  store_.corvane.presentAlert(std::move(alert));
}

void MyStorePage::writeField(const std::string& name, const std::string& value) {
  // The question may be answered long after it was asked, so the owner test of the original event
  // is repeated here.
  if (!isOwner(store_)) return;
  if (name == "name") writeName(value);
  else writeContact(name, value);
}

void MyStorePage::writeName(const std::string& name) {
  // The name lives in both documents; one batch keeps them equal.
  cloud::WriteBatch batch;
  batch.update("stores", store_.storeId(), {cloud::FieldChange::set("name", name)});
  batch.update("storesAdmins", store_.storeId(), {cloud::FieldChange::set("name", name)});
  try {
    store_.documents().commit(batch);
    // Follows the commit: if that throws, the local copy keeps the old name, which is still the
    // one in both documents.
    store_.operatingStore["name"] = name;
  } catch (const std::exception& e) {
    showError(e.what());
  }
}

void MyStorePage::writeContact(const std::string& key, const Json& value) {
  // One contact field at a time: a device changing the phone does not put back an e-mail
  // another device changed a moment before.
  try {
    // The key is a path: for "phone" it is "contacts.phone", which leaves "contacts.email" as it
    // is.
    store_.documents().update("stores", store_.storeId(), {cloud::FieldChange::set("contacts." + key, value)});
    // Indexing creates "contacts" in the local copy when the store has none yet.
    store_.operatingStore["contacts"][key] = value;
  } catch (const std::exception& e) {
    showError(e.what());
  }
}

void MyStorePage::showError(const std::string& message) {
  store_.corvane.presentToast({message, "", "top", 2000, "danger"});
}

// ---- location ------------------------------------------------------------------------------------

void MyStorePage::changeLocation() {
  runtime::AlertOptions alert;
  alert.header = "Use Device location as store location!";
  alert.message = "This will be used by your clients to locate your store";
  alert.cssClass = "normal";
  alert.buttons.push_back({"Cancel", "cancel", nullptr});
  alert.buttons.push_back({"Ok", "", [this](runtime::AlertResponse&) {
                             if (!isOwner(store_)) return true;
                             std::weak_ptr<bool> alive = alive_;
                             // The browser answers later, perhaps after its user was asked for
                             // permission. By then the page may be gone or someone else may be
                             // acting, hence the two tests at the top of the callback.
                             session().askClient("position", Json::object(), [this, alive](bool ok, const Json& value) {
                               if (!alive.lock() || !isOwner(store_)) return;
                               const auto latitude = coordinate(field(value, "latitude"), 90);
                               const auto longitude = coordinate(field(value, "longitude"), 180);
                               // No permission, an insecure page or no fix: the owner may type it.
                               if (!ok || !latitude || !longitude) return askTypedPosition();
                               // Only the two coordinates were checked; the accuracy is stored as
                               // the browser reported it.
                               writeContact("position", Json{{"accuracy", field(value, "accuracy")},
                                                             {"latitude", *latitude},
                                                             {"longitude", *longitude}});
                             });
                             return true;
                           }});
  store_.corvane.presentAlert(std::move(alert));
}

void MyStorePage::askTypedPosition() {
  // Starts from the stored position, so the owner can correct one number without typing both
  // again.
  const Json& position = field(field(store_.operatingStore, "contacts"), "position");
  runtime::AlertOptions alert;
  alert.header = "Store Location";
  alert.message = "This device cannot tell its location: enter the store's latitude and longitude";
  alert.cssClass = "normal";
  alert.inputs.push_back(kit::alertInput("latitude", "text", "Latitude", coordinateText(position, "latitude")));
  alert.inputs.push_back(kit::alertInput("longitude", "text", "Longitude", coordinateText(position, "longitude")));
  alert.buttons.push_back({"Cancel", "cancel", nullptr});
  alert.buttons.push_back({"Ok", "", [this](runtime::AlertResponse& response) {
                             if (!isOwner(store_)) return true;
                             // Both inputs are checked before either is refused, so two mistakes
                             // get their messages in one go.
                             const auto latitude = coordinate(response.values["latitude"], 90);
                             const auto longitude = coordinate(response.values["longitude"], 180);
                             if (!latitude) response.showUnder("latitude", "A latitude is a number from -90 to 90");
                             if (!longitude) response.showUnder("longitude", "A longitude is a number from -180 to 180");
                             // Answering false goes with the messages set above: the owner is
                             // meant to correct the inputs, and nothing has been written.
                             if (!latitude || !longitude) return false;
                             // A typed position has no measured accuracy.
                             writeContact("position", Json{{"accuracy", nullptr}, {"latitude", *latitude}, {"longitude", *longitude}});
                             return true;
                           }});
  store_.corvane.presentAlert(std::move(alert));
}

// ---- logo ------------------------------------------------------------------------------------------

void MyStorePage::updateLogo() {
  // The file chooser and the worker both answer later and each test this pointer first. It guards
  // against a page that is gone; storeLogo() does the owner test.
  std::weak_ptr<bool> alive = alive_;
  session().chooseFile("image/*,.heic,.heif", false, [this, alive](std::string bytes, std::string) {
    if (!alive.lock()) return;
    util::PictureLimits limits;
    // The same limit as the file storage has.
    limits.maxFileBytes = cloud::kMaxStoredFileBytes;
    // Decoding a phone photo takes a good part of a second: never on the event thread.
    store_.services().cloud.workers->run<std::pair<std::string, std::string>>(
        store_.workOwner(), runtime::WorkKind::Long,
        [bytes = std::move(bytes), limits] {
          // Both sizes come from the same bytes in one piece of work, and leave as data URLs
          // because that is the form uploadImage() takes.
          const util::LogoPictures logo = util::makeLogoPictures(bytes, limits);
          return std::make_pair(util::toDataURL(logo.big.mediaType, logo.big.bytes),
                                util::toDataURL(logo.small.mediaType, logo.small.bytes));
        },
        [this, alive](runtime::WorkResult<std::pair<std::string, std::string>> result) {
          if (!alive.lock()) return;
          try {
            // value() throws when the picture could not be made. The stored logo is then
            // untouched, since no upload has begun.
            const auto& [big, small] = result.value();
            storeLogo(big, small);
          } catch (const std::exception& e) {
            showError(e.what());
          }
          // Reached after success and after failure alike, as this runs when the worker finishes
          // and not in a handler of the page.
          session().invalidate();
        });
  });
}

// Replaces the logo as a pair: both uploads must succeed before the record is changed, and any
// failure ends in the clean-up at the bottom.
void MyStorePage::storeLogo(const std::string& bigDataUrl, const std::string& smallDataUrl) {
  if (!isOwner(store_)) return;
  // At time 5000, store "s1" gets "store_logos/5000_s1_big" and "store_logos/5000_s1_small". The
  // time gives a later logo other names than the one it replaces.
  const std::string base = "store_logos/" + std::to_string(store_.now()) + "_" + store_.storeId();
  Json logo = Json::object();
  std::string failure;
  // The callback fills `logo` and `failure` by reference and they are read right after the loop,
  // so this relies on uploadImage() calling back before it returns.
  for (const auto& [size, dataUrl] : {std::pair{"big", &bigDataUrl}, std::pair{"small", &smallDataUrl}})
    store_.uploadImage(*dataUrl, base + "_" + size, [&, size = size](const std::string& url, const std::string& error) {
      if (url.empty()) failure = error;
      else logo[size] = url;
    });
  if (failure.empty()) {
    try {
      // Sets the whole "logo" field at once, so the record does not mix one new size with one old.
      store_.documents().update("stores", store_.storeId(), {cloud::FieldChange::set("logo", logo)});
      store_.operatingStore["logo"] = logo;
      return;
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }
  // Half a logo is no logo: what was stored of it goes again, and the old one stays.
  runtime::consoleLine(session().id(), "logo not stored: " + failure);
  // `logo` holds just the sizes that were stored: "big" alone when the small upload failed, both
  // when the record could not be updated.
  for (const auto& [size, url] : logo.items()) store_.deleteImage(url.get<std::string>());
  showError(failure);
}

// ---- switches ------------------------------------------------------------------------------------

void MyStorePage::setSwitch(const std::string& name, bool on) {
  // The name becomes a field of the store's document, so an event may set only the switches listed
  // in kSwitches.
  const bool known = std::any_of(kSwitches.begin(), kSwitches.end(), [&](const Switch& s) { return name == s.field; });
  if (!known) return;
  try {
    // Switches live in "storesAdmins", unlike the contacts and the logo. Each is written alone,
    // which leaves a switch changed on another device as it is.
    store_.documents().update("storesAdmins", store_.storeId(), {cloud::FieldChange::set(name, on)});
    store_.operatingStore[name] = on;
  } catch (const std::exception& e) {
    showError(e.what());
  }
}

// ---- payment accounts ------------------------------------------------------------------------------

void MyStorePage::openNewAccount() {
  // A null account is what tells the dialog to show the empty form instead of an account's
  // details.
  accountShown_ = nullptr;
  // Drafts are cleared on opening, not on closing, so text from a cancelled form does not come
  // back.
  accountName_.clear();
  accountNumber_.clear();
  accountBBF_.clear();
  isAccountModalOpen = true;
}

void MyStorePage::openAccount(std::size_t position) {
  const Json& accounts = field(store_.operatingStore, "accounts");
  // The position comes from a row that may have been drawn before the list changed, so it can lie
  // past the end.
  if (!accounts.is_array() || position >= accounts.size()) return;
  // Keeps a copy rather than the position: the dialog goes on showing the same account if the list
  // changes beneath it.
  accountShown_ = accounts[position];
  isAccountModalOpen = true;
}

void MyStorePage::closeAccountDialog() {
  isAccountModalOpen = false;
  accountShown_ = nullptr;
}

void MyStorePage::saveAccount() {
  // Saving belongs to the form for a new account; with an account's details on show the event is
  // ignored.
  if (!isAccountModalOpen || !accountShown_.is_null()) return;
  // The dialog stays open for what is missing.
  if (isBlank(accountName_) || isBlank(accountNumber_)) {
    // One message at a time, the name first when both are missing.
    showError(isBlank(accountName_) ? "missing account name" : "missing account Number");
    return;
  }
  // A starting balance is a number or nothing.
  Json bBF = typedNumber(accountBBF_);
  // Text that is not read as a number is stored as null and does not stop the save.
  if (!bBF.is_number()) bBF = nullptr;
  const Json account = newPaymentAccount(accountName_, accountNumber_, store_.admin, bBF, store_.now());
  try {
    // A false result means the store has reached its number of accounts. The dialog then closes as
    // it does after success, because correcting the input would not help; an exception instead
    // leaves it open with the drafts for another try.
    if (!addPaymentAccount(store_.documents(), store_.storeId(), account))
      kit::presentAlertText(store_.corvane, {std::string("Failed to create Account ") + kPensiveFace, "",
                                             "You have exceeded number of Accounts", {"okay"}});
  } catch (const std::exception& e) {
    showError(e.what());
    return;
  }
  closeAccountDialog();
}

void MyStorePage::removeAccount() {
  if (!isAccountModalOpen || !accountShown_.is_object()) return;
  // Copied first, because closing the dialog resets accountShown_.
  const Json account = accountShown_;
  closeAccountDialog();
  confirmRemoval(account);
}

// Second step of a removal: the owner has to type the account's number before anything is deleted.
void MyStorePage::confirmRemoval(const Json& account) {
  const std::string number = text(account, "number");
  runtime::AlertOptions alert;
  alert.header = std::string("Delete Account ") + kWarningSign;
  alert.message = "Enter Account Number to confirm Delete";
  alert.cssClass = "normal";
  // The number goes where the location inputs have their caption, so the owner can see what to
  // type; the label is then set separately.
  runtime::AlertInput input = kit::alertInput("accountNumber", "text", number);
  input.label = "Account Number";
  alert.inputs.push_back(std::move(input));
  alert.buttons.push_back({"cancel", "cancel", nullptr});
  alert.buttons.push_back({"Delete", "", [this, account, number](runtime::AlertResponse& response) {
                             if (!isOwner(store_)) return true;
                             // The comparison is by exact text: for account "0712" an answer of
                             // "712" is a mismatch. The question then ends, and the owner starts
                             // again from the account's row.
                             if (response.values["accountNumber"] != number) {
                               kit::presentAlertText(store_.corvane, {std::string("Failed to Delete ") + kPensiveFace, "",
                                                                      "Account Number Mismatch", {"Okay"}});
                               return true;
                             }
                             try {
                               // Hands over the account itself rather than its position, which may
                               // have shifted while the question was open.
                               removePaymentAccount(store_.documents(), store_.storeId(), account);
                             } catch (const std::exception& e) {
                               showError(e.what());
                             }
                             return true;
                           }});
  store_.corvane.presentAlert(std::move(alert));
}

// ---- M-Pesa number -------------------------------------------------------------------------------

void MyStorePage::saveShortCode() {
  // Untouched inputs show, and so send, what the store holds.
  const std::string code = shortCode_.empty() ? text(store_.operatingStore, "mpesaShortCode") : shortCode_;
  const std::string kind = shortCodeKind_.empty() ? text(store_.operatingStore, "mpesaShortCodeKind") : shortCodeKind_;
  const int loading = store_.corvane.presentLoading({"", kServiceWaitMs, "corvane-loading"});
  std::weak_ptr<bool> alive = alive_;
  // With no kind chosen and none stored, "till" is sent. renderShortCode() preselects the same
  // one, so what is sent is what the owner saw.
  store_.callStoreService(endpoints::setPaymentShortCodeUrl,
                          Json{{"storeID", store_.storeId()}, {"shortCode", code}, {"kind", kind.empty() ? "till" : kind}},
                          [this, alive, loading](const cloud::ServiceAnswer& answer) {
                            if (!alive.lock()) return;
                            // Taken down before the outcome is looked at, so success and failure
                            // both clear it.
                            store_.corvane.dismissLoading(loading);
                            if (!answer.ok()) return showError(answer.error);
                            // With the drafts empty, the inputs go back to showing the store's
                            // record. After an error they are kept, so the owner can correct them.
                            shortCode_.clear();
                            shortCodeKind_.clear();
                            store_.corvane.presentToast({"M-Pesa number saved", "", "top", 2000, "success"});
                          });
}

void MyStorePage::proveShortCode() {
  // A blank code is dropped without a message or a call to the service.
  if (isBlank(proofCode_)) return;
  const int loading = store_.corvane.presentLoading({"", kServiceWaitMs, "corvane-loading"});
  std::weak_ptr<bool> alive = alive_;
  // The code goes out as typed; whether it proves the number is for the service to decide.
  store_.callStoreService(endpoints::provePaymentShortCodeUrl, Json{{"storeID", store_.storeId()}, {"transID", proofCode_}},
                          [this, alive, loading](const cloud::ServiceAnswer& answer) {
                            if (!alive.lock()) return;
                            store_.corvane.dismissLoading(loading);
                            if (!answer.ok()) return showError(answer.error);
                            // Cleared on success only, so a refused code stays in the input to be
                            // corrected.
                            proofCode_.clear();
                            store_.corvane.presentToast({"M-Pesa number confirmed", "", "top", 2000, "success"});
                          });
}

// ---- render ----------------------------------------------------------------------------------------

void MyStorePage::render(Html& html) {
  html.el("app-my-store", {{"class", "page"}}, [&] {
    kit::pageHeader(html, store_, "Store", [&] {
      html.el("button", {{"class", "icon-button"}, {"type", "button"}, {"aria-label", "back"}, runtime::on("click", "back")},
              [&] { kit::icon(html, Icon::arrowBack); });
    });
    html.el("div", {{"class", "page-content my-store"}}, [&] {
      // Anyone but the owner gets the header with its back button and an empty page.
      if (!isOwner(store_)) return;
      html.el("section", {{"class", "store-card"}}, [&] {
        renderProfile(html);
        renderPaymentOptions(html);
        renderShortCode(html);
      });
      // Drawn after the card and outside it, so the dialog does not depend on which section opened
      // it.
      if (isAccountModalOpen) renderAccountDialog(html);
    });
  });
}

// The two focus events work as a pair: entering records the value on show, leaving compares with
// it. Both carry the field's name as their argument, which is how one handler serves all three
// fields.
void MyStorePage::renderTextField(Html& html, const std::string& name, const char* label, const char* type,
                                  bool digitsOnly) {
  html.el("label", {{"class", "form-field"}}, [&] {
    html.el("span", {}, label);
    runtime::Attrs attrs{{"type", type},
                         {"id", "store-" + name},
                         {"value", shownValue(name)},
                         runtime::onAll({{"focusin", "enterField"}, {"focusout", "leaveField"}}),
                         runtime::arg(name)};
    if (digitsOnly) {
      const runtime::Attrs digits = runtime::digitsOnly();
      attrs.insert(attrs.end(), digits.begin(), digits.end());
    }
    html.el("input", attrs);
  });
}

void MyStorePage::renderProfile(Html& html) {
  html.el("h2", {{"class", "store-card-title"}}, "Store's Profile");
  renderTextField(html, "name", "Store Name", "text");
  // Shown to a store without contacts too: stores are created without them, and this page is
  // the only place they are given.
  renderTextField(html, "email", "Store Email", "email");
  renderTextField(html, "phone", "Phone Number", "tel", true);
  const Json& position = field(field(store_.operatingStore, "contacts"), "position");
  std::string where = "Store Location";
  // Latitude 1.5 and longitude 36.5 make the button read "Store Location 1.5, 36.5"; without a
  // position it shows the plain caption.
  if (position.is_object()) where += " " + coordinateText(position, "latitude") + ", " + coordinateText(position, "longitude");
  html.el("button", {{"class", "chip"}, {"type", "button"}, runtime::on("click", "changeLocation")}, [&] {
    kit::icon(html, Icon::location);
    html.el("span", {}, where);
  });
  html.el("div", {{"class", "logo-row"}}, [&] {
    html.el("span", {}, "Logo:");
    const std::string small = text(field(store_.operatingStore, "logo"), "small");
    // Left out when there is no small logo, since an image without a source would show as broken.
    if (!small.empty()) html.el("img", {{"class", "store-logo"}, {"src", small}, {"alt", "logo"}});
    html.el("button", {{"class", "chip"}, {"type", "button"}, runtime::on("click", "updateLogo")}, [&] {
      kit::icon(html, Icon::image);
      html.el("span", {}, "update Logo");
    });
  });
  // Picked by position, so the order of kSwitches matters: 0 and 1 are drawn here, and
  // renderPaymentOptions() draws the rest from 2 on.
  renderSwitch(html, store_.operatingStore, kSwitches[0]);
  renderSwitch(html, store_.operatingStore, kSwitches[1], Icon::school);
}

void MyStorePage::renderPaymentOptions(Html& html) {
  html.el("h2", {{"class", "store-card-title"}}, "Payment options");
  // Runs to the end of the array, so a switch appended to kSwitches appears here without further
  // changes.
  for (std::size_t i = 2; i < kSwitches.size(); ++i) renderSwitch(html, store_.operatingStore, kSwitches[i]);
  const Json& accounts = field(store_.operatingStore, "accounts");
  if (accounts.is_array())
    for (std::size_t i = 0; i < accounts.size(); ++i)
      html.el("button",
              {{"class", "account-row"}, {"type", "button"}, runtime::on("click", "openAccount"), runtime::arg(std::to_string(i))},
              [&] {
                html.el("b", {}, text(accounts[i], "name") + ":");
                html.el("span", {}, " " + text(accounts[i], "number"));
              });
  html.el("button", {{"class", "chip"}, {"type", "button"}, runtime::on("click", "openNewAccount")}, [&] {
    html.el("span", {}, "Add New Payment Method ");
    kit::icon(html, Icon::add);
  });
}

void MyStorePage::renderShortCode(Html& html) {
  html.el("h2", {{"class", "store-card-title"}}, "M-Pesa");
  const std::string stored = text(store_.operatingStore, "mpesaShortCode");
  const std::string storedKind = text(store_.operatingStore, "mpesaShortCodeKind");
  // An unsaved choice wins over the stored kind, and "till" stands in when there is neither:
  // stored "paybill" with "till" just picked shows "till".
  const std::string kind = !shortCodeKind_.empty() ? shortCodeKind_ : storedKind.empty() ? "till" : storedKind;
  html.el("div", {{"class", "short-code-row"}}, [&] {
    html.el("label", {{"class", "form-field"}}, [&] {
      html.el("span", {}, "Till or Pay Bill Number");
      // An empty draft shows the stored number, so clearing the input does not clear the number:
      // saveShortCode() then sends the stored one.
      runtime::Attrs attrs = runtime::binding("shortCode", shortCode_.empty() ? stored : shortCode_);
      attrs.push_back({"inputmode", "numeric"});
      attrs.push_back({"maxlength", "7"});
      attrs.push_back(runtime::keyFilter("digits"));
      html.el("input", attrs);
    });
    html.el("label", {{"class", "form-field"}}, [&] {
      html.el("span", {}, "Number type");
      html.el("select", {{"data-bind", "shortCodeKind"}}, [&] {
        for (const auto& [value, label] : {std::pair{"till", "Till (Buy Goods)"}, std::pair{"paybill", "Pay Bill"}}) {
          runtime::Attrs option{{"value", value}};
          // `kind` is a std::string, so this compares the text and not the pointers.
          if (kind == value) option.push_back({"selected", ""});
          html.el("option", option, label);
        }
      });
    });
    html.el("button", {{"class", "chip"}, {"type", "button"}, runtime::on("click", "saveShortCode")}, "Save Number");
  });
  // The confirmation part below is for a number that is saved but not yet proven; without a number
  // there is nothing to confirm.
  if (stored.empty() || flag(store_.operatingStore, "mpesaShortCodeProven")) return;
  // Saving a number does not make it the store's: its payments, with the payers' names and
  // phones, come here only once the store shows it receives them.
  html.el("p", {{"class", "setting-note"}},
          "Payments to " + stored + " reach this store once you confirm the number is yours: enter the code of a "
          "payment made to it in the last 7 days, as the M-Pesa message shows it.");
  html.el("div", {{"class", "short-code-row"}}, [&] {
    html.el("label", {{"class", "form-field"}}, [&] {
      html.el("span", {}, "M-Pesa payment code");
      runtime::Attrs attrs = runtime::binding("proofCode", proofCode_);
      attrs.push_back({"maxlength", "40"});
      attrs.push_back({"autocapitalize", "characters"});
      html.el("input", attrs);
    });
    html.el("button", {{"class", "chip"}, {"type", "button"}, runtime::on("click", "proveShortCode")}, "Confirm Number");
  });
}

void MyStorePage::renderAccountDialog(Html& html) {
  html.el("div", {{"class", "modal-wrapper"}}, [&] {
    // Not closed by tapping outside: the backdrop has no handler.
    html.el("div", {{"class", "modal-backdrop"}});
    html.el("div", {{"class", "modal account-dialog"}, {"role", "dialog"}, {"aria-modal", "true"}}, [&] {
      // One dialog serves two uses: a null account gives the form for a new one, anything else the
      // read-only details with the button to remove it.
      if (accountShown_.is_null()) {
        html.el("p", {{"class", "color-danger account-note"}},
                "NB: This is account will be used by your clients to purchase items from the store");
        html.el("h2", {}, "Create new Account");
        kit::formField(html, "accountName", "", accountName_, "account-name", {{"placeholder", "Enter Account Name*"}});
        kit::formField(html, "accountNumber", "", accountNumber_, "account-number", {{"placeholder", "Enter Account Number*"}});
        kit::formField(html, "accountBBF", "", accountBBF_, "account-bbf",
                       {{"placeholder", "Starting Balance"}, {"inputmode", "decimal"}, runtime::keyFilter("decimal")});
        html.el("div", {{"class", "form-buttons"}}, [&] {
          html.el("button", {{"class", "color-light"}, {"type", "button"}, runtime::on("click", "closeAccountDialog")}, "cancel");
          html.el("button", {{"class", "color-corvane"}, {"type", "button"}, runtime::on("click", "saveAccount")}, "Save");
        });
        return;
      }
      html.el("button", {{"class", "icon-button dialog-close"}, {"type", "button"}, {"aria-label", "close"},
                         runtime::on("click", "closeAccountDialog")},
              [&] { kit::icon(html, Icon::close); });
      html.el("h2", {}, "Payment Method Account");
      auto line = [&](const char* label, const std::string& value) {
        html.el("p", {{"class", "account-line"}}, [&] {
          html.el("b", {}, label);
          html.text(" " + value);
        });
      };
      line("Acc. Name:", text(accountShown_, "name"));
      line("Acc. Number:", text(accountShown_, "number"));
      line("Created by:", text(field(field(accountShown_, "creator"), "details"), "email"));
      // The time is read as a floating-point number, so it is rounded to a whole one before it is
      // formatted.
      line("at:", util::mediumDateTime(static_cast<std::int64_t>(std::llround(num(accountShown_, "time")))));
      // Deletes nothing by itself: removeAccount() closes this dialog and opens the question that
      // asks for the number.
      html.el("button", {{"class", "chip color-danger account-remove"}, {"type", "button"}, runtime::on("click", "removeAccount")}, [&] {
        kit::icon(html, Icon::trash);
        html.el("span", {}, "Remove account");
      });
    });
  });
}

}  // namespace vendrika
