#pragma once
// app-lock-screen: the full-screen lock of a shared device. It lists the device's users; a
// member picks their tile and types a 4-digit PIN on the keypad, and becomes the acting admin
// with their page back. New users join the device, and forgotten PINs are replaced, through a
// temporary PIN the store service sends the member. PINs are checked on the worker pool against
// their hashes, under the wrong-PIN limit.
#include "ui/context/store_context.h"
#include "ui/runtime/component.h"

#include <array>
#include <memory>
#include <string>

namespace vendrika::shell {

class LockScreen : public runtime::Component {
 public:
  LockScreen(runtime::Session& session, StoreContext& store);
  ~LockScreen() override;

  static constexpr std::array<const char*, 12> keys = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "", "0", "<"};

  // The chosen device user (null: the user list) and the digits typed so far.
  Json user;
  std::string pin;

  void keyed(const std::string& key);
  void processPin();
  void openApp(const Json& deviceUser);
  void newUser();
  void sendUserPin(const Json& member);
  void deleteUser();

  void render(runtime::Html& html) override;

 private:
  void chooseUser(const std::string& memberId);
  void backToList();
  // The chosen user as the device holds it now (another tab may have changed it).
  Json freshUser() const;
  void wrongPin(const std::string& message);
  // Counts an attempt of the device user `memberId` before its PIN is checked.
  void countAttempt(const Json& memberId, std::int64_t now);
  // Logs that `deviceUserEntry` is locked out after too many wrong PINs.
  void logLockout(const Json& deviceUserEntry);
  // Asks the store service for a temporary PIN of `member` at `phone` and keeps its hash.
  void requestTemporaryPin(const Json& member, const std::string& phone);
  void removeChosenUser(const std::string& typedPin);
  void alert(const std::string& header, const std::string& button);
  void renderUserList(runtime::Html& html);
  void renderPinEntry(runtime::Html& html);

  StoreContext& store_;
  bool verifying_ = false;
  bool wasOpen_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vendrika::shell
