/*
 * Shows and changes three values kept in the store's offline settings on this device: lockScreen,
 * idleTimeSeconds and trainingMode. An operation first checks that the account is acting, then
 * edits the settings through a callback, and the next render reads the state back from the store
 * context. The page itself keeps no copy of the values, just a revision counter for the timeout
 * input.
 */
#include "ui/settings/device_page.h"

#include "ui/common/plain_text.h"
#include "ui/context/idle_lock.h"
#include "ui/kit/icons.h"
#include "ui/kit/page_header.h"
#include "ui/runtime/console.h"
#include "ui/runtime/session.h"
#include "ui/settings/back_to_settings.h"

#include <cmath>
#include <cstdlib>

namespace vendrika {

using runtime::Html;

// The number must use up the whole trimmed text: " 30 " gives 30, while "30s" stops strtod at the
// s and gives the minimum with `raised` set. strtod also reads "inf" and "nan", which the finite
// test turns away.
IdleTimeChoice idleTimeFor(const std::string& typed) {
  const std::string trimmed(util::trim(typed));
  char* end = nullptr;
  const double seconds = trimmed.empty() ? 0 : std::strtod(trimmed.c_str(), &end);
  const bool readable = !trimmed.empty() && end == trimmed.c_str() + trimmed.size() && std::isfinite(seconds);
  if (!readable || seconds < kMinIdleSeconds) return {static_cast<double>(kMinIdleSeconds), true};
  return {seconds, false};
}

DevicePage::DevicePage(runtime::Session& session, StoreContext& store) : Component(session), store_(store) {
  // A switch reports its state as text; anything other than "true" counts as off.
  bindField("lockScreen", [this](const std::string& value) { setMultiUser(value == "true"); });
  bindField("trainingMode", [this](const std::string& value) { setTrainingMode(value == "true"); });
  handle("idleTimeLeft", [this](const runtime::Event& e) { idleTimeLeft(e.value); });
}

bool DevicePage::accountActs(const char* what) const {
  if (store_.isAccountActing()) return true;
  runtime::consoleLine("device settings", std::string("refused ") + what + ": the acting member is not the account");
  return false;
}

// The "Disable Training Mode" switch of the store page writes this flag. It is read again when an
// event arrives, since it may have changed after the page was drawn.
bool DevicePage::trainingAllowed() const { return !flag(store_.operatingStore, "disableTrainingMode"); }

// A stored value that is not above zero counts as unset, so the default is shown in its place.
std::string DevicePage::shownIdleTime() const {
  const Json& stored = field(store_.storeOfflineSettings, "idleTimeSeconds");
  return num(stored) > 0 ? text(stored) : std::to_string(kDefaultIdleSeconds);
}

bool DevicePage::hasPhone() const { return !text(field(store_.admin, "details"), "phone").empty(); }

// The phone test applies to turning on alone; turning off goes through without a phone.
void DevicePage::setMultiUser(bool on) {
  if (!accountActs("the user mode")) return;
  // Members unlock a shared device with a PIN a temporary one replaces by SMS: no phone, no
  // shared use.
  if (on && !hasPhone()) return;
  store_.updateStoreOfflineSettings([on](Json& settings) { settings["lockScreen"] = on; });
  // Runs after the write, so that the settings already hold the new value.
  store_.lockScreenSettings();
}

void DevicePage::idleTimeLeft(const std::string& typed) {
  if (!accountActs("the idle time")) return;
  const IdleTimeChoice choice = idleTimeFor(typed);
  // Bumped for accepted values too. Typing 2 when the minimum is already stored writes the same
  // number again, and the new revision is what makes the input drop the 2.
  ++idleRevision_;
  if (choice.raised) store_.corvane.presentToast({"the minimum is 5 seconds", "", "top", 2000, "danger"});
  store_.updateStoreOfflineSettings([&](Json& settings) { settings["idleTimeSeconds"] = number(choice.seconds); });
}

void DevicePage::setTrainingMode(bool on) {
  if (!accountActs("training mode") || !trainingAllowed()) return;
  store_.updateStoreOfflineSettings([on](Json& settings) { settings["trainingMode"] = on; });
  // Every live list reopens on the collections of the new mode.
  store_.updateTrainingMode();
}

void DevicePage::render(Html& html) {
  html.el("app-device", {{"class", "page"}}, [&] {
    kit::pageHeader(html, store_, "Device Settings", [&] { backToSettings(html); });
    html.el("div", {{"class", "page-content device-settings"}}, [&] {
      // The header is already drawn, so a member who is not the account can still go back.
      if (!store_.isAccountActing()) return;
      html.el("div", {{"class", "settings-card"}}, [&] {
        if (hasPhone()) {
          html.el("label", {{"class", "setting-row"}}, [&] {
            kit::icon(html, kit::Icon::people);
            html.el("span", {{"class", "setting-label"}}, "Multi User");
            runtime::Attrs attrs{{"type", "checkbox"}, {"class", "switch"}, {"role", "switch"}, {"data-bind", "lockScreen"}};
            if (store_.isMultiUser()) attrs.push_back({"checked", ""});
            html.el("input", attrs);
          });
        } else {
          html.el("div", {{"class", "setting-row phone-needed"}}, [&] {
            html.el("span", {{"class", "setting-label"}}, "Kindly Update your Phone number to continue");
            html.el("a", {{"class", "chip"}, {"href", "/settings/my-profile"}}, "update Phone");
          });
        }
        // Stands outside the phone test: the timeout row stays if the phone is removed while
        // shared use is on.
        if (store_.isMultiUser()) {
          html.el("label", {{"class", "setting-row"}}, [&] {
            html.el("span", {{"class", "setting-label"}}, "Screen Lock Timeout (s)");
            html.el("input", {{"type", "number"},
                              {"class", "idle-time"},
                              {"min", "6"},
                              {"max", "100"},
                              {"step", "1"},
                              {"inputmode", "numeric"},
                              {"value", shownIdleTime()},
                              {"data-revision", std::to_string(idleRevision_)},
                              runtime::on("focusout", "idleTimeLeft")});
          });
        }
        if (trainingAllowed()) {
          html.el("label", {{"class", "setting-row"}}, [&] {
            kit::icon(html, kit::Icon::school);
            html.el("span", {{"class", "setting-label"}}, "Training Mode");
            runtime::Attrs attrs{{"type", "checkbox"}, {"class", "switch"}, {"role", "switch"}, {"data-bind", "trainingMode"}};
            if (flag(store_.storeOfflineSettings, "trainingMode")) attrs.push_back({"checked", ""});
            html.el("input", attrs);
          });
        }
      });
    });
  });
}

}  // namespace vendrika
