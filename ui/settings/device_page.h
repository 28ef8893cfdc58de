#pragma once
// app-device: the settings this device keeps for the store, apart from the store's own: shared use
// behind the lock screen ("Multi User"), the idle time before it locks, and training mode. Only
// the signed-in account itself changes them: a member who unlocked a shared till sees no card,
// and the handlers refuse such a member too.
#include "ui/context/store_context.h"
#include "ui/runtime/component.h"

#include <string>

namespace vendrika {

class DevicePage : public runtime::Component {
 public:
  DevicePage(runtime::Session& session, StoreContext& store);
  void render(runtime::Html& html) override;

  // ---- operations ----
  void setMultiUser(bool on);
  // Leaving the timeout input with `typed` in it.
  void idleTimeLeft(const std::string& typed);
  void setTrainingMode(bool on);

 private:
  // The account acts (and says so on the console when not: the event did not come from this page).
  bool accountActs(const char* what) const;
  bool trainingAllowed() const;
  bool hasPhone() const;
  // The stored idle time as typed, or the default the lock uses without one.
  std::string shownIdleTime() const;

  StoreContext& store_;
  // Changes with every leaving of the timeout input, so the input shows the stored value again
  // even when that value did not change.
  int idleRevision_ = 0;
};

// The idle time stored for what was typed: below kMinIdleSeconds, empty or not a number gives
// kMinIdleSeconds (`raised` then true); larger values as typed.
struct IdleTimeChoice {
  double seconds;
  bool raised;
};
IdleTimeChoice idleTimeFor(const std::string& typed);

}  // namespace vendrika
