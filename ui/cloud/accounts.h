#pragma once
// Accounts of the people who sign in: e-mail and password, registration with a link that
// verifies the address, password-reset e-mail, refresh tokens that keep a device signed in, and
// the display name and photo address. Accounts are documents of the document store:
//   authAccounts/{uid}                      email (lower case), passwordHash (Argon2id),
//                                           emailVerified, sessionGeneration, displayName,
//                                           photoURL, createdAt, lastSignInAt, signInDevices
//                                           (sha256 of the ids of the devices it signed in
//                                           on lately)
//   authRefreshTokens/{sha256 of token}     uid, createdAt, expiresAt
//   authPasswordResets/{sha256 of token}    uid, expiresAt, used
//   authEmailVerifications/{sha256 of token} uid, email, expiresAt, used
// Only hashes of tokens are stored, so reading the database does not give a way in.
//
// Calls are made on the event thread. Hashing and checking a password takes a noticeable moment
// on purpose, so those run on the worker pool: sign-in, registration and the password reset
// answer through a completion that runs later on the event thread, never within the call.
#include "ui/cloud/accounts_throttle.h"
#include "ui/cloud/document_store.h"
#include "ui/cloud/mail.h"
#include "ui/cloud/wall_clock.h"
#include "ui/runtime/worker_pool.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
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
  // Whether the owner of the address proved it by following the mailed link (or a reset link).
  // Store membership by invitation counts only for a verified address.
  bool emailVerified = false;
  // Raised by a password reset: sessions begun under an older one are over.
  int64_t sessionGeneration = 0;
};

// A signed-in account and the refresh token that keeps it signed in on one device.
struct SignedIn {
  Account account;
  std::string refreshToken;
};

// Completion of an operation that hashes a password: its value, or the AuthError (or
// StoreError) that refused it.
template <typename T>
using AuthDone = std::function<void(runtime::WorkResult<T>)>;

constexpr std::size_t kMinPasswordLength = 6;
constexpr std::size_t kMaxPasswordLength = 1024;  // characters
constexpr std::size_t kMaxEmailLength = 254;
constexpr std::size_t kMaxDisplayNameLength = 200;
constexpr std::size_t kMaxPhotoUrlLength = 2048;
constexpr int64_t kPasswordResetLifetimeMs = 60 * 60 * 1000;
constexpr int64_t kEmailVerificationLifetimeMs = 7LL * 24 * 60 * 60 * 1000;
// A device unused this long signs in again; each use starts the period afresh.
constexpr int64_t kRefreshTokenLifetimeMs = 60LL * 24 * 60 * 60 * 1000;
// The pages the mailed links lead to, with the token in the query: "?token=...".
inline constexpr std::string_view kPasswordResetPath = "/auth/reset";
inline constexpr std::string_view kEmailVerificationPath = "/auth/verify";
// The query of the app's address that opens its sign-in for an address: the address, and the
// form to show ("Register" for an address without an account, else the sign-in itself).
inline constexpr const char* kSignInEmailParam = "email";
inline constexpr const char* kSignInViewParam = "view";
inline constexpr const char* kRegisterView = "Register";

// The state of the token of a mailed link (password reset, address verification).
enum class LinkTokenState { Valid, Unknown, Expired, Used };

class Accounts {
 public:
  // `publicUrl` is the site address put in e-mailed links ("https://pos.example.ke").
  Accounts(DocumentStore& store, Mailer& mailer, runtime::WorkerPool& workers, std::string publicUrl, Clock clock);
  ~Accounts();
  Accounts(const Accounts&) = delete;
  Accounts& operator=(const Accounts&) = delete;

  // Registers, signs in and mails a link that verifies the address. Refusals: auth/invalid-email,
  // auth/weak-password, auth/invalid-password (too long), auth/email-already-in-use,
  // auth/too-many-requests (too many registrations from `remoteAddress` or for the e-mail).
  void create(const std::string& email, const std::string& password, const std::string& remoteAddress,
              AuthDone<SignedIn> done);
  // `deviceId` is the id of the browser profile signing in (empty: none): a device the account
  // signed in on before keeps an allowance of its own (see AccountsThrottle). Refusals:
  // auth/invalid-email, auth/invalid-password (too long), auth/too-many-requests, and
  // auth/invalid-credential both for a wrong password and for an e-mail without an account,
  // answered alike and after the same work, so that signing in does not tell them apart.
  void signIn(const std::string& email, const std::string& password, const std::string& remoteAddress,
              const std::string& deviceId, AuthDone<SignedIn> done);
  // Mails a single-use link to the reset page, valid for one hour, when the e-mail has an
  // account. It answers at once and alike whether it has one or not (the account is looked up
  // later on the event thread), so that asking does not tell. Throws AuthError:
  // auth/invalid-email, auth/too-many-requests.
  void sendPasswordReset(const std::string& email, const std::string& remoteAddress);
  // Mails the account a new link that verifies its address, for one whose first link was lost
  // or has expired (earlier links stay valid). Nothing when the address is verified already.
  // Counted with the password-reset mails. Throws AuthError auth/user-not-found,
  // auth/too-many-requests, and as Mailer::send when the mail is not accepted.
  void sendVerificationAgain(const std::string& uid, const std::string& remoteAddress);

  // The account a refresh token keeps signed in, under a new refresh token that replaces it:
  // each token serves once. nullopt for an unknown, revoked or expired token.
  std::optional<SignedIn> restore(const std::string& refreshToken);
  // The uid of the account a refresh token keeps signed in, without using the token up; nullopt
  // for an unknown, revoked or expired token.
  std::optional<std::string> tokenHolder(const std::string& refreshToken);
  // Revokes the refresh token.
  void signOut(const std::string& refreshToken);

  std::optional<Account> find(const std::string& uid);
  // Sets the given profile fields (an empty text clears one) and returns the account. Throws
  // AuthError auth/user-not-found, auth/invalid-display-name, auth/invalid-photo-url.
  Account updateProfile(const std::string& uid, const std::optional<std::string>& displayName,
                        const std::optional<std::string>& photoURL);
  // `onChange` hears the account after every change of its record, on the event thread, and
  // nullopt once the account is gone or a password reset has ended the sessions begun before it.
  Subscription watch(const Account& account, std::function<void(const std::optional<Account>&)> onChange);

  LinkTokenState checkResetToken(const std::string& token);
  // Sets the new password of a valid token. Throws AuthError auth/weak-password or
  // auth/invalid-password at once and leaves the token valid. Otherwise answers the token's
  // state now; when Valid, the password is hashed and `done` hears, on the event thread, Valid
  // once the token is used up, the password set and every session of the account on this server
  // ended (their listeners of watch have heard it), or the state that stopped it, had the token
  // been used meanwhile, or the failure that left everything as it was. The token counts as used
  // while its new password is being hashed.
  LinkTokenState resetPassword(const std::string& token, const std::string& newPassword,
                               AuthDone<LinkTokenState> done = {});

  LinkTokenState checkVerificationToken(const std::string& token);
  // Marks the address of a valid verification token verified and uses the token up.
  LinkTokenState verifyEmail(const std::string& token);

 private:
  // The parts of create and signIn before the hash: they throw what refuses the attempt.
  void startCreate(const std::string& email, const std::string& password, const std::string& remoteAddress,
                   const AuthDone<SignedIn>& done);
  void startSignIn(const std::string& email, const std::string& password, const std::string& remoteAddress,
                   const std::string& deviceId, const AuthDone<SignedIn>& done);
  // The mail of sendPasswordReset, for an e-mail that has an account; a failure is only logged.
  void mailResetLink(const std::string& lowerEmail);
  std::optional<Document> findByEmail(const std::string& lowerEmail);
  SignedIn startSession(Account account);
  // Whether a refresh token's record is past its end.
  bool lapsed(const Document& session) const;
  LinkTokenState linkState(const Document& link) const;
  LinkTokenState tokenState(const char* collection, const std::string& token);
  // Stores a new verification token for the account and answers the mail that carries it.
  MailMessage verificationMail(const Account& account);
  // False, with nothing written, when the link was used meanwhile.
  bool finishReset(const std::string& tokenHash, const std::string& passwordHash);
  // Hands a refusal to `done` on the event thread, so no answer arrives within the call.
  void refuse(const AuthDone<SignedIn>& done, const std::exception_ptr& error);

  DocumentStore& store_;
  Mailer& mailer_;
  runtime::WorkerPool& workers_;
  std::string publicUrl_;
  Clock clock_;
  AccountsThrottle throttle_;
  // Hashes of reset tokens whose new password is being hashed: a second use is refused.
  std::set<std::string> resetsUnderWay_;
  // Completions arriving after the accounts are gone do nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The form of an e-mail address accounts accept: a plain mail address (see mail.h) of at most
// 254 characters with a dot inside the part after the at sign.
bool isAcceptableEmail(const std::string& email);

// Whether `uid` is the account of `email` and has verified it: what the store service asks of a
// member invited by address.
bool isVerifiedAccount(DocumentStore& store, const std::string& uid, const std::string& email);

// Whether an account uses `email` (any letter case), and whether it verified the address.
struct AddressAccount {
  bool exists = false;
  bool verified = false;
};
AddressAccount accountOfAddress(DocumentStore& store, const std::string& email);

// The app's address under `publicUrl` that opens its sign-in with `email` filled in, on the
// registration form when `registering`.
std::string signInLink(std::string_view publicUrl, std::string_view email, bool registering);

}  // namespace vendrika::cloud
