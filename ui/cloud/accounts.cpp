#include "ui/cloud/accounts.h"

#include "ui/cloud/crypto.h"
#include "ui/runtime/html.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>

namespace vendrika::cloud {

namespace {

constexpr const char* kAccounts = "authAccounts";
constexpr const char* kRefreshTokens = "authRefreshTokens";
constexpr const char* kPasswordResets = "authPasswordResets";

// OWASP's Argon2id choice: 2 passes over 19 MiB.
constexpr unsigned long long kHashOpsLimit = 2;
constexpr std::size_t kHashMemLimit = 19 * 1024 * 1024;

AuthError invalidEmail() { return {"auth/invalid-email", "The email address is badly formatted."}; }
AuthError userNotFound() {
  return {"auth/user-not-found",
          "There is no user record corresponding to this identifier. The user may have been deleted."};
}
AuthError wrongPassword() {
  return {"auth/wrong-password", "The password is invalid or the user does not have a password."};
}
AuthError emailInUse() {
  return {"auth/email-already-in-use", "The email address is already in use by another account."};
}
AuthError weakPassword() { return {"auth/weak-password", "Password should be at least 6 characters"}; }
AuthError tooManyRequests() {
  return {"auth/too-many-requests", "Too many unsuccessful login attempts. Please try again later."};
}

std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Characters, not bytes: "at least 6 characters" holds for any alphabet.
std::size_t characterCount(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](unsigned char c) {
    return (c & 0xC0) != 0x80;
  }));
}

void requireStrongEnough(const std::string& password) {
  if (characterCount(password) < kMinPasswordLength) throw weakPassword();
}

std::string hashPassword(const std::string& password) {
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password.data(), password.size(), kHashOpsLimit, kHashMemLimit) != 0)
    throw std::runtime_error("The password could not be hashed: out of memory.");
  return hash;
}

bool passwordMatches(const std::string& hash, const std::string& password) {
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

Account accountOf(const Document& document) {
  return {document.id, text(document.data(), "email"), text(document.data(), "displayName"),
          text(document.data(), "photoURL")};
}

}  // namespace

bool isAcceptableEmail(const std::string& email) {
  if (email.size() > 254 || !isPlainMailAddress(email)) return false;
  auto dot = email.find('.', email.find('@') + 2);
  return dot != std::string::npos && dot + 1 < email.size();
}

Accounts::Accounts(DocumentStore& store, Mailer& mailer, std::string publicUrl, Clock clock)
    : store_(store), mailer_(mailer), publicUrl_(std::move(publicUrl)), clock_(std::move(clock)) {
  initCrypto();
  while (!publicUrl_.empty() && publicUrl_.back() == '/') publicUrl_.pop_back();
}

std::optional<Document> Accounts::findByEmail(const std::string& lowerEmail) {
  auto found = store_.query(Query(kAccounts).where("email", "==", lowerEmail).take(1));
  if (found.empty()) return std::nullopt;
  return found.front();
}

SignedIn Accounts::startSession(Account account) {
  std::string token = randomToken();
  store_.set(kRefreshTokens, sha256Hex(token), Json{{"uid", account.uid}, {"createdAt", clock_()}});
  return {std::move(account), token};
}

SignedIn Accounts::create(const std::string& email, const std::string& password) {
  if (!isAcceptableEmail(email)) throw invalidEmail();
  requireStrongEnough(password);
  std::string lowerEmail = lowerCase(email);
  if (findByEmail(lowerEmail)) throw emailInUse();
  int64_t now = clock_();
  Json data{{"email", lowerEmail}, {"passwordHash", hashPassword(password)}, {"displayName", ""},
            {"photoURL", ""}, {"createdAt", now}, {"lastSignInAt", now}};
  return startSession({store_.add(kAccounts, data), lowerEmail, "", ""});
}

SignedIn Accounts::signIn(const std::string& email, const std::string& password,
                          const std::string& remoteAddress) {
  if (!isAcceptableEmail(email)) throw invalidEmail();
  std::string lowerEmail = lowerCase(email);
  int64_t now = clock_();
  if (!byAccount_.allows(lowerEmail, now) || !byAddress_.allows(remoteAddress, now)) throw tooManyRequests();

  auto account = findByEmail(lowerEmail);
  if (!account) {
    // Counts against the address, so probing for e-mails is slowed like guessing passwords.
    byAddress_.recordFailure(remoteAddress, now);
    throw userNotFound();
  }
  if (!passwordMatches(text(account->data(), "passwordHash"), password)) {
    byAccount_.recordFailure(lowerEmail, now);
    byAddress_.recordFailure(remoteAddress, now);
    throw wrongPassword();
  }
  // The address keeps its failures: one's own account must not reset guessing at others.
  byAccount_.forgive(lowerEmail);
  store_.update(kAccounts, account->id, {FieldChange::set("lastSignInAt", now)});
  return startSession(accountOf(*account));
}

void Accounts::sendPasswordReset(const std::string& email) {
  if (!isAcceptableEmail(email)) throw invalidEmail();
  auto account = findByEmail(lowerCase(email));
  if (!account) throw userNotFound();
  std::string token = randomToken();
  store_.set(kPasswordResets, sha256Hex(token),
             Json{{"uid", account->id}, {"expiresAt", clock_() + kPasswordResetLifetimeMs}, {"used", false}});
  std::string link = publicUrl_ + std::string(kPasswordResetPath) + "?token=" + token;
  std::string address = text(account->data(), "email");
  std::string intro = "Follow this link to reset your Vendrika password for your " + address + " account.";
  std::string closing =
      "The link works once, within one hour. If you didn't ask to reset your password, you can ignore this email.";
  runtime::Html html;
  html.el("p", {}, "Hello,").el("p", {}, intro);
  html.el("p", {}, [&] { html.el("a", {{"href", link}}, link); });
  html.el("p", {}, closing).el("p", {}, "Thanks,").el("p", {}, "Your Vendrika team");
  mailer_.send({address, "Reset your password for Vendrika",
                "Hello,\n\n" + intro + "\n\n" + link + "\n\n" + closing + "\n\nThanks,\n\nYour Vendrika team\n",
                html.take()});
}

std::optional<Account> Accounts::restore(const std::string& refreshToken) {
  if (refreshToken.empty()) return std::nullopt;
  Document session = store_.get(kRefreshTokens, sha256Hex(refreshToken));
  if (!session.exists) return std::nullopt;
  return find(text(session.data(), "uid"));
}

void Accounts::signOut(const std::string& refreshToken) {
  if (!refreshToken.empty()) store_.remove(kRefreshTokens, sha256Hex(refreshToken));
}

std::optional<Account> Accounts::find(const std::string& uid) {
  if (uid.empty()) return std::nullopt;
  Document account = store_.get(kAccounts, uid);
  if (!account.exists) return std::nullopt;
  return accountOf(account);
}

Account Accounts::updateProfile(const std::string& uid, const std::optional<std::string>& displayName,
                                const std::optional<std::string>& photoURL) {
  if (!find(uid)) throw userNotFound();
  std::vector<FieldChange> changes;
  if (displayName) changes.push_back(FieldChange::set("displayName", *displayName));
  if (photoURL) changes.push_back(FieldChange::set("photoURL", *photoURL));
  if (!changes.empty()) store_.update(kAccounts, uid, changes);
  return *find(uid);
}

ResetTokenState Accounts::resetState(const Document& reset) const {
  if (!reset.exists) return ResetTokenState::Unknown;
  if (flag(reset.data(), "used")) return ResetTokenState::Used;
  if (clock_() >= static_cast<int64_t>(num(reset.data(), "expiresAt"))) return ResetTokenState::Expired;
  return ResetTokenState::Valid;
}

ResetTokenState Accounts::checkResetToken(const std::string& token) {
  if (!isBase64UrlText(token)) return ResetTokenState::Unknown;
  return resetState(store_.get(kPasswordResets, sha256Hex(token)));
}

ResetTokenState Accounts::resetPassword(const std::string& token, const std::string& newPassword) {
  if (!isBase64UrlText(token)) return ResetTokenState::Unknown;
  Document reset = store_.get(kPasswordResets, sha256Hex(token));
  ResetTokenState state = resetState(reset);
  if (state != ResetTokenState::Valid) return state;
  requireStrongEnough(newPassword);
  std::string uid = text(reset.data(), "uid");
  if (!find(uid)) return ResetTokenState::Unknown;
  store_.update(kPasswordResets, reset.id, {FieldChange::set("used", true)});
  store_.update(kAccounts, uid, {FieldChange::set("passwordHash", hashPassword(newPassword))});
  // Whoever knew the old password may hold a session: every device signs in again.
  for (const auto& session : store_.query(Query(kRefreshTokens).where("uid", "==", uid)))
    store_.remove(kRefreshTokens, session.id);
  return ResetTokenState::Valid;
}

}  // namespace vendrika::cloud
