#include "ui/cloud/accounts.h"

#include "ui/cloud/accounts_mail.h"
#include "ui/cloud/crypto.h"
#include "ui/common/plain_text.h"
#include "ui/common/record.h"
#include "ui/runtime/router.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <iostream>

namespace vendrika::cloud {

namespace {

using util::characterCount;
using util::lowerCase;

constexpr const char* kAccounts = "authAccounts";
constexpr const char* kRefreshTokens = "authRefreshTokens";
constexpr const char* kPasswordResets = "authPasswordResets";
// One record per reset link used, claimed in the reset's transaction.
constexpr const char* kPasswordResetUses = "authPasswordResetUses";
constexpr const char* kEmailVerifications = "authEmailVerifications";

// OWASP's Argon2id choice: 2 passes over 19 MiB.
constexpr unsigned long long kHashOpsLimit = 2;
constexpr std::size_t kHashMemLimit = 19 * 1024 * 1024;

AuthError invalidEmail() { return {"auth/invalid-email", "The email address is badly formatted."}; }
AuthError userNotFound() {
  return {"auth/user-not-found",
          "There is no user record corresponding to this identifier. The user may have been deleted."};
}
// A sign-in refused for its e-mail or its password, in one answer for both, so that signing in
// does not tell which addresses have accounts. An invited address may have none yet: the
// answer says how to get one.
AuthError invalidCredential() {
  return {"auth/invalid-credential",
          "Wrong email or password. No account for this email yet? Choose \"Register Email\", pick a password, then "
          "follow the link mailed to you."};
}
AuthError emailInUse() {
  return {"auth/email-already-in-use", "The email address is already in use by another account."};
}
AuthError weakPassword() { return {"auth/weak-password", "Password should be at least 6 characters"}; }
AuthError longPassword() { return {"auth/invalid-password", "Password should be at most 1024 characters"}; }
AuthError tooManySignIns() {
  return {"auth/too-many-requests", "Too many unsuccessful login attempts. Please try again later."};
}
AuthError tooManyRequests() { return {"auth/too-many-requests", "Too many requests. Please try again later."}; }

void requireAcceptablePassword(const std::string& password) {
  const std::size_t length = characterCount(password);
  if (length < kMinPasswordLength) throw weakPassword();
  if (length > kMaxPasswordLength) throw longPassword();
}

// Run on a worker thread.
std::string hashPassword(const std::string& password) {
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password.data(), password.size(), kHashOpsLimit, kHashMemLimit) != 0)
    throw std::runtime_error("The password could not be hashed: out of memory.");
  return hash;
}

// Run on a worker thread.
bool passwordMatches(const std::string& hash, const std::string& password) {
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// Run on a worker thread. What a sign-in for an e-mail without an account checks its password
// against: a hash of a password nobody knows, made as every password hash is, so the check takes
// as long as for an account.
const std::string& unknownAccountHash() {
  static const std::string hash = hashPassword(randomToken());
  return hash;
}

// The devices (hashes of their ids) the account signed in on lately, the latest last: each has
// a sign-in allowance of its own (see AccountsThrottle).
constexpr std::size_t kMaxSignInDevices = 20;

bool isSignInDevice(const Json& account, const std::string& device) {
  const Json& devices = field(account, "signInDevices");
  return !device.empty() && devices.is_array() && std::find(devices.begin(), devices.end(), device) != devices.end();
}

Json withSignInDevice(const Json& account, const std::string& device) {
  Json devices = Json::array();
  const Json& known = field(account, "signInDevices");
  if (known.is_array())
    for (const Json& each : known)
      if (each.is_string() && each != device) devices.push_back(each);
  devices.push_back(device);
  if (devices.size() > kMaxSignInDevices) devices.erase(devices.begin(), devices.end() - kMaxSignInDevices);
  return devices;
}

Account accountOf(const Document& document) {
  const Json& data = document.data();
  return {document.id, text(data, "email"), text(data, "displayName"), text(data, "photoURL"),
          flag(data, "emailVerified"), static_cast<int64_t>(num(data, "sessionGeneration"))};
}

// Password hashing is counted by who asks for it, before any store is chosen.
runtime::WorkOwner hashingOwner(const std::string& caller) { return {"", caller}; }

}  // namespace

bool isAcceptableEmail(const std::string& email) {
  if (email.size() > kMaxEmailLength || !isPlainMailAddress(email)) return false;
  auto dot = email.find('.', email.find('@') + 2);
  return dot != std::string::npos && dot + 1 < email.size();
}

bool isVerifiedAccount(DocumentStore& store, const std::string& uid, const std::string& email) {
  if (uid.empty()) return false;
  const Document account = store.get(kAccounts, uid);
  return account.exists && flag(account.data(), "emailVerified") && text(account.data(), "email") == lowerCase(email);
}

AddressAccount accountOfAddress(DocumentStore& store, const std::string& email) {
  const auto found = store.query(Query(kAccounts).where("email", "==", lowerCase(email)).take(1));
  if (found.empty()) return {};
  return {true, flag(found.front().data(), "emailVerified")};
}

std::string signInLink(std::string_view publicUrl, std::string_view email, bool registering) {
  while (!publicUrl.empty() && publicUrl.back() == '/') publicUrl.remove_suffix(1);
  std::string link = std::string(publicUrl) + "/?" + kSignInEmailParam + "=" + runtime::percentEncode(lowerCase(email));
  if (registering) link += std::string("&") + kSignInViewParam + "=" + kRegisterView;
  return link;
}

Accounts::Accounts(DocumentStore& store, Mailer& mailer, runtime::WorkerPool& workers, std::string publicUrl,
                   Clock clock)
    : store_(store), mailer_(mailer), workers_(workers), publicUrl_(std::move(publicUrl)), clock_(std::move(clock)) {
  initCrypto();
  while (!publicUrl_.empty() && publicUrl_.back() == '/') publicUrl_.pop_back();
}

Accounts::~Accounts() { *alive_ = false; }

void Accounts::refuse(const AuthDone<SignedIn>& done, const std::exception_ptr& error) {
  workers_.deliver([done, error] { done(runtime::WorkResult<SignedIn>(error)); });
}

std::optional<Document> Accounts::findByEmail(const std::string& lowerEmail) {
  auto found = store_.query(Query(kAccounts).where("email", "==", lowerEmail).take(1));
  if (found.empty()) return std::nullopt;
  return found.front();
}

SignedIn Accounts::startSession(Account account) {
  std::string token = randomToken();
  const int64_t now = clock_();
  store_.set(kRefreshTokens, sha256Hex(token),
             Json{{"uid", account.uid}, {"createdAt", now}, {"expiresAt", now + kRefreshTokenLifetimeMs}});
  return {std::move(account), token};
}

void Accounts::create(const std::string& email, const std::string& password, const std::string& remoteAddress,
                      AuthDone<SignedIn> done) {
  try {
    startCreate(email, password, remoteAddress, done);
  } catch (...) {
    refuse(done, std::current_exception());
  }
}

void Accounts::startCreate(const std::string& email, const std::string& password, const std::string& remoteAddress,
                           const AuthDone<SignedIn>& done) {
  if (!isAcceptableEmail(email)) throw invalidEmail();
  requireAcceptablePassword(password);
  std::string lowerEmail = lowerCase(email);
  // Counted before the e-mail is looked up, so asking which e-mails have accounts costs too.
  if (!throttle_.takeRegistration(lowerEmail, remoteAddress, clock_())) throw tooManyRequests();
  if (findByEmail(lowerEmail)) throw emailInUse();

  std::weak_ptr<bool> alive = alive_;
  workers_.run<std::string>(
      hashingOwner(remoteAddress), runtime::WorkKind::Short, [password] { return hashPassword(password); },
      [this, alive, lowerEmail, done](runtime::WorkResult<std::string> hash) {
        if (!alive.lock()) return;
        std::optional<SignedIn> signedIn;
        try {
          // Another registration of the address may have finished while this one was hashed.
          if (findByEmail(lowerEmail)) throw emailInUse();
          const int64_t now = clock_();
          Json data{{"email", lowerEmail},  {"passwordHash", hash.value()}, {"emailVerified", false},
                    {"sessionGeneration", 0}, {"displayName", ""},          {"photoURL", ""},
                    {"createdAt", now},       {"lastSignInAt", now}};
          Account account{store_.add(kAccounts, data), lowerEmail, "", "", false, 0};
          try {
            mailer_.send(verificationMail(account));
          } catch (const std::exception& e) {
            // The account stands without it: the link can be sent again, and a password reset
            // link verifies the address as well.
            std::cerr << "verification mail not sent: " << e.what() << '\n';
          }
          signedIn = startSession(std::move(account));
        } catch (...) {
          return done(runtime::WorkResult<SignedIn>(std::current_exception()));
        }
        done(runtime::WorkResult<SignedIn>(std::move(*signedIn)));
      });
}

void Accounts::signIn(const std::string& email, const std::string& password, const std::string& remoteAddress,
                      const std::string& deviceId, AuthDone<SignedIn> done) {
  try {
    startSignIn(email, password, remoteAddress, deviceId, done);
  } catch (...) {
    refuse(done, std::current_exception());
  }
}

void Accounts::startSignIn(const std::string& email, const std::string& password, const std::string& remoteAddress,
                           const std::string& deviceId, const AuthDone<SignedIn>& done) {
  if (!isAcceptableEmail(email)) throw invalidEmail();
  if (characterCount(password) > kMaxPasswordLength) throw longPassword();
  std::string lowerEmail = lowerCase(email);
  const auto account = findByEmail(lowerEmail);
  // The device's id works like a password: only its hash is kept.
  const std::string device = deviceId.empty() ? "" : sha256Hex(deviceId);
  const bool deviceKnown = account && isSignInDevice(account->data(), device);
  // Counted as a failure until the hash says otherwise, so attempts being checked count too, and
  // alike for an e-mail without an account.
  const auto attempt = throttle_.startSignIn(lowerEmail, remoteAddress, device, deviceKnown, clock_());
  if (!attempt) throw tooManySignIns();

  // An e-mail without an account has its password checked all the same (against a hash nobody
  // knows the password of), so its answer is the same and comes as late.
  const std::string uid = account ? account->id : "";
  const std::string hash = account ? text(account->data(), "passwordHash") : "";
  std::weak_ptr<bool> alive = alive_;
  workers_.run<bool>(
      hashingOwner(remoteAddress), runtime::WorkKind::Short,
      [hash, password] { return passwordMatches(hash.empty() ? unknownAccountHash() : hash, password); },
      [this, alive, uid, hash, attempt = *attempt, done](runtime::WorkResult<bool> matches) {
        if (!alive.lock()) return;
        std::optional<SignedIn> signedIn;
        try {
          if (!matches.value() || uid.empty()) throw invalidCredential();
          const Document current = store_.get(kAccounts, uid);
          // A reset that finished meanwhile replaced the password that was checked.
          if (!current.exists || text(current.data(), "passwordHash") != hash) throw invalidCredential();
          throttle_.signInSucceeded(attempt);
          std::vector<FieldChange> changes{FieldChange::set("lastSignInAt", clock_())};
          if (!attempt.device.empty())
            changes.push_back(FieldChange::set("signInDevices", withSignInDevice(current.data(), attempt.device)));
          store_.update(kAccounts, uid, changes);
          signedIn = startSession(accountOf(current));
        } catch (...) {
          return done(runtime::WorkResult<SignedIn>(std::current_exception()));
        }
        done(runtime::WorkResult<SignedIn>(std::move(*signedIn)));
      });
}

void Accounts::sendPasswordReset(const std::string& email, const std::string& remoteAddress) {
  if (!isAcceptableEmail(email)) throw invalidEmail();
  const std::string lowerEmail = lowerCase(email);
  if (!throttle_.takeResetMail(lowerEmail, remoteAddress, clock_())) throw tooManyRequests();
  // Whether the address has an account is looked up after the answer, so that neither the answer
  // nor its timing tells.
  std::weak_ptr<bool> alive = alive_;
  workers_.deliver([this, alive, lowerEmail] {
    if (alive.lock()) mailResetLink(lowerEmail);
  });
}

void Accounts::mailResetLink(const std::string& lowerEmail) {
  try {
    const auto account = findByEmail(lowerEmail);
    if (!account) return;
    std::string token = randomToken();
    store_.set(kPasswordResets, sha256Hex(token),
               Json{{"uid", account->id}, {"expiresAt", clock_() + kPasswordResetLifetimeMs}, {"used", false}});
    mailer_.send(passwordResetMail(lowerEmail, publicUrl_ + std::string(kPasswordResetPath) + "?token=" + token));
  } catch (const std::exception& e) {
    std::cerr << "password reset mail not sent: " << e.what() << '\n';
  }
}

MailMessage Accounts::verificationMail(const Account& account) {
  std::string token = randomToken();
  store_.set(kEmailVerifications, sha256Hex(token),
             Json{{"uid", account.uid},
                  {"email", account.email},
                  {"expiresAt", clock_() + kEmailVerificationLifetimeMs},
                  {"used", false}});
  return emailVerificationMail(account.email, publicUrl_ + std::string(kEmailVerificationPath) + "?token=" + token);
}

void Accounts::sendVerificationAgain(const std::string& uid, const std::string& remoteAddress) {
  const std::optional<Account> account = find(uid);
  if (!account) throw userNotFound();
  if (account->emailVerified) return;
  if (!throttle_.takeResetMail(account->email, remoteAddress, clock_())) throw tooManyRequests();
  mailer_.send(verificationMail(*account));
}

bool Accounts::lapsed(const Document& session) const {
  // Tokens made before they carried an end run from their creation.
  const Json& expiresAt = field(session.data(), "expiresAt");
  const double end = expiresAt.is_number() ? num(expiresAt) : num(session.data(), "createdAt") + kRefreshTokenLifetimeMs;
  return static_cast<double>(clock_()) >= end;
}

std::optional<SignedIn> Accounts::restore(const std::string& refreshToken) {
  if (!isBase64UrlText(refreshToken)) return std::nullopt;
  Document session = store_.get(kRefreshTokens, sha256Hex(refreshToken));
  if (!session.exists) return std::nullopt;
  store_.remove(kRefreshTokens, session.id);
  if (lapsed(session)) return std::nullopt;
  auto account = find(text(session.data(), "uid"));
  if (!account) return std::nullopt;
  return startSession(std::move(*account));
}

std::optional<std::string> Accounts::tokenHolder(const std::string& refreshToken) {
  if (!isBase64UrlText(refreshToken)) return std::nullopt;
  const Document session = store_.get(kRefreshTokens, sha256Hex(refreshToken));
  if (!session.exists || lapsed(session)) return std::nullopt;
  return text(session.data(), "uid");
}

void Accounts::signOut(const std::string& refreshToken) {
  if (isBase64UrlText(refreshToken)) store_.remove(kRefreshTokens, sha256Hex(refreshToken));
}

std::optional<Account> Accounts::find(const std::string& uid) {
  if (uid.empty()) return std::nullopt;
  Document account = store_.get(kAccounts, uid);
  if (!account.exists) return std::nullopt;
  return accountOf(account);
}

Account Accounts::updateProfile(const std::string& uid, const std::optional<std::string>& displayName,
                                const std::optional<std::string>& photoURL) {
  if (displayName && characterCount(*displayName) > kMaxDisplayNameLength)
    throw AuthError("auth/invalid-display-name", "The display name should be at most 200 characters");
  if (photoURL && photoURL->size() > kMaxPhotoUrlLength)
    throw AuthError("auth/invalid-photo-url", "The photo address should be at most 2048 characters");
  if (!find(uid)) throw userNotFound();
  std::vector<FieldChange> changes;
  if (displayName) changes.push_back(FieldChange::set("displayName", *displayName));
  if (photoURL) changes.push_back(FieldChange::set("photoURL", *photoURL));
  if (!changes.empty()) store_.update(kAccounts, uid, changes);
  return *find(uid);
}

Subscription Accounts::watch(const Account& account, std::function<void(const std::optional<Account>&)> onChange) {
  const int64_t generation = account.sessionGeneration;
  return store_.listenDocument(kAccounts, account.uid, [generation, onChange](const Document& document) {
    if (!document.exists || static_cast<int64_t>(num(document.data(), "sessionGeneration")) != generation)
      onChange(std::nullopt);
    else
      onChange(accountOf(document));
  });
}

LinkTokenState Accounts::linkState(const Document& link) const {
  if (!link.exists) return LinkTokenState::Unknown;
  if (flag(link.data(), "used")) return LinkTokenState::Used;
  if (clock_() >= static_cast<int64_t>(num(link.data(), "expiresAt"))) return LinkTokenState::Expired;
  return LinkTokenState::Valid;
}

LinkTokenState Accounts::tokenState(const char* collection, const std::string& token) {
  if (!isBase64UrlText(token)) return LinkTokenState::Unknown;
  return linkState(store_.get(collection, sha256Hex(token)));
}

LinkTokenState Accounts::checkResetToken(const std::string& token) {
  if (isBase64UrlText(token) && resetsUnderWay_.count(sha256Hex(token))) return LinkTokenState::Used;
  return tokenState(kPasswordResets, token);
}

LinkTokenState Accounts::resetPassword(const std::string& token, const std::string& newPassword,
                                       AuthDone<LinkTokenState> done) {
  const LinkTokenState state = checkResetToken(token);
  if (state != LinkTokenState::Valid) return state;
  requireAcceptablePassword(newPassword);
  const std::string tokenHash = sha256Hex(token);
  resetsUnderWay_.insert(tokenHash);
  std::weak_ptr<bool> alive = alive_;
  // Each link is its own caller: the reset page knows no more of who follows it.
  workers_.run<std::string>(
      hashingOwner(tokenHash), runtime::WorkKind::Short, [newPassword] { return hashPassword(newPassword); },
      [this, alive, tokenHash, done](runtime::WorkResult<std::string> hash) {
        if (!alive.lock()) return;
        resetsUnderWay_.erase(tokenHash);
        auto outcome = std::make_shared<std::optional<runtime::WorkResult<LinkTokenState>>>();
        try {
          // Used meanwhile through another server sharing the database?
          LinkTokenState state = linkState(store_.get(kPasswordResets, tokenHash));
          if (state == LinkTokenState::Valid && !finishReset(tokenHash, hash.value())) state = LinkTokenState::Used;
          outcome->emplace(state);
        } catch (...) {
          outcome->emplace(std::current_exception());
        }
        // Handed on after the commit's deliveries to the listeners of the account, which went to
        // the event loop first: every session of the account on this server has ended by then.
        if (done) workers_.deliver([done, outcome] { done(std::move(**outcome)); });
      });
  return LinkTokenState::Valid;
}

bool Accounts::finishReset(const std::string& tokenHash, const std::string& passwordHash) {
  const std::string uid = text(store_.get(kPasswordResets, tokenHash).data(), "uid");
  const Document account = store_.get(kAccounts, uid);
  if (!account.exists) throw userNotFound();
  // One transaction: the token used, the new password with the sessions' end, and the refresh
  // tokens revoked, all or none. The token's use is claimed by creating its record, so of two
  // servers finishing the same link at once only one changes the password.
  WriteBatch batch;
  batch.create(kPasswordResetUses, tokenHash, Json{{"uid", uid}, {"time", clock_()}});
  batch.update(kPasswordResets, tokenHash, {FieldChange::set("used", true)});
  // The link reached the mailbox, which proves the address as well as a verification link does.
  // A new generation ends every session begun before: each listens to its account.
  batch.update(kAccounts, uid,
               {FieldChange::set("passwordHash", passwordHash), FieldChange::set("emailVerified", true),
                FieldChange::set("sessionGeneration", num(account.data(), "sessionGeneration") + 1)});
  for (const auto& session : store_.query(Query(kRefreshTokens).where("uid", "==", uid)))
    batch.remove(kRefreshTokens, session.id);
  return store_.commit(batch);
}

LinkTokenState Accounts::checkVerificationToken(const std::string& token) {
  return tokenState(kEmailVerifications, token);
}

LinkTokenState Accounts::verifyEmail(const std::string& token) {
  const LinkTokenState state = checkVerificationToken(token);
  if (state != LinkTokenState::Valid) return state;
  const Document link = store_.get(kEmailVerifications, sha256Hex(token));
  store_.update(kEmailVerifications, link.id, {FieldChange::set("used", true)});
  // Only the address the link was mailed to: an account that changed its address since keeps
  // the new one unverified.
  const auto account = find(text(link.data(), "uid"));
  if (!account || account->email != text(link.data(), "email")) return LinkTokenState::Unknown;
  store_.update(kAccounts, account->uid, {FieldChange::set("emailVerified", true)});
  return LinkTokenState::Valid;
}

}  // namespace vendrika::cloud
