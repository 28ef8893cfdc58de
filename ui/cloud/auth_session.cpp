#include "ui/cloud/auth_session.h"

#include <boost/asio/post.hpp>

#include <exception>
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
  auto token = storedToken();
  if (!token) return;
  if (auto restored = accounts_.restore(*token))
    keep(std::move(*restored));
  else
    devices_.remove(deviceId_, kRefreshTokenKey);  // revoked elsewhere, lapsed, or its account deleted
}

std::optional<std::string> AuthSession::storedToken() {
  if (auto sealed = devices_.getSealed(deviceId_, kRefreshTokenKey)) return sealed;
  // A device signed in before tokens were sealed holds its token in clear; restoring it
  // replaces it with a sealed one.
  auto value = devices_.get(deviceId_, kRefreshTokenKey);
  if (value && value->is_string()) return value->get<std::string>();
  return std::nullopt;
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

void AuthSession::tell(std::uint64_t change, const std::optional<Account>& state) {
  std::weak_ptr<bool> alive = alive_;
  std::vector<std::uint64_t> ids;
  for (const auto& entry : listeners_) ids.push_back(entry.first);
  for (auto id : ids) {
    // A listener may end the session, or change its state again.
    if (alive.expired() || change != changes_) return;
    if (auto it = listeners_.find(id); it != listeners_.end()) it->second(state);
  }
}

void AuthSession::notify() {
  std::weak_ptr<bool> alive = alive_;
  // The state as it is now: a later change is delivered by its own notification.
  boost::asio::post(io_, [this, alive, change = ++changes_, state = user_] {
    if (!alive.expired()) tell(change, state);
  });
}

void AuthSession::notifyNow() { tell(++changes_, user_); }

void AuthSession::keep(SignedIn signedIn) {
  refreshToken_ = std::move(signedIn.refreshToken);
  user_ = std::move(signedIn.account);
  devices_.setSealed(deviceId_, kRefreshTokenKey, refreshToken_);
  accountWatch_ = accounts_.watch(*user_, [this](const std::optional<Account>& account) { onAccountRecord(account); });
  deviceWatch_ = devices_.listen(deviceId_, kRefreshTokenKey, [this](const std::optional<Json>&) { onDeviceSignIn(); });
}

void AuthSession::stopWatching() {
  accountWatch_.cancel();
  deviceWatch_.cancel();
}

void AuthSession::onAccountRecord(const std::optional<Account>& account) {
  if (!user_) return;
  if (account) {
    // A newly verified address may open the stores that invited it: the listeners hear it.
    const bool newlyVerified = account->emailVerified && !user_->emailVerified;
    user_ = account;
    if (newlyVerified) notify();
    return;
  }
  // A password reset (or the account's removal) ended this session: its token is revoked
  // already, and the device's storage is cleared at its next start.
  endFromElsewhere();
}

void AuthSession::onDeviceSignIn() {
  if (!user_) return;
  // Each page of the device renews the token it holds, for the same account: that changes
  // nothing here.
  const auto held = storedToken();
  if (held && accounts_.tokenHolder(*held) == user_->uid) return;
  endFromElsewhere();
}

void AuthSession::endFromElsewhere() {
  stopWatching();
  refreshToken_.clear();
  user_.reset();
  notifyNow();
}

void AuthSession::revokeDeviceTokens() {
  if (!refreshToken_.empty()) accounts_.signOut(refreshToken_);
  if (auto held = storedToken(); held && *held != refreshToken_) accounts_.signOut(*held);
}

void AuthSession::adopt(SignedIn signedIn) {
  // The account this device held before is signed out, so its token does not linger.
  revokeDeviceTokens();
  keep(std::move(signedIn));
  notify();
}

AuthDone<SignedIn> AuthSession::finishing(Done done) {
  std::weak_ptr<bool> alive = alive_;
  return [this, alive, done = std::move(done)](runtime::WorkResult<SignedIn> result) {
    if (alive.expired()) return;
    std::optional<std::string> failure;
    try {
      adopt(std::move(result.value()));
    } catch (const std::exception& e) {
      failure = e.what();
    }
    done(failure);
  };
}

void AuthSession::signIn(const std::string& email, const std::string& password, Done done) {
  accounts_.signIn(email, password, remoteAddress_, deviceId_, finishing(std::move(done)));
}

void AuthSession::createAccount(const std::string& email, const std::string& password, Done done) {
  accounts_.create(email, password, remoteAddress_, finishing(std::move(done)));
}

void AuthSession::signOut() {
  stopWatching();
  revokeDeviceTokens();
  // Every other page of the device that is signed in with it hears this and ends too.
  devices_.remove(deviceId_, kRefreshTokenKey);
  refreshToken_.clear();
  user_.reset();
  notify();
}

const Account& AuthSession::requireUser() const {
  if (!user_) throw AuthError("auth/no-current-user", "No user is signed in.");
  return *user_;
}

void AuthSession::sendVerificationAgain() { accounts_.sendVerificationAgain(requireUser().uid, remoteAddress_); }

void AuthSession::updateProfile(const std::optional<std::string>& displayName,
                                const std::optional<std::string>& photoURL) {
  user_ = accounts_.updateProfile(requireUser().uid, displayName, photoURL);
}

std::string AuthSession::idToken() const {
  const Account& user = requireUser();
  return idTokens_.issue(user.uid, user.email, clock_());
}

}  // namespace vendrika::cloud
