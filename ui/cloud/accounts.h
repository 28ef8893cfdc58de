#pragma once
// Accounts of the people who sign in: e-mail and password, registration, password-reset
// e-mail, refresh tokens that keep a device signed in, and the display name and photo address.
// Accounts are documents of the document store:
//   authAccounts/{uid}                  email (lower case), passwordHash (Argon2id), displayName,
//                                       photoURL, createdAt, lastSignInAt
//   authRefreshTokens/{sha256 of token} uid, createdAt
//   authPasswordResets/{sha256 of token} uid, expiresAt, used
// Only hashes of tokens are stored, so reading the database does not give a way in.
// Calls run on the event thread; hashing a password takes a noticeable moment on purpose.
#include "ui/cloud/accounts_throttle.h"
#include "ui/cloud/document_store.h"
#include "ui/cloud/mail.h"
#include "ui/cloud/wall_clock.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vendrika::cloud {

// A refused account operation: `code` such as "auth/wrong-password", `what()` the message shown.
class AuthError : public std::runtime_error {
 public:
  AuthError(std::string code, const std::string& message)
      : std::runtime_error(message), code_(std::move(code)) {}
  const std::string& code() const { return code_; }

 private:
  std::string code_;
};

struct Account {
  std::string uid;
  std::string email;  // lower case
  std::string displayName;
  std::string photoURL;
};

// A signed-in account and the refresh token that keeps it signed in on one device.
struct SignedIn {
  Account account;
  std::string refreshToken;
};

constexpr std::size_t kMinPasswordLength = 6;
// Failed sign-ins within 15 minutes after which further attempts are refused.
constexpr std::size_t kMaxSignInFailuresPerAccount = 5;
constexpr std::size_t kMaxSignInFailuresPerAddress = 30;
constexpr int64_t kPasswordResetLifetimeMs = 60 * 60 * 1000;
// The page the password-reset e-mail links to, with the token in the query: "?token=...".
inline constexpr std::string_view kPasswordResetPath = "/auth/reset";

enum class ResetTokenState { Valid, Unknown, Expired, Used };

class Accounts {
 public:
  // `publicUrl` is the site address put in e-mailed links ("https://pos.example.ke").
  Accounts(DocumentStore& store, Mailer& mailer, std::string publicUrl, Clock clock);

  // Registers and signs in. Throws AuthError: auth/invalid-email, auth/weak-password,
  // auth/email-already-in-use.
  SignedIn create(const std::string& email, const std::string& password);
  // Throws AuthError: auth/invalid-email, auth/user-not-found, auth/wrong-password,
  // auth/too-many-requests (too many failures for the account or from `remoteAddress`).
  SignedIn signIn(const std::string& email, const std::string& password, const std::string& remoteAddress);
  // Mails a single-use link to the reset page, valid for one hour. Throws AuthError:
  // auth/invalid-email, auth/user-not-found.
  void sendPasswordReset(const std::string& email);

  // The account a refresh token keeps signed in; nullopt once revoked or for an unknown token.
  std::optional<Account> restore(const std::string& refreshToken);
  // Revokes the refresh token.
  void signOut(const std::string& refreshToken);

  std::optional<Account> find(const std::string& uid);
  // Sets the given profile fields (an empty text clears one) and returns the account. Throws
  // AuthError auth/user-not-found.
  Account updateProfile(const std::string& uid, const std::optional<std::string>& displayName,
                        const std::optional<std::string>& photoURL);

  ResetTokenState checkResetToken(const std::string& token);
  // Sets the new password of a valid token, uses the token up and signs the account out
  // everywhere. Throws AuthError auth/weak-password and leaves the token valid.
  ResetTokenState resetPassword(const std::string& token, const std::string& newPassword);

 private:
  std::optional<Document> findByEmail(const std::string& lowerEmail);
  SignedIn startSession(Account account);
  ResetTokenState resetState(const Document& reset) const;

  DocumentStore& store_;
  Mailer& mailer_;
  std::string publicUrl_;
  Clock clock_;
  SignInThrottle byAccount_{kMaxSignInFailuresPerAccount};
  // Higher: the devices of a shop, or every user of the desktop window, share one address.
  SignInThrottle byAddress_{kMaxSignInFailuresPerAddress};
};

// The form of an e-mail address accounts accept: a plain mail address (see mail.h) with a dot
// inside the part after the at sign.
bool isAcceptableEmail(const std::string& email);

}  // namespace vendrika::cloud
