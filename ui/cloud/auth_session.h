#pragma once
// The signed-in account of one live session, in the role of the cloud authentication client.
// A device stays signed in across visits: its refresh token is kept sealed in the device's
// storage, and when a session starts the account is restored from it under a new token (each
// token serves once and lapses when the device stays away too long). Signing out revokes it and
// ends every page of the device signed in with it; a password reset revokes every token of the
// account and ends every session that is open at the time.
#include "ui/cloud/accounts.h"
#include "ui/cloud/device_storage.h"
#include "ui/cloud/document_store.h"
#include "ui/cloud/id_token.h"
#include "ui/cloud/wall_clock.h"

#include <boost/asio/io_context.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vendrika::cloud {

// The device-storage key of the refresh token.
inline constexpr const char* kRefreshTokenKey = "authRefreshToken";

class AuthSession {
 public:
  using Listener = std::function<void(const std::optional<Account>&)>;
  // The end of a sign-in or registration, on the event thread: nullopt after success (the
  // listeners hear the account), or the message of the refusal.
  using Done = std::function<void(const std::optional<std::string>& failure)>;

  // Restores the device's account, if its refresh token is still valid.
  AuthSession(Accounts& accounts, const IdTokens& idTokens, DeviceStorage& devices, std::string deviceId,
              std::string remoteAddress, boost::asio::io_context& io, Clock clock);
  AuthSession(const AuthSession&) = delete;
  AuthSession& operator=(const AuthSession&) = delete;

  // The listener hears the current state once, posted to the event loop, and then every
  // sign-in and sign-out, and the account once its address is verified, in order, until the
  // subscription ends; a state that a later one replaced before its turn came is passed over.
  // A session ended from elsewhere (a password reset, another page of the device signing out)
  // is heard at once, within the delivery that told it, so nothing of the page acts for the
  // account after that.
  Subscription onAuthStateChanged(Listener listener);
  // Follows changes of the account's profile and verification as they are stored.
  const std::optional<Account>& currentUser() const { return user_; }

  // Refused as Accounts refuses; nothing reaches `done` once the session is gone.
  void signIn(const std::string& email, const std::string& password, Done done);
  void createAccount(const std::string& email, const std::string& password, Done done);
  void signOut();
  // Throws AuthError auth/no-current-user when signed out, and as Accounts::updateProfile.
  void updateProfile(const std::optional<std::string>& displayName, const std::optional<std::string>& photoURL);

  // Mails the signed-in account a new link that verifies its address. Throws AuthError
  // auth/no-current-user when signed out, and as Accounts::sendVerificationAgain.
  void sendVerificationAgain();
  // A fresh ID token for the store service; throws AuthError auth/no-current-user when signed out.
  std::string idToken() const;

 private:
  std::optional<std::string> storedToken();
  // Holds the signed-in account and its token, on this device and in this session.
  void keep(SignedIn signedIn);
  // Revokes this session's token and the one the device holds (another page of the device
  // may have renewed it since).
  void revokeDeviceTokens();
  void adopt(SignedIn signedIn);
  AuthDone<SignedIn> finishing(Done done);
  void onAccountRecord(const std::optional<Account>& account);
  // The device's sign-in changed (another page of the device signed out, or in to another
  // account): this session stays only while the device is still signed in to its account.
  void onDeviceSignIn();
  // Forgets the account, which was signed out from elsewhere, and tells the listeners now.
  void endFromElsewhere();
  void stopWatching();
  // Tells the listeners the state, posted to the event loop.
  void notify();
  // Tells them now, for a change that itself arrived from the event loop.
  void notifyNow();
  // Tells the listeners `state`, unless a later change than `change` was made meanwhile.
  void tell(std::uint64_t change, const std::optional<Account>& state);
  const Account& requireUser() const;

  Accounts& accounts_;
  const IdTokens& idTokens_;
  DeviceStorage& devices_;
  std::string deviceId_;
  std::string remoteAddress_;
  boost::asio::io_context& io_;
  Clock clock_;
  std::optional<Account> user_;
  std::string refreshToken_;
  Subscription accountWatch_;
  Subscription deviceWatch_;
  std::map<std::uint64_t, Listener> listeners_;
  std::uint64_t nextListener_ = 0;
  // Counts the changes told: a posted notification older than the latest one is passed over.
  std::uint64_t changes_ = 0;
  // Work posted to the loop checks this, so it does nothing once the session is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vendrika::cloud
