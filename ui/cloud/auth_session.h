#pragma once
// The signed-in account of one live session, in the role of the cloud authentication client.
// A device stays signed in across visits: its refresh token is kept in the device's storage and
// the account is restored from it when the session starts; signing out revokes it.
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

  // Restores the device's account, if its refresh token is still valid.
  AuthSession(Accounts& accounts, const IdTokens& idTokens, DeviceStorage& devices, std::string deviceId,
              std::string remoteAddress, boost::asio::io_context& io, Clock clock);
  AuthSession(const AuthSession&) = delete;
  AuthSession& operator=(const AuthSession&) = delete;

  // The listener hears the current state once, posted to the event loop, and then every
  // sign-in and sign-out, in order, until the subscription ends.
  Subscription onAuthStateChanged(Listener listener);
  const std::optional<Account>& currentUser() const { return user_; }

  // Throw AuthError as Accounts does; on success the listeners hear of the new account.
  void signIn(const std::string& email, const std::string& password);
  void createAccount(const std::string& email, const std::string& password);
  void signOut();
  // Throws AuthError auth/no-current-user when signed out.
  void updateProfile(const std::optional<std::string>& displayName, const std::optional<std::string>& photoURL);

  // A fresh ID token for the store service; throws AuthError auth/no-current-user when signed out.
  std::string idToken() const;

 private:
  void adopt(SignedIn signedIn);
  void notify();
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
  std::map<std::uint64_t, Listener> listeners_;
  std::uint64_t nextListener_ = 0;
  // Work posted to the loop checks this, so it does nothing once the session is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vendrika::cloud
