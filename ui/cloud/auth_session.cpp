#include "ui/cloud/auth_session.h"

#include <boost/asio/post.hpp>

#include <vector>

namespace vendrika::cloud {

AuthSession::AuthSession(Accounts& accounts, const IdTokens& idTokens, DeviceStorage& devices, std::string deviceId,
                         std::string remoteAddress, boost::asio::io_context& io, Clock clock)
    : accounts_(accounts),
      idTokens_(idTokens),
      devices_(devices),
      deviceId_(std::move(deviceId)),
      remoteAddress_(std::move(remoteAddress)),
      io_(io),
      clock_(std::move(clock)) {
  std::string token = text(devices_.get(deviceId_, kRefreshTokenKey).value_or(Json()));
  if (token.empty()) return;
  user_ = accounts_.restore(token);
  if (user_)
    refreshToken_ = token;
  else
    devices_.remove(deviceId_, kRefreshTokenKey);  // revoked elsewhere, or its account deleted
}

Subscription AuthSession::onAuthStateChanged(Listener listener) {
  std::uint64_t id = nextListener_++;
  listeners_.emplace(id, std::move(listener));
  std::weak_ptr<bool> alive = alive_;
  boost::asio::post(io_, [this, alive, id] {
    if (alive.expired()) return;
    if (auto it = listeners_.find(id); it != listeners_.end()) it->second(user_);
  });
  return Subscription([this, alive, id] {
    if (!alive.expired()) listeners_.erase(id);
  });
}

void AuthSession::notify() {
  std::weak_ptr<bool> alive = alive_;
  std::vector<std::uint64_t> ids;
  for (const auto& entry : listeners_) ids.push_back(entry.first);
  // The state as it is now: a later change is delivered by its own notification.
  boost::asio::post(io_, [this, alive, ids, state = user_] {
    for (auto id : ids) {
      if (alive.expired()) return;  // a listener may end the session
      if (auto it = listeners_.find(id); it != listeners_.end()) it->second(state);
    }
  });
}

void AuthSession::adopt(SignedIn signedIn) {
  // The account this device held before is signed out, so its token does not linger.
  if (!refreshToken_.empty()) accounts_.signOut(refreshToken_);
  refreshToken_ = std::move(signedIn.refreshToken);
  user_ = std::move(signedIn.account);
  devices_.set(deviceId_, kRefreshTokenKey, refreshToken_);
  notify();
}

void AuthSession::signIn(const std::string& email, const std::string& password) {
  adopt(accounts_.signIn(email, password, remoteAddress_));
}

void AuthSession::createAccount(const std::string& email, const std::string& password) {
  adopt(accounts_.create(email, password));
}

void AuthSession::signOut() {
  if (!refreshToken_.empty()) accounts_.signOut(refreshToken_);
  devices_.remove(deviceId_, kRefreshTokenKey);
  refreshToken_.clear();
  user_.reset();
  notify();
}

const Account& AuthSession::requireUser() const {
  if (!user_) throw AuthError("auth/no-current-user", "No user is signed in.");
  return *user_;
}

void AuthSession::updateProfile(const std::optional<std::string>& displayName,
                                const std::optional<std::string>& photoURL) {
  user_ = accounts_.updateProfile(requireUser().uid, displayName, photoURL);
}

std::string AuthSession::idToken() const {
  const Account& user = requireUser();
  return idTokens_.issue(user.uid, user.email, clock_());
}

}  // namespace vendrika::cloud
