// The store context's side of a shared device: its settings changed field by field, the user
// mode and first PIN, the idle lock and the page a member gets back after unlocking.
#include "ui/context/store_context.h"

#include "ui/catalogue/item.h"
#include "ui/common/plain_text.h"
#include "ui/cloud/device_pin.h"
#include "ui/context/device_users.h"
#include "ui/context/stored_device_settings.h"
#include "ui/runtime/console.h"

#include <algorithm>

namespace vendrika {

bool StoreContext::isMultiUser() const { return field(storeOfflineSettings, "lockScreen") == Json(true); }

bool StoreContext::isAccountActing() const {
  if (!signedInUser || !admin.is_object()) return false;
  return util::lowerCase(text(field(admin, "details"), "email")) == util::lowerCase(signedInUser->email);
}

void StoreContext::updateStoreOfflineSettings(const std::function<void(Json& settings)>& change) {
  Json settings = storedDeviceSettings(*this);
  change(settings);
  useDeviceSettings(std::move(settings));
  saveStoreOfflineSettings();
}

void StoreContext::useDeviceSettings(Json settings) {
  storeOfflineSettings = std::move(settings);
  // The idle setting or the mode may have changed: the next check, soon, follows them.
  idleTimeSeconds = idleSeconds(storeOfflineSettings);
  if (!isPinModelOpen && isMultiUser()) armIdleCheck(now());
}

void StoreContext::followDeviceSettings(const std::string& storeId) {
  // Each write of the record reaches every page of the device listening to it; the page that
  // wrote it, and one that holds it already, has nothing to do. Training mode stays as this
  // page opened the store: its lists read that mode's collections until it reloads.
  deviceSettingsListener_ = services_.cloud.devices->listen(
      session_.client().deviceId, "store" + storeId,
      [this](const std::optional<Json>& stored) {
        if (!stored || !stored->is_object() || *stored == storeOfflineSettings) return;
        useDeviceSettings(*stored);
        session_.invalidate();
      },
      [](const std::string& error) { runtime::consoleLine("store context", "device settings listener stopped: " + error); });
}

LockHolds::Token StoreContext::holdLockScreen() {
  auto hold = lockHolds_.hold(now());
  std::weak_ptr<bool> alive = alive_;
  // When the task ends the idle time starts again from then.
  return LockHolds::Token(static_cast<void*>(nullptr), [this, alive, hold](void*) mutable {
    hold.reset();
    if (alive.lock()) lastActivity = now();
  });
}

// ---- user mode and first PIN -------------------------------------------------------------------

void StoreContext::lockScreenSettings() {
  if (!hasOperatingStore()) return;
  const Json settings = storedDeviceSettings(*this);
  // A device without a user list yet gets its first user from the acting admin's PIN.
  storeOfflineSettings = settings;

  const bool chosen = settings.contains("lockScreen") && settings["lockScreen"].is_boolean();
  if (chosen || text(field(admin, "details"), "phone").empty()) return continueLockSettings();

  runtime::AlertOptions ask;
  ask.header = "Select user mode";
  ask.backdropDismiss = false;
  ask.inputs.push_back(runtime::radioChoice("mode", "Single User", "single"));
  ask.inputs.push_back(runtime::radioChoice("mode", "Multiple User", "multiple"));
  ask.buttons.push_back({"OK", "", [this](runtime::AlertResponse& response) {
                           const std::string mode = response.radio;
                           updateStoreOfflineSettings([&](Json& s) { s["lockScreen"] = mode == "multiple"; });
                           runtime::AlertOptions told;
                           told.header = "User Mode " + mode + "selected";
                           told.message = "to change, got to: settings > Device > multi user; ";
                           told.backdropDismiss = false;
                           told.buttons.push_back({"OK", "", nullptr});
                           told.onDismiss = [this](const std::string&, const runtime::AlertResponse&) {
                             continueLockSettings();
                           };
                           corvane.presentAlert(std::move(told));
                           return true;
                         }});
  corvane.presentAlert(std::move(ask));
}

void StoreContext::continueLockSettings() {
  if (!isMultiUser()) return;
  if (!field(storeOfflineSettings, "admins").is_array()) {
    if (!admin.is_object()) return openLockScreen();
    auto hold = std::make_shared<LockHolds::Token>(holdLockScreen());
    askDevicePin([this, hold](const std::string& pin) {
      setDevicePin(admin, pin, [this, hold](const std::string& error) {
        hold->reset();
        openLockScreen();
        if (!error.empty()) showError(error);
      });
    });
    return;
  }
  openLockScreen();
}

void StoreContext::askDevicePin(std::function<void(const std::string& pin)> onPin) {
  runtime::AlertOptions ask;
  ask.header = "Set your pin for the device";
  ask.cssClass = "normal";
  ask.message = "Set your 4 digit pin";
  ask.backdropDismiss = false;
  runtime::AlertInput pin;
  pin.name = "pin";
  pin.type = "password";
  pin.placeholder = "pin";
  pin.maxLength = 4;
  pin.keyFilter = "digits";
  ask.inputs.push_back(std::move(pin));
  ask.buttons.push_back({"Ok", "", [onPin = std::move(onPin)](runtime::AlertResponse& response) {
                           const std::string pin = response.values["pin"];
                           if (!cloud::isValidPin(pin)) {
                             response.showUnder("pin", "use 4 digits (numbers only)");
                             return false;
                           }
                           onPin(pin);
                           return true;
                         }});
  corvane.presentAlert(std::move(ask));
}

void StoreContext::setDevicePin(const Json& member, const std::string& pin,
                                std::function<void(const std::string& error)> done) {
  std::weak_ptr<bool> alive = alive_;
  services_.cloud.workers->run<std::string>(
      workOwner(), runtime::WorkKind::Short,
      [pin] { return cloud::hashPin(pin); },
      [this, alive, member, done = std::move(done)](runtime::WorkResult<std::string> result) {
        if (!alive.lock()) return;
        if (!result.ok()) {
          try {
            result.value();
          } catch (const std::exception& e) {
            done(e.what());
          }
          session_.invalidate();
          return;
        }
        const std::string hash = result.value();
        updateStoreOfflineSettings([&](Json& settings) {
          const Json* previous = deviceUser(settings, field(member, "id"));
          Json user = refreshedDeviceUser(member, previous ? *previous : Json::object());
          user["pin"] = hash;
          putDeviceUser(settings, std::move(user));
        });
        done("");
        session_.invalidate();
      });
}

// ---- the idle lock ------------------------------------------------------------------------------

void StoreContext::openLockScreen() {
  // Whatever was asked of or shown to the member who left is no longer theirs to answer or see.
  session_.closePopovers();
  session_.overlays().dismissAll("lock");
  isPinModelOpen = true;
  lockedBy_ = field(admin, "id");
  idleCheck_.cancel();
  session_.invalidate();
}

void StoreContext::lock() {
  if (!isMultiUser() || isPinModelOpen) return;
  corvane.saveUserState();
  openLockScreen();
}

void StoreContext::lockScreen() {
  if (!isMultiUser() || isPinModelOpen || !hasOperatingStore()) {
    idleCheck_.cancel();
    return;
  }
  const std::int64_t at = now();
  const bool held = preventLockScreen();
  if (held || !lastActivity) lastActivity = at;
  idleTimeSeconds = idleSeconds(storeOfflineSettings);
  lockingScreenIn = secondsBeforeLock(idleTimeSeconds, *lastActivity, at);
  if (lockingScreenIn < 0) {
    lock();
    return;
  }
  // While held, look again each second: the hold may end or expire.
  armIdleCheck(held ? at + 1000 : lockFallsAt(idleTimeSeconds, *lastActivity));
}

void StoreContext::armIdleCheck(std::int64_t dueAt) {
  std::weak_ptr<bool> alive = alive_;
  idleCheck_ = session_.clock().after(std::max<std::int64_t>(dueAt - now(), 1), [this, alive] {
    if (alive.lock()) lockScreen();
  });
}

std::optional<std::int64_t> StoreContext::lockFallsIn() const {
  if (!isMultiUser() || isPinModelOpen) return std::nullopt;
  const int idle = idleSeconds(storeOfflineSettings);
  if (preventLockScreen() || !lastActivity) return static_cast<std::int64_t>(idle) * 1000;
  return std::max<std::int64_t>(lockFallsAt(idle, *lastActivity) - now(), 0);
}

void StoreContext::actAs(const Json& record) {
  if (field(record, "id") != lockedBy_) {
    ++actingMemberChanges_;
    dropPendingOrders();
  }
  admin = record;
}

void StoreContext::actingMemberLeft() {
  removeUserFromDevice(admin);
  admin = nullptr;
  // The lines they picked reserve no stock, and are offered to no one.
  dropPendingOrders();
  if (!isMultiUser()) return;
  if (!isPinModelOpen) openLockScreen();
  // Nobody's page is kept behind the lock: whoever unlocks next starts afresh.
  lockedBy_ = nullptr;
  bindAdmin();
}

void StoreContext::recoverState() {
  const bool sameMember = field(admin, "id") == lockedBy_;
  const Json* user = deviceUser(storeOfflineSettings, field(admin, "id"));
  // A state already restored once is no longer the member's latest: the address is.
  const Json& saved = user ? field(*user, "offlineData") : Json();
  std::string page = flag(saved, "used") ? "" : text(saved, "page");
  if (!page.empty()) pendingRecovery_ = *user;
  else if (!sameMember) page = "/sale";
  if (!page.empty() && session_.router().url() != page) session_.router().navigate(page, {.replace = true});
}

void StoreContext::deliverRecoveredState() {
  if (!pendingRecovery_) return;
  Json user = std::move(*pendingRecovery_);
  pendingRecovery_.reset();
  recoverRequestObservable.emit(user);
}

}  // namespace vendrika
