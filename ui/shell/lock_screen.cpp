/*
 * Draws the lock of a shared device and runs its flows: unlocking by PIN, adding a member or
 * replacing a forgotten PIN through a temporary one, and removing a user. The screen's state is
 * user and pin: with user null the tiles are drawn, otherwise the keypad. A tile goes to
 * chooseUser, key presses gather in keyed, a full PIN goes to processPin, and a match ends in
 * openApp. Attempts are counted in the device settings before the worker pool compares hashes, and
 * the entry is read again when the answer comes, since it may have changed meanwhile.
 */
#include "ui/shell/lock_screen.h"

#include "ui/catalogue/activity_log.h"
#include "ui/catalogue/item.h"
#include "ui/cloud/store_service_paths.h"
#include "ui/common/phone_number.h"
#include "ui/common/plain_text.h"
#include "ui/cloud/device_pin.h"
#include "ui/context/device_users.h"
#include "ui/context/stored_device_settings.h"
#include "ui/context/pin_attempts.h"
#include "ui/kit/icons.h"
#include "ui/runtime/console.h"

namespace vendrika::shell {

using kit::icon;
using kit::Icon;
using runtime::arg;
using runtime::Attr;
using runtime::Html;
using runtime::on;

namespace {
// What the PIN check needs to know, computed on the worker pool.
struct PinCheck {
  bool pin = false;
  bool temporaryPin = false;
};

std::string emailOf(const Json& record) { return text(field(record, "details"), "email"); }

// An alert input that takes digits only (a phone, a PIN).
runtime::AlertInput digitsInput(std::string name, std::string type, std::string label, std::string placeholder,
                                int maxLength) {
  runtime::AlertInput input;
  input.name = std::move(name);
  input.type = std::move(type);
  input.label = std::move(label);
  input.placeholder = std::move(placeholder);
  input.maxLength = maxLength;
  input.keyFilter = "digits";
  return input;
}
// A member who never gave a display name is shown by their e-mail.
std::string nameOf(const Json& record) {
  const std::string name = text(field(record, "details"), "displayName");
  return name.empty() ? emailOf(record) : name;
}
}  // namespace

LockScreen::LockScreen(runtime::Session& session, StoreContext& store) : Component(session), store_(store) {
  handle("chooseUser", [this](const runtime::Event& e) { chooseUser(e.arg); });
  handle("keyed", [this](const runtime::Event& e) { keyed(e.arg); });
  handle("back", [this](const runtime::Event&) { backToList(); });
  handle("newUser", [this](const runtime::Event&) { newUser(); });
  handle("forgotPin", [this](const runtime::Event&) {
    if (user.is_object()) sendUserPin(user);
  });
  handle("deleteUser", [this](const runtime::Event&) { deleteUser(); });
}

LockScreen::~LockScreen() { *alive_ = false; }

void LockScreen::alert(const std::string& header, const std::string& button) {
  runtime::AlertOptions options;
  options.header = header;
  options.buttons.push_back({button, "", nullptr});
  store_.corvane.presentAlert(std::move(options));
}

// Takes a copy of the entry, so user stays valid when the settings are rewritten. An id that is no
// longer in the list leaves the screen as it was.
void LockScreen::chooseUser(const std::string& memberId) {
  for (const Json& candidate : listField(store_.storeOfflineSettings, "admins")) {
    if (text(candidate, "id") == memberId) {
      user = candidate;
      pin.clear();
      return;
    }
  }
}

void LockScreen::backToList() {
  user = nullptr;
  pin.clear();
}

// The result is a copy, because found points into settings, which ends with this method. A null
// result means no entry was found for the chosen user, and processPin and its callback then go
// back to the list.
Json LockScreen::freshUser() const {
  const Json settings = storedDeviceSettings(store_);
  const Json* found = deviceUser(settings, field(user, "id"));
  return found ? *found : Json();
}

// Handles one keypad press: the empty key leaves for the user list, "<" erases a digit and a digit
// is appended. With a 4-digit PIN, the presses 1, 2, <, 3, 4, 5 build 1345, and the last of them
// starts processPin without a confirm key.
void LockScreen::keyed(const std::string& key) {
  // While a check runs, presses are dropped, so a second check cannot start from the keypad before
  // the first has answered.
  if (!user.is_object() || verifying_) return;
  if (key.empty()) return backToList();
  if (key == "<") {
    if (!pin.empty()) pin.pop_back();
    return;
  }
  if (key.size() != 1 || key[0] < '0' || key[0] > '9' || pin.size() >= cloud::kPinLength) return;
  pin += key;
  if (pin.size() == cloud::kPinLength) processPin();
}

// ---- checking a PIN -----------------------------------------------------------------------------

void LockScreen::wrongPin(const std::string& message) {
  pin.clear();
  alert(message, "ok");
}

// Checks the typed PIN in three steps: the attempt limit, the count of this attempt, then the hash
// comparison on a worker. The callback decides on the entry as it stands by then: the PIN opens
// the app, a temporary PIN opens it after becoming the PIN, an expired one is dropped, and no
// match is recorded as a failure.
void LockScreen::processPin() {
  const Json member = freshUser();
  if (!member.is_object()) return backToList();
  const std::int64_t now = store_.now();
  if (const auto gate = pin_attempts::check(member, now); !gate.allowed) return wrongPin(gate.refusal());
  countAttempt(field(member, "id"), now);

  verifying_ = true;
  const int indicator = store_.corvane.presentLoading({"Checking PIN...", 30000, ""});
  // The worker gets copies of these three strings and no this, so it never reads screen state that
  // the session may be changing.
  const std::string typed = pin;
  const std::string storedPin = text(member, "pin");
  const std::string storedTemporaryPin = text(member, "tempPin");
  // Work may outlast the screen. Destroying the screen releases alive_, lock() then gives null,
  // and the callback returns before touching a member through this.
  std::weak_ptr<bool> alive = alive_;
  store_.services().cloud.workers->run<PinCheck>(
      store_.workOwner(), runtime::WorkKind::Short,
      [typed, storedPin, storedTemporaryPin] {
        return PinCheck{cloud::pinMatches(storedPin, typed), cloud::pinMatches(storedTemporaryPin, typed)};
      },
      [this, alive, indicator, memberId = field(member, "id"), storedTemporaryPin](runtime::WorkResult<PinCheck> result) {
        if (!alive.lock()) return;
        verifying_ = false;
        store_.corvane.dismissLoading(indicator);
        session().invalidate();
        // Work that failed counts as no match on either PIN, so it ends as a wrong PIN and does
        // not open the app.
        const PinCheck check = result.ok() ? result.value() : PinCheck{};
        // Read again because the back button stays usable during the check, other tabs may edit
        // the settings, and countAttempt has changed the entry since member was read. If the
        // chosen user is now another or none, the answer is dropped.
        Json current = freshUser();
        if (!current.is_object() || field(current, "id") != memberId) return backToList();
        const std::int64_t now = store_.now();
        if (check.pin) {
          current = pin_attempts::recordSuccess(std::move(current));
          return openApp(current);
        }
        // A temporary PIN voided meanwhile (a lockout started by the device's other pages) no
        // longer opens anything.
        if (check.temporaryPin && text(current, "tempPin") == storedTemporaryPin) {
          // An expired temporary PIN is erased from the stored entry, so a new one has to be
          // requested. The attempt counted earlier stays counted.
          if (temporaryPinExpired(field(current, "tempPinTime"), now)) {
            store_.updateStoreOfflineSettings([&](Json& settings) {
              if (Json* u = deviceUser(settings, memberId)) (*u)["tempPin"] = nullptr;
            });
            return wrongPin("the reset pin has expired, kindly reset again");
          }
          // The temporary PIN becomes the PIN: with hash A in pin and B in tempPin, typing the
          // temporary PIN leaves B in pin and null in tempPin, so the old PIN stops matching.
          current["pin"] = current["tempPin"];
          current["tempPin"] = nullptr;
          current = pin_attempts::recordSuccess(std::move(current));
          return openApp(current);
        }
        // Read before current is moved into attemptFailed on the next line.
        const bool temporary = !text(current, "tempPin").empty();
        auto failure = pin_attempts::attemptFailed(std::move(current), now, temporary);
        store_.updateStoreOfflineSettings([&](Json& settings) { putDeviceUser(settings, failure.member); });
        if (failure.lockoutStarted) logLockout(failure.member);
        wrongPin("Wrong Pin");
      });
}

// Counted in the device's settings before the PIN is checked, so that PINs typed at once on the
// device's other pages count against the same limit.
void LockScreen::countAttempt(const Json& memberId, std::int64_t now) {
  store_.updateStoreOfflineSettings([&](Json& settings) {
    if (Json* entry = deviceUser(settings, memberId)) *entry = pin_attempts::countAttempt(std::move(*entry), now);
  });
}

// The lockout is the act of the member who typed the wrong PINs, not of whoever acted before the
// lock (or of nobody).
void LockScreen::logLockout(const Json& deviceUserEntry) {
  ActingContext context = store_.actingContext();
  context.admin = {{"id", field(deviceUserEntry, "id")}, {"details", field(deviceUserEntry, "details")}};
  // A log that fails goes to the console and no further, so the caller still goes on to its
  // wrong-PIN message.
  try {
    logPinLockout(store_.documents(), context, deviceUserEntry);
  } catch (const std::exception& e) {
    runtime::consoleLine("lock screen", std::string("PIN lockout not logged: ") + e.what());
  }
}

// Makes the member the acting admin and closes the lock. The device entry carries the PIN, but the
// store's own member record is what acts, so changes made to it in the store take effect at the
// unlock.
void LockScreen::openApp(const Json& deviceUserEntry) {
  Json record;
  // Matched by e-mail without regard to case; there is no break, so of two matching records the
  // last one is used.
  for (const Json& member : listField(store_.operatingStore, "adminsDetails"))
    if (util::lowerCase(emailOf(member)) == util::lowerCase(emailOf(deviceUserEntry))) record = member;
  if (!record.is_object()) {
    // The member has left the store: the device lets them go too.
    store_.removeUserFromDevice(deviceUserEntry);
    return backToList();
  }
  // Done before recoverState, so that the state is recovered with this member already acting.
  store_.actAs(record);
  const Json refreshed = refreshedDeviceUser(record, deviceUserEntry);
  store_.updateStoreOfflineSettings([&](Json& settings) { putDeviceUser(settings, refreshed); });
  store_.recoverState();
  store_.isPinModelOpen = false;
  store_.lastActivity = store_.now();
  backToList();
  store_.lockScreen();
}

// ---- adding users and temporary PINs --------------------------------------------------------------

void LockScreen::newUser() {
  const auto candidates = membersNotOnDevice(field(store_.operatingStore, "adminsDetails"), store_.storeOfflineSettings);
  runtime::AlertOptions ask;
  if (candidates.empty()) {
    ask.header = "All the members have been added to device";
    ask.message = "go to settings > users > and add the user first";
    ask.buttons.push_back({"okay", "", nullptr});
    store_.corvane.presentAlert(std::move(ask));
    return;
  }
  ask.header = "Select user to add";
  ask.cssClass = "normal";
  ask.message = "the user will be able to use this device";
  for (const Json& member : candidates)
    ask.inputs.push_back(runtime::radioChoice("member", emailOf(member), text(member, "id")));
  ask.buttons.push_back({"cancel", "cancel", nullptr});
  ask.buttons.push_back({"Okay", "", [this, candidates](runtime::AlertResponse& response) {
                           for (const Json& member : candidates) {
                             // An empty radio value means no choice; the second test keeps it from
                             // matching a member without an id.
                             if (text(member, "id") == response.radio && !response.radio.empty()) {
                               sendUserPin(member);
                               return true;
                             }
                           }
                           store_.corvane.presentToast({"No user selected", "", "top", 2000, "danger"});
                           return true;
                         }});
  store_.corvane.presentAlert(std::move(ask));
}

// Serves a new device user and a forgotten PIN alike. The phone typed must equal the one in the
// member's record before a temporary PIN is requested; on a mismatch the service is asked for
// nothing.
void LockScreen::sendUserPin(const Json& member) {
  runtime::AlertOptions ask;
  ask.header = "Enter users Phone number";
  ask.cssClass = "normal";
  ask.message = "Confirmation sms will be send to the number and reset pin";
  ask.backdropDismiss = false;
  ask.inputs.push_back(digitsInput("phone", "tel", "Mobile Phone", "Mobile phone (10 digits)", 12));
  ask.buttons.push_back({"cancel", "cancel", nullptr});
  ask.buttons.push_back({"Ok", "", [this, member](runtime::AlertResponse& response) {
                           const std::string typed = response.values["phone"];
                           // Returning false keeps the alert open, so the number can be corrected.
                           if (typed.empty()) return false;
                           const auto phone = util::validatePhone(typed);
                           if (!phone) {
                             response.showUnder("phone", "Invalid phone number");
                             return false;
                           }
                           // Both numbers go through validatePhone, so they are compared in one
                           // form. The typed one holds a value here, so a recorded number that
                           // fails validation counts as a mismatch.
                           if (util::validatePhone(text(field(member, "details"), "phone")) != phone) {
                             alert("phone number mismatch", "okay");
                             return true;
                           }
                           requestTemporaryPin(member, *phone);
                           return true;
                         }});
  store_.corvane.presentAlert(std::move(ask));
}

void LockScreen::requestTemporaryPin(const Json& member, const std::string& phone) {
  const int indicator = store_.corvane.presentLoading({"Please wait...", 100000, ""});
  const Json body = {{"phone", phone},
                     {"email", emailOf(member)},
                     {"store", store_.storeId()},
                     {"device", {{"userAgent", session().client().userAgent}}},
                     {"time", store_.now()}};
  std::weak_ptr<bool> alive = alive_;
  store_.callStoreService(endpoints::addUserToDeviceApiUrl, body, [this, alive, indicator, member](const cloud::ServiceAnswer& answer) {
    if (!alive.lock()) return;
    store_.corvane.dismissLoading(indicator);
    if (!answer.ok()) return alert(answer.error, "okay");
    // The PIN itself went to the member alone; the device keeps the hash it is answered.
    const std::string pinHash = text(answer.body, "pinHash");
    if (!cloud::isPinHash(pinHash)) return alert("The temporary PIN could not be kept. Please try again.", "okay");
    Json entry;
    store_.updateStoreOfflineSettings([&](Json& settings) {
      const Json* previous = deviceUser(settings, field(member, "id"));
      // A member already on the device builds on the previous entry, while a new one starts from
      // an empty object. The pointer previous leads into settings, so it is used before
      // putDeviceUser changes them.
      entry = refreshedDeviceUser(member, previous ? *previous : Json::object());
      entry["tempPin"] = pinHash;
      entry["tempPinTime"] = field(answer.body, "time");
      putDeviceUser(settings, entry);
    });
    user = entry;
    pin.clear();
    alert("Check SMS or Email. We have sent your temporary pin", "okay");
  });
}

// ---- removing a user from the device ------------------------------------------------------------------

void LockScreen::deleteUser() {
  if (!user.is_object()) return;
  runtime::AlertOptions ask;
  ask.header = "Remove user from this device?";
  ask.message = "Confirm your own this device by entering your pin";
  ask.cssClass = "normal";
  ask.backdropDismiss = false;
  ask.inputs.push_back(digitsInput("pin", "password", "pin", "", 4));
  ask.buttons.push_back({"cancel", "cancel", nullptr});
  ask.buttons.push_back({"Ok", "", [this](runtime::AlertResponse& response) {
                           removeChosenUser(response.values["pin"]);
                           return true;
                         }});
  store_.corvane.presentAlert(std::move(ask));
}

// The device's own account confirms with its PIN, under the same wrong-PIN limit as unlocking.
void LockScreen::removeChosenUser(const std::string& typedPin) {
  const std::string accountEmail = store_.signedInUser ? store_.signedInUser->email : "";
  const Json* found = deviceUserByEmail(store_.storeOfflineSettings, accountEmail);
  // An account that is not signed in, or not among the device users, gets the same message as a
  // wrong PIN, and no attempt is counted, since there is no entry to count on.
  if (!found || accountEmail.empty()) return alert("Wrong Pin", "ok");
  // Copied because countAttempt rewrites the settings that found points into.
  const Json owner = *found;
  if (const auto gate = pin_attempts::check(owner, store_.now()); !gate.allowed) return alert(gate.refusal(), "ok");
  countAttempt(field(owner, "id"), store_.now());
  // Kept by value, so the user removed is the one shown at the confirmation even if another tile
  // is chosen while the worker runs.
  const Json chosen = user;
  std::weak_ptr<bool> alive = alive_;
  store_.services().cloud.workers->run<bool>(
      store_.workOwner(), runtime::WorkKind::Short,
      [stored = text(owner, "pin"), typedPin] { return cloud::pinMatches(stored, typedPin); },
      [this, alive, ownerId = field(owner, "id"), chosen](runtime::WorkResult<bool> matched) {
        if (!alive.lock()) return;
        session().invalidate();
        // Failed work falls through to the wrong-PIN path, so a removal needs a definite match.
        if (matched.ok() && matched.value()) {
          store_.updateStoreOfflineSettings([&](Json& settings) {
            if (Json* entry = deviceUser(settings, ownerId)) *entry = pin_attempts::recordSuccess(*entry);
          });
          store_.removeUserFromDevice(chosen);
          return backToList();
        }
        // Read afresh so that the failure builds on the counts written by countAttempt and by
        // other pages, not on owner, which was copied before them.
        const Json settings = storedDeviceSettings(store_);
        const Json* current = deviceUser(settings, ownerId);
        if (!current) return alert("Wrong Pin", "ok");
        auto failure = pin_attempts::attemptFailed(*current, store_.now(), false);
        store_.updateStoreOfflineSettings([&](Json& settings) { putDeviceUser(settings, failure.member); });
        if (failure.lockoutStarted) logLockout(failure.member);
        alert("Wrong Pin", "ok");
      });
}

// ---- drawing ----------------------------------------------------------------------------------------

void LockScreen::render(Html& html) {
  // The flag wasOpen_ remembers the last drawing: it turns false while the lock is closed, so the
  // first drawing after a new locking clears a leftover user and digits.
  if (!store_.isPinModelOpen) {
    wasOpen_ = false;
    return;
  }
  if (!wasOpen_) {
    // Every locking starts at the user list.
    backToList();
    wasOpen_ = true;
  }
  html.el("app-lock-screen", {{"class", "lock-screen color-corvane"}, {"role", "dialog"}, {"aria-modal", "true"}}, [&] {
    if (user.is_object()) renderPinEntry(html);
    else renderUserList(html);
  });
}

void LockScreen::renderUserList(Html& html) {
  html.el("div", {{"class", "lock-users"}}, [&] {
    for (const Json& deviceUserEntry : listField(store_.storeOfflineSettings, "admins")) {
      const Json& details = field(deviceUserEntry, "details");
      html.el("button",
              {{"class", "lock-user-tile"}, {"type", "button"}, on("click", "chooseUser"), arg(text(deviceUserEntry, "id"))},
              [&] {
                if (text(details, "photo").empty()) html.el("span", {{"class", "lock-user-photo"}}, [&] { icon(html, Icon::person); });
                else html.el("img", {{"class", "lock-user-photo"}, {"src", text(details, "photo")}, {"alt", ""}});
                html.el("span", {{"class", "lock-user-name"}}, nameOf(deviceUserEntry));
              });
    }
  });
  html.el("button", {{"class", "chip lock-new-user"}, {"type", "button"}, on("click", "newUser")}, " new user + ");
}

void LockScreen::renderPinEntry(Html& html) {
  const Json& details = field(user, "details");
  const std::string accountEmail = store_.signedInUser ? store_.signedInUser->email : "";
  html.el("div", {{"class", "lock-pin-bar"}}, [&] {
    html.el("button", {{"class", "icon-button"}, {"type", "button"}, {"aria-label", "back"}, on("click", "back")},
            [&] { icon(html, Icon::arrowBack); });
    // The device's own account gets no remove button, since its PIN is what confirms a removal.
    // E-mails are compared without regard to case.
    if (util::lowerCase(text(details, "email")) != util::lowerCase(accountEmail)) {
      html.el("button",
              {{"class", "icon-button lock-delete-user"}, {"type", "button"}, {"aria-label", "remove user"}, on("click", "deleteUser")},
              [&] { icon(html, Icon::trash); });
    }
  });
  html.el("div", {{"class", "lock-pin-entry"}}, [&] {
    html.el("p", {{"class", "color-corvane-love"}}, " Enter User Pin! ");
    if (text(details, "photo").empty()) html.el("span", {{"class", "lock-user-photo"}}, [&] { icon(html, Icon::person); });
    else html.el("img", {{"class", "lock-user-photo"}, {"src", text(details, "photo")}, {"alt", ""}});
    html.el("div", {{"class", "lock-user-name"}}, nameOf(user));
    html.el("div", {{"class", "chip lock-pin-dots"}, {"aria-label", "digits typed"}}, std::string(pin.size(), '*'));
    html.el("div", {{"class", "lock-keypad"}}, [&] {
      // The same string is label and argument: the empty key is drawn as a person icon and sent as
      // "", which keyed takes as back to the list. Keys are disabled during a check, when keyed
      // would drop them anyway.
      for (const char* key : keys) {
        const std::string k = key;
        html.el("button",
                {{"class", "lock-key"}, {"type", "button"}, {"aria-label", k.empty() ? "users" : k == "<" ? "erase" : k},
                 on("click", "keyed"), arg(k), Attr::flag("disabled", verifying_)},
                [&] {
                  if (k.empty()) icon(html, Icon::person);
                  else html.text(k);
                });
      }
    });
    html.el("button", {{"class", "link-button lock-forgot"}, {"type", "button"}, on("click", "forgotPin")}, "forgot pin?");
  });
}

}  // namespace vendrika::shell
