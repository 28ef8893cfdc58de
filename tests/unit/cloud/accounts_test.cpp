/*
 * Checks the life of an account at four levels: account operations called directly, the pages
 * behind mailed links, the sessions of devices, and a cloud opened on a real folder. The first
 * three run on the shared fixture, where time passes only when a test moves `now` and where
 * hashing and notifications finish only when settle() runs the pool and the loop. What a test
 * asserts before settle() is therefore what was answered within the call, and what it asserts
 * afterwards is what followed from it. Tokens are read from the last mail sent, so a test has to
 * take one before anything else is mailed.
 */
#include "ui/cloud/accounts.h"

#include "tests/unit/cloud/accounts_fixture.h"

#include "ui/cloud/accounts_reset_page.h"
#include "ui/cloud/accounts_verify_page.h"
#include "ui/cloud/auth_session.h"
#include "ui/cloud/cloud.h"
#include "ui/cloud/crypto.h"
#include "ui/cloud/store_factory.h"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace vendrika::cloud {
namespace {

using namespace testing;

TEST_F(AccountsTest, CreatedAccountSignsInWithItsEmailInAnyCase) {
  SignedIn created = create("Ann@Shop.KE", "secret1");
  EXPECT_EQ(created.account.email, "ann@shop.ke");
  EXPECT_FALSE(created.account.uid.empty());
  EXPECT_EQ(accounts.restore(created.refreshToken)->account.uid, created.account.uid);

  SignedIn again = signIn("ANN@shop.ke", "secret1", "10.0.0.1");
  EXPECT_EQ(again.account.uid, created.account.uid);
  // Each sign-in has a refresh token of its own, which is what lets one be revoked without the
  // other.
  EXPECT_NE(again.refreshToken, created.refreshToken);

  // Neither the password nor the refresh token is kept in clear.
  Document stored = store->get("authAccounts", created.account.uid);
  // rfind with position 0 can match only at the very start, so 0 means the stored text begins with
  // the argon2id prefix and npos means it does not.
  EXPECT_EQ(text(stored.data(), "passwordHash").rfind("$argon2id$", 0), 0u);
  EXPECT_FALSE(store->get("authRefreshTokens", created.refreshToken).exists);
}

// The first row differs from the existing account in case only, so duplicates must be looked for
// after lower-casing. The long rows lie one past their limits: 244 letters and the 11 characters
// of "@shop.co.ke" make 255, and the password has 1025. The successes after the loop lie exactly
// on them, with 243 + 11 = 254 and 1024. The row with a line break would otherwise carry a second
// header into a mail.
TEST_F(AccountsTest, RefusedRegistrations) {
  create("ann@shop.ke", "secret1");
  struct Case {
    std::string email, password, code, message;
  } cases[] = {
      {"ANN@shop.ke", "another1", "auth/email-already-in-use", "The email address is already in use by another account."},
      {"bob@shop.ke", "12345", "auth/weak-password", "Password should be at least 6 characters"},
      {"bob@shop.ke", "", "auth/weak-password", "Password should be at least 6 characters"},
      {"bob", "secret1", "auth/invalid-email", kBadEmail},
      {"bob@shop", "secret1", "auth/invalid-email", kBadEmail},
      {"bob smith@shop.ke", "secret1", "auth/invalid-email", kBadEmail},
      {"bob@shop.ke\r\nBcc: x@y.ke", "secret1", "auth/invalid-email", kBadEmail},
      {"", "secret1", "auth/invalid-email", kBadEmail},
      {std::string(244, 'b') + "@shop.co.ke", "secret1", "auth/invalid-email", kBadEmail},  // 255 characters
      {"bob@shop.ke", std::string(1025, 'p'), "auth/invalid-password", "Password should be at most 1024 characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.email + " / " + c.password);
    expectAuthError([&] { create(c.email, c.password); }, c.code, c.message);
  }
  // Six characters of any alphabet are enough, and 1024 are not too many.
  EXPECT_NO_THROW(create("bob@shop.ke", "ñandú!"));
  EXPECT_NO_THROW(create(std::string(243, 'c') + "@shop.co.ke", std::string(1024, 'p')));  // 254 characters
}

// The third argument is the caller's address, used here as a plain key. A malformed e-mail may
// have an answer of its own, because its form alone decides it and nothing is revealed about which
// accounts exist.
TEST_F(AccountsTest, RefusedSignIns) {
  create("ann@shop.ke", "secret1");
  expectAuthError([&] { signIn("ann@shop.ke", "secret2", "a"); }, "auth/invalid-credential", kWrongCredential);
  expectAuthError([&] { signIn("bob@shop.ke", "secret1", "a"); }, "auth/invalid-credential", kWrongCredential);
  expectAuthError([&] { signIn("ann@", "secret1", "a"); }, "auth/invalid-email", kBadEmail);
}

TEST_F(AccountsTest, RepeatedFailuresLockTheAccountFromThatAddressForAWhile) {
  create("ann@shop.ke", "secret1");
  create("bob@shop.ke", "secret1");
  for (std::size_t i = 0; i < kMaxSignInFailuresPerPair; ++i)
    EXPECT_THROW(signIn("ann@shop.ke", "guess", "10.0.0.9"), AuthError);

  // Even the right password is refused from that address; the owner elsewhere, and other
  // accounts from that address, are not locked.
  expectAuthError([&] { signIn("ann@shop.ke", "secret1", "10.0.0.9"); }, "auth/too-many-requests", kTooMany);
  EXPECT_NO_THROW(signIn("ann@shop.ke", "secret1", "10.0.0.2"));
  EXPECT_NO_THROW(signIn("bob@shop.ke", "secret1", "10.0.0.9"));

  // The clock stood still during the guesses, so all the failures carry the same time and one step
  // of the window's length ages them out together.
  now += kSignInWindowMs;
  EXPECT_NO_THROW(signIn("ann@shop.ke", "secret1", "10.0.0.9"));
}

// Each guess names a different e-mail, so no pair of account and address gathers more than one
// failure. Only the count kept for the address can explain the refusal that follows.
TEST_F(AccountsTest, ManyFailuresFromOneAddressLockThatAddress) {
  create("ann@shop.ke", "secret1");
  // Probing for e-mails counts as much as guessing passwords.
  for (std::size_t i = 0; i < kMaxSignInFailuresPerAddress; ++i)
    EXPECT_THROW(signIn("x" + std::to_string(i) + "@shop.ke", "p", "10.0.0.9"), AuthError);
  // Ann has no failure against her yet and the password is right; the address alone is refused,
  // and she still signs in from another one.
  expectAuthError([&] { signIn("ann@shop.ke", "secret1", "10.0.0.9"); }, "auth/too-many-requests", kTooMany);
  EXPECT_NO_THROW(signIn("ann@shop.ke", "secret1", "10.0.0.1"));
}

// Both tokens belong to one account, so revoking by account instead of by token would fail here.
// Unknown and empty tokens give an empty result and do not throw.
TEST_F(AccountsTest, SignOutRevokesOnlyItsOwnRefreshToken) {
  SignedIn first = create("ann@shop.ke", "secret1");
  SignedIn second = signIn("ann@shop.ke", "secret1", "a");
  accounts.signOut(first.refreshToken);
  EXPECT_FALSE(accounts.restore(first.refreshToken));
  EXPECT_TRUE(accounts.restore(second.refreshToken));
  EXPECT_FALSE(accounts.restore("made-up-token"));
  EXPECT_FALSE(accounts.restore(""));
}

// nullopt means "leave as it is": the second call passes no name, and the name set by the first
// must survive it.
TEST_F(AccountsTest, ProfileChangesOnlyTheGivenFields) {
  SignedIn ann = create("ann@shop.ke", "secret1");
  Account named = accounts.updateProfile(ann.account.uid, "Ann W.", std::nullopt);
  EXPECT_EQ(named.displayName, "Ann W.");
  Account pictured = accounts.updateProfile(ann.account.uid, std::nullopt, "/files/abc");
  EXPECT_EQ(pictured.displayName, "Ann W.");
  EXPECT_EQ(pictured.photoURL, "/files/abc");
  // Restoring reads the account afresh, which shows that the picture was stored and not merely
  // echoed in the returned value.
  EXPECT_EQ(accounts.restore(ann.refreshToken)->account.photoURL, "/files/abc");
  EXPECT_THROW(accounts.updateProfile("nobody", "X", std::nullopt), AuthError);
}

TEST_F(AccountsTest, ResetMailCarriesASingleUseLinkThatSignsOutEverywhere) {
  SignedIn ann = create("ann@shop.ke", "secret1");
  sendReset("ANN@shop.ke");
  ASSERT_EQ(mailsTo("ann@shop.ke", kResetSubject), 1u);
  // This refers into the mailer's vector, and a further mail could move its elements. Read it
  // before anything else is sent.
  const MailMessage& sent = mail.messages.back();
  EXPECT_NE(sent.text.find("https://pos.example.ke/auth/reset?token="), std::string::npos);
  ASSERT_TRUE(sent.html);
  std::string token = lastLinkToken();
  EXPECT_NE(sent.html->find("href=\"https://pos.example.ke/auth/reset?token=" + token + "\""), std::string::npos);

  EXPECT_EQ(accounts.checkResetToken(token), LinkTokenState::Valid);
  EXPECT_THROW(reset(token, "short"), AuthError);
  EXPECT_EQ(accounts.checkResetToken(token), LinkTokenState::Valid);  // a weak try does not use it up
  EXPECT_EQ(reset(token, "newsecret"), LinkTokenState::Valid);

  // The second try is answered with Used from the call itself; "another1" never becomes the
  // password, as the sign-in with "newsecret" below confirms.
  EXPECT_EQ(reset(token, "another1"), LinkTokenState::Used);
  // The token came from registration, before the reset. Changing the password ends sign-ins made
  // with the old one, so whoever knew it does not stay in.
  EXPECT_FALSE(accounts.restore(ann.refreshToken));
  EXPECT_THROW(signIn("ann@shop.ke", "secret1", "a"), AuthError);
  EXPECT_NO_THROW(signIn("ann@shop.ke", "newsecret", "a"));
}

// The lifetime excludes its last instant: a link is valid at kPasswordResetLifetimeMs - 1 after it
// was issued and expired at exactly kPasswordResetLifetimeMs.
TEST_F(AccountsTest, ResetLinkExpiresAfterAnHour) {
  create("ann@shop.ke", "secret1");
  sendReset("ann@shop.ke");
  std::string token = lastLinkToken();
  now += kPasswordResetLifetimeMs - 1;
  EXPECT_EQ(accounts.checkResetToken(token), LinkTokenState::Valid);
  now += 1;
  EXPECT_EQ(reset(token, "newsecret"), LinkTokenState::Expired);
  // The refused reset must have left the old password in force.
  EXPECT_NO_THROW(signIn("ann@shop.ke", "secret1", "a"));
  EXPECT_EQ(accounts.checkResetToken("not-a-token"), LinkTokenState::Unknown);
  EXPECT_EQ(accounts.checkResetToken("<script>"), LinkTokenState::Unknown);
}

// An unknown address is passed over silently, while a malformed one is refused openly. sendReset
// settles first, so the account has been looked up by the time the mailbox and the stored resets
// are found empty; checked earlier, they would be empty for any address.
TEST_F(AccountsTest, ResetForUnknownEmailMailsNothingAndBadEmailIsRefused) {
  EXPECT_NO_THROW(sendReset("bob@shop.ke"));
  expectAuthError([&] { sendReset("bob"); }, "auth/invalid-email", kBadEmail);
  EXPECT_TRUE(mail.messages.empty());
  EXPECT_TRUE(store->query(Query("authPasswordResets")).empty());
}

// A member invited by address acts for the store only once the address is verified, so a lost or
// expired first link must not leave the account stuck.
TEST_F(AccountsTest, TheVerificationLinkCanBeSentAgainUntilTheAddressIsVerified) {
  const std::string uid = create("ann@shop.ke", "secret1").account.uid;
  // Taken before the link is sent again, because lastLinkToken reads only the newest mail.
  const std::string first = lastLinkToken();
  accounts.sendVerificationAgain(uid, "10.0.0.1");
  // No settle() comes in between: the second verification mail is sent within the call, unlike a
  // reset mail, which goes out after the answer.
  ASSERT_EQ(mailsTo("ann@shop.ke", kVerifySubject), 2u);
  const std::string second = lastLinkToken();
  EXPECT_NE(second, first);
  EXPECT_EQ(accounts.checkVerificationToken(first), LinkTokenState::Valid) << "the first link still works";
  EXPECT_EQ(accounts.verifyEmail(second), LinkTokenState::Valid);
  EXPECT_TRUE(accounts.find(uid)->emailVerified);

  // For a verified address the call returns normally and mails nothing, whereas an unknown uid
  // throws.
  accounts.sendVerificationAgain(uid, "10.0.0.1");
  EXPECT_EQ(mailsTo("ann@shop.ke", kVerifySubject), 2u) << "a verified address gets nothing more";
  expectAuthError([&] { accounts.sendVerificationAgain("no-such-uid", "10.0.0.1"); }, "auth/user-not-found",
                  kNoUser);
}

// Resent verification links and reset mails draw on one allowance. Once kMaxResetMailsPerAccount
// links have been sent again, another link and a reset are both refused, so alternating between
// the two cannot double the mails a person gets.
TEST_F(AccountsTest, SendingTheVerificationLinkAgainIsCountedWithTheResetMails) {
  const std::string uid = create("ann@shop.ke", "secret1").account.uid;
  for (std::size_t i = 0; i < kMaxResetMailsPerAccount; ++i) accounts.sendVerificationAgain(uid, "10.0.0.1");
  expectAuthError([&] { accounts.sendVerificationAgain(uid, "10.0.0.1"); }, "auth/too-many-requests",
                  kTooManyRequests);
  expectAuthError([&] { sendReset("ann@shop.ke"); }, "auth/too-many-requests", kTooManyRequests);
  // The extra one is the mail of the registration itself, which does not use up the allowance: all
  // kMaxResetMailsPerAccount repeats still went out after it.
  EXPECT_EQ(mailsTo("ann@shop.ke", kVerifySubject), 1 + kMaxResetMailsPerAccount);
}

// Drives the reset page through a router, without a socket. Each test starts with Ann registered
// and one unused reset link, whose token is in `token`.
class ResetPageTest : public AccountsTest {
 protected:
  ResetPageTest() {
    mountPasswordResetPage(accounts, router);
    create("ann@shop.ke", "secret1");
    // Registration has already mailed a verification link, so only after this call is the last
    // mailed token one that the reset page accepts.
    sendReset("ann@shop.ke");
    token = lastLinkToken();
  }

  // Calls the handler directly, which works because the form is answered within the call. The
  // route must be mounted, as the result of find is dereferenced unchecked. `query` is the token
  // alone, not a whole query string.
  http::HttpResponse get(const std::string& query) {
    http::HttpRequest request{"GET", "/auth/reset", {{"token", query}}, {}, "", "127.0.0.1"};
    return (*router.find("GET", "/auth/reset"))(request);
  }
  // Sends the form; the answer is written into `answer` when the page gives it, perhaps later.
  void submit(const std::string& body, std::optional<http::HttpResponse>& answer) {
    http::HttpRequest request{"POST", "/auth/reset", {}, {}, body, "127.0.0.1"};
    // ASSERT_TRUE returns from the function and so needs one that returns void, which is why the
    // answer goes out through a parameter. It is captured by reference and may be written during a
    // later settle(), so it has to live until then.
    ASSERT_TRUE(router.dispatch(request, [&answer](http::HttpResponse response) { answer = std::move(response); }));
  }
  http::HttpResponse post(const std::string& body) {
    std::optional<http::HttpResponse> answer;
    submit(body, answer);
    settle();
    // Thrown because an ASSERT cannot be used in a function that returns a value; reading the
    // empty optional instead would be undefined.
    if (!answer) throw std::runtime_error("the reset page did not answer");
    return std::move(*answer);
  }
  // Answers the first header whose name matches exactly, case included, or "" when there is none.
  // A check that something is absent from the value also passes for a missing header, so pair it
  // with one for something present.
  static std::string header(const http::HttpResponse& response, const std::string& name) {
    for (const auto& [key, value] : response.headers)
      if (key == name) return value;
    return "";
  }

  http::HttpRouter router;
  std::string token;
};

TEST_F(ResetPageTest, FormSetsTheNewPasswordOnce) {
  auto page = get(token);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<form method=\"post\" action=\"/auth/reset\">"), std::string::npos);
  EXPECT_NE(page.body.find("value=\"" + token + "\""), std::string::npos);
  EXPECT_NE(header(page, "Content-Security-Policy").find("default-src 'none'"), std::string::npos);
  EXPECT_EQ(header(page, "Referrer-Policy"), "no-referrer");

  // Neither the mismatch nor the weak password may use up the link, since the same token has to
  // succeed further down.
  auto mismatch = post("token=" + token + "&password=newsecret&confirm=other");
  EXPECT_EQ(mismatch.status, 400);
  EXPECT_NE(mismatch.body.find("The passwords do not match."), std::string::npos);
  auto weak = post("token=" + token + "&password=abc&confirm=abc");
  EXPECT_NE(weak.body.find("Password should be at least 6 characters"), std::string::npos);

  std::optional<http::HttpResponse> done;
  // The form encoding has to be undone before hashing: "new+secret%21" is the password "new
  // secret!", with which the sign-in below succeeds.
  submit("token=" + token + "&password=new+secret%21&confirm=new+secret%21", done);
  // A second submit while the new password is being hashed finds the link used, at once.
  std::optional<http::HttpResponse> second;
  submit("token=" + token + "&password=other12&confirm=other12", second);
  // Asserted before settle(), so the refusal cannot have waited for the first submit's hash: the
  // link is claimed as soon as that submit is accepted.
  ASSERT_TRUE(second);
  EXPECT_EQ(second->status, 410);
  settle();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, 200);
  EXPECT_NE(done->body.find("Your password has been changed."), std::string::npos);
  EXPECT_NO_THROW(signIn("ann@shop.ke", "new secret!", "a"));

  auto again = get(token);
  EXPECT_EQ(again.status, 410);
  EXPECT_NE(again.body.find("already been used"), std::string::npos);
  EXPECT_EQ(post("token=" + token + "&password=other12&confirm=other12").status, 410);
}

// The page says "changed" only once the new password is written and every open session of the
// account has heard that it is over; a change that did not happen is not reported as done.
TEST_F(ResetPageTest, SaysChangedOnlyOnceTheChangeIsWrittenAndTheSessionsAreOver) {
  const SignedIn ann = signIn("ann@shop.ke", "secret1");
  // The stored hash stands for the old password; a later read that differs from it shows that the
  // new one has been written.
  const std::string before = store->get("authAccounts", ann.account.uid).data()["passwordHash"];
  bool sessionOver = false;
  // The watcher is given no account once the session is over, which is what sets the flag.
  auto openPage = accounts.watch(ann.account, [&](const std::optional<Account>& account) { sessionOver = !account; });
  // Lets whatever the watch queued at its start run now, so that it cannot be mixed up with what
  // the reset causes.
  settle();

  std::optional<http::HttpResponse> answer;
  bool overWhenAnswered = false;
  bool writtenWhenAnswered = false;
  http::HttpRequest request{"POST", "/auth/reset", {}, {}, "token=" + token + "&password=newsecret&confirm=newsecret",
                            "127.0.0.1"};
  // Both flags are taken inside the callback, at the moment the page answers. Checked after
  // settle(), they would show only that the write and the notice happened at some time, not that
  // they came before the answer.
  ASSERT_TRUE(router.dispatch(request, [&](http::HttpResponse response) {
    answer = std::move(response);
    overWhenAnswered = sessionOver;
    writtenWhenAnswered = store->get("authAccounts", ann.account.uid).data()["passwordHash"] != before;
  }));
  EXPECT_FALSE(answer) << "answered before the new password was written";
  settle();
  ASSERT_TRUE(answer);
  EXPECT_NE(answer->body.find("Your password has been changed."), std::string::npos);
  EXPECT_TRUE(writtenWhenAnswered);
  EXPECT_TRUE(overWhenAnswered) << "an open session of the account outlived the change";

  // A link used meanwhile through another server sharing the database changes nothing here,
  // and the page says so.
  sendReset("ann@shop.ke");
  const std::string other = lastLinkToken();
  const std::string changed = store->get("authAccounts", ann.account.uid).data()["passwordHash"];
  // Clears the first answer, or the checks below could pass on it without the page having answered
  // again.
  answer.reset();
  submit("token=" + other + "&password=third12&confirm=third12", answer);
  // Has to stand between submit and settle(). The page has accepted the link by now, but its
  // completion cannot run until the loop does, so that completion finds the use already recorded
  // under the token's hash and must give up without writing.
  store->create("authPasswordResetUses", sha256Hex(other), Json{{"uid", ann.account.uid}, {"time", now}});
  settle();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 410);
  EXPECT_EQ(answer->body.find("has been changed"), std::string::npos);
  EXPECT_EQ(store->get("authAccounts", ann.account.uid).data()["passwordHash"], changed);
}

TEST_F(ResetPageTest, ExpiredAndUnknownLinksSaySo) {
  // The link was issued in the fixture at the same clock value, so this puts it exactly at the end
  // of its lifetime, the first instant at which it counts as expired.
  now += kPasswordResetLifetimeMs;
  auto expired = get(token);
  EXPECT_EQ(expired.status, 410);
  EXPECT_NE(expired.body.find("has expired"), std::string::npos);

  // The token is text chosen by whoever made the link. The page must not repeat it as markup, so
  // no "<script>" may appear in the body.
  auto unknown = get("\"><script>alert(1)</script>");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_NE(unknown.body.find("is not valid"), std::string::npos);
  EXPECT_EQ(unknown.body.find("<script>"), std::string::npos);
}

// The pages of mailed links wear the application's palette and sign-in card, from its own files
// only: no inline style, and a policy that lets nothing else in.
TEST_F(ResetPageTest, LinkPagesWearTheApplicationsStyle) {
  // The fixture mounts only the reset page; both kinds of link page are compared here through the
  // same router.
  mountEmailVerificationPage(accounts, router);
  const std::string verification = [&] {
    create("bob@shop.ke", "secret1");
    return lastLinkToken();
  }();
  // Puts the token in the query and in the body, so one helper serves both the GET that shows the
  // button and the POST that confirms.
  auto verifyPage = [&](const std::string& method, const std::string& token) {
    http::HttpRequest request{method, "/auth/verify", {{"token", token}}, {}, "token=" + token, "127.0.0.1"};
    return (*router.find(method, "/auth/verify"))(request);
  };
  struct Case {
    const char* name;
    http::HttpResponse page;
    const char* says;
  };
  // The pages are fetched while the array is built, and a braced list is evaluated from left to
  // right. The verification button has to come before the verification done, because the POST uses
  // up the link that the GET still needs to be valid.
  const Case cases[] = {
      {"the reset form", get(token), "New password"},
      {"a reset link that is not valid", get("nope"), "is not valid"},
      {"the verification button", verifyPage("GET", verification), "Verify my email address"},
      {"the verification done", verifyPage("POST", verification), "Your email address has been verified."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string& body = c.page.body;
    EXPECT_NE(body.find(c.says), std::string::npos) << body;
    EXPECT_NE(body.find("<link rel=\"stylesheet\" href=\"/theme.css\">"), std::string::npos) << body;
    EXPECT_NE(body.find("<link rel=\"stylesheet\" href=\"/styles.css\">"), std::string::npos);
    EXPECT_NE(body.find("<body class=\"link-page\"><main class=\"auth-card link-card\">"), std::string::npos);
    EXPECT_EQ(body.find("<style"), std::string::npos);
    const std::string policy = header(c.page, "Content-Security-Policy");
    EXPECT_NE(policy.find("default-src 'none'; style-src 'self'; img-src 'self';"), std::string::npos) << policy;
    EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos);
  }
}

// Adds what a device session needs to the accounts: a signer of ID tokens with its key file in a
// folder of its own, and the storage in which a device keeps its refresh token. A session stands
// for one open page; sessions with the same device id stand for tabs of one browser.
class AuthSessionTest : public AccountsTest {
 protected:
  // The comma expression creates the folder before the path of the key is handed to IdTokens. The
  // random suffix keeps test processes running side by side out of each other's folder.
  AuthSessionTest() : secretDir(std::filesystem::temp_directory_path() / ("vendrika-auth-" + randomToken(6))),
                      idTokens((std::filesystem::create_directories(secretDir), secretDir / "key")),
                      devices(*store) {}
  ~AuthSessionTest() override { std::filesystem::remove_all(secretDir); }

  // Opening a device id again acts like loading the page anew: the session picks up whatever
  // sign-in the device's storage still holds.
  std::unique_ptr<AuthSession> open(const std::string& deviceId) {
    return std::make_unique<AuthSession>(accounts, idTokens, devices, deviceId, "10.0.0.1", io, [this] { return now; });
  }
  // Every state a session's listener hears, as e-mails ("" for signed out).
  std::vector<std::string> heard;
  // Every session listened to appends to the same `heard`. With two listeners the entries show how
  // many states arrived and in which order, but not which session heard them.
  Subscription listen(AuthSession& session) {
    return session.onAuthStateChanged([this](const std::optional<Account>& user) { heard.push_back(user ? user->email : ""); });
  }
  // Runs a sign-in or registration of `session` to its end and answers its failure.
  std::optional<std::string> finish(const std::function<void(AuthSession::Done)>& start) {
    // Starts as a failure so that a completion that never comes is not taken for success, which is
    // reported as nullopt.
    std::optional<std::string> failure = "no answer";
    start([&](const std::optional<std::string>& answer) { failure = answer; });
    settle();
    return failure;
  }
  // Always uses "secret1", as signInOn does, so an account made by either create() or this helper
  // must have that password to be signed in to later.
  void signUpOn(AuthSession& session, const std::string& email) {
    EXPECT_EQ(finish([&](AuthSession::Done done) { session.createAccount(email, "secret1", done); }), std::nullopt);
  }
  void signInOn(AuthSession& session, const std::string& email) {
    EXPECT_EQ(finish([&](AuthSession::Done done) { session.signIn(email, "secret1", done); }), std::nullopt);
  }
  std::string deviceToken(const std::string& deviceId) {
    return devices.getSealed(deviceId, kRefreshTokenKey).value_or("");
  }

  // Must stay declared before idTokens: members are built in the order of declaration, and the
  // key's path is made from this one.
  std::filesystem::path secretDir;
  IdTokens idTokens;
  DeviceStorage devices;
};

TEST_F(AuthSessionTest, NewDeviceStartsSignedOutAndHearsEveryChangeInOrder) {
  auto session = open("device-1");
  auto subscription = listen(*session);
  EXPECT_TRUE(heard.empty());  // delivered by the loop, not during the call
  settle();
  EXPECT_EQ(heard, std::vector<std::string>{""});

  signUpOn(*session, "ann@shop.ke");
  // No settle() follows, so the signed-out state is still queued when the next sign-in starts.
  // Both must be delivered, in order, and not merged into the latest one.
  session->signOut();
  signInOn(*session, "ann@shop.ke");
  EXPECT_EQ(heard, (std::vector<std::string>{"", "ann@shop.ke", "", "ann@shop.ke"}));
  EXPECT_EQ(session->currentUser()->email, "ann@shop.ke");

  subscription.cancel();
  session->signOut();
  settle();
  // Still the four states from before: the sign-out after cancel() is not heard.
  EXPECT_EQ(heard.size(), 4u);
}

TEST_F(AuthSessionTest, ARefusalReachesTheCallerAndChangesNothing) {
  auto session = open("device-1");
  auto subscription = listen(*session);
  signUpOn(*session, "ann@shop.ke");
  session->signOut();
  // finish answers the message of the failure, which the session hands to the caller as text and
  // not as an exception.
  EXPECT_EQ(finish([&](AuthSession::Done done) { session->signIn("ann@shop.ke", "wrong1", done); }), kWrongCredential);
  EXPECT_FALSE(session->currentUser());
  EXPECT_EQ(heard, (std::vector<std::string>{"", "ann@shop.ke", ""}));
}

TEST_F(AuthSessionTest, DeviceStaysSignedInUntilItSignsOut) {
  // The session is a temporary and is gone at the end of this statement. Closing a page is not
  // signing out, so the device keeps its token and the next session starts signed in.
  signUpOn(*open("device-1"), "ann@shop.ke");

  auto later = open("device-1");
  auto subscription = listen(*later);
  settle();
  EXPECT_EQ(heard, std::vector<std::string>{"ann@shop.ke"});
  EXPECT_FALSE(open("device-2")->currentUser());

  // Read before signing out, since the device forgets it then. The token itself must be dead as
  // well, or a copy of it could still restore the account.
  std::string token = deviceToken("device-1");
  later->signOut();
  EXPECT_FALSE(accounts.restore(token));
  EXPECT_FALSE(devices.get("device-1", kRefreshTokenKey));
  EXPECT_FALSE(open("device-1")->currentUser());
}

TEST_F(AuthSessionTest, RefreshTokensAreSealedServeOnceAndLapseWhenUnused) {
  auto first = open("device-1");
  signUpOn(*first, "ann@shop.ke");
  const std::string issued = deviceToken("device-1");
  ASSERT_FALSE(issued.empty());
  // Looks through the whole collection, not only this device's entry, for the token as plain text.
  for (const auto& document : store->query(Query("deviceStorage")))
    EXPECT_EQ(document.data().dump().find(issued), std::string::npos) << "kept in clear";

  // Each visit renews the token; the one it replaced no longer restores anything.
  ASSERT_TRUE(open("device-1")->currentUser());
  const std::string renewed = deviceToken("device-1");
  EXPECT_NE(renewed, issued);
  EXPECT_FALSE(accounts.restore(issued));

  // This visit comes one millisecond before the token lapses and renews it, so the lifetime starts
  // again from here. The full lifetime added next is counted from this visit, not from the
  // sign-in, and ends exactly on the lapse.
  now += kRefreshTokenLifetimeMs - 1;
  ASSERT_TRUE(open("device-1")->currentUser()) << "a visit within sixty days keeps the device signed in";
  now += kRefreshTokenLifetimeMs;
  EXPECT_FALSE(open("device-1")->currentUser()) << "sixty days away sign the device out";
  EXPECT_FALSE(devices.get("device-1", kRefreshTokenKey));
}

TEST_F(AuthSessionTest, ATokenKeptInClearRestoresOnceAndIsSealed) {
  SignedIn ann = create("ann@shop.ke", "secret1");
  // Writes the token as a plain string, the form that the sealed one replaces. The first visit
  // must accept it and store a sealed token instead, which is no longer a string and from which
  // the second visit restores.
  devices.set("device-1", kRefreshTokenKey, ann.refreshToken);
  ASSERT_TRUE(open("device-1")->currentUser());
  EXPECT_FALSE(devices.get("device-1", kRefreshTokenKey)->is_string());
  EXPECT_TRUE(open("device-1")->currentUser());
}

TEST_F(AuthSessionTest, SigningInAsAnotherAccountRevokesTheFirst) {
  create("bob@shop.ke", "secret1");
  auto session = open("device-1");
  signUpOn(*session, "ann@shop.ke");
  std::string annToken = deviceToken("device-1");
  // There is no sign-out first: the new sign-in itself must revoke the token it replaces on the
  // device, or Ann's would stay usable with no page left to end it.
  signInOn(*session, "bob@shop.ke");
  EXPECT_FALSE(accounts.restore(annToken));
  EXPECT_EQ(open("device-1")->currentUser()->email, "bob@shop.ke");
}

TEST_F(AuthSessionTest, PasswordResetSignsOutEveryOpenSessionAndDevice) {
  auto phone = open("device-1");
  signUpOn(*phone, "ann@shop.ke");
  auto till = open("device-2");
  signInOn(*till, "ann@shop.ke");
  auto subscription = listen(*phone);
  auto tillSubscription = listen(*till);
  settle();
  // Drops the state each listener heard at its start, so that what follows comes from the reset
  // alone.
  heard.clear();

  sendReset("ann@shop.ke");
  // The reset is done only once both pages heard that they are signed out.
  std::optional<std::vector<std::string>> heardWhenDone;
  // The call answers Valid at once, meaning only that the link was accepted and the work has
  // begun; the completion reports how it ended.
  EXPECT_EQ(accounts.resetPassword(lastLinkToken(), "newsecret",
                                   [&](runtime::WorkResult<LinkTokenState> result) {
                                     EXPECT_EQ(result.value(), LinkTokenState::Valid);
                                     // A copy taken when the reset reports itself done. It must
                                     // already hold one signed-out entry for each page, and the
                                     // comparison after it shows that no further one arrives.
                                     heardWhenDone = heard;
                                   }),
            LinkTokenState::Valid);
  settle();
  EXPECT_EQ(heardWhenDone, (std::vector<std::string>{"", ""}));
  // They cannot reach the store service any more.
  EXPECT_EQ(heard, (std::vector<std::string>{"", ""}));
  EXPECT_FALSE(phone->currentUser());
  EXPECT_THROW(till->idToken(), AuthError);
  EXPECT_FALSE(open("device-1")->currentUser());
  EXPECT_FALSE(devices.get("device-1", kRefreshTokenKey));
  EXPECT_FALSE(open("device-2")->currentUser());

  // A session begun after the reset stays.
  EXPECT_EQ(finish([&](AuthSession::Done done) { phone->signIn("ann@shop.ke", "newsecret", done); }), std::nullopt);
  EXPECT_TRUE(open("device-1")->currentUser());
}

// Pages of one device share its sign-in: when one page signs out, or in to another account, the
// others signed in with it are over too; other devices are not.
TEST_F(AuthSessionTest, APageSigningOutEndsEveryPageOfItsDevice) {
  create("ann@shop.ke", "secret1");
  create("bob@shop.ke", "secret1");
  const struct {
    const char* how;
    std::function<void(AuthSession&)> leave;
  } cases[] = {
      {"signs out", [](AuthSession& page) { page.signOut(); }},
      {"signs in to another account", [this](AuthSession& page) { signInOn(page, "bob@shop.ke"); }},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    // Each round has its own device, as the one before was left signed out or signed in as Bob.
    const std::string device = "till-" + std::to_string(++round);
    auto first = open(device);
    signInOn(*first, "ann@shop.ke");
    auto second = open(device);  // another tab of the same browser
    auto phone = open("phone-" + std::to_string(round));
    signInOn(*phone, "ann@shop.ke");
    ASSERT_TRUE(second->currentUser());
    // Earlier sign-ins must not count, and only the second page is listened to, so the entries
    // below are its alone.
    heard.clear();
    auto listening = listen(*second);
    // Renewing replaces the token that the first two pages came in with. They must be tied to the
    // device's sign-in rather than to that token's value, or opening a tab would end the others.
    auto third = open(device);  // a tab opened later renews the device's token: nothing ends
    settle();
    ASSERT_EQ(heard, std::vector<std::string>{"ann@shop.ke"});
    ASSERT_TRUE(first->currentUser());

    c.leave(*first);
    settle();
    // The second page hears only that it is over. In the round where Bob signs in it does not turn
    // into Bob's page.
    EXPECT_EQ(heard, (std::vector<std::string>{"ann@shop.ke", ""}));
    EXPECT_FALSE(second->currentUser());
    EXPECT_THROW(second->idToken(), AuthError);
    EXPECT_FALSE(third->currentUser());
    EXPECT_TRUE(phone->currentUser()) << "another device stays signed in";
  }
}

TEST_F(AuthSessionTest, SessionFollowsItsAccountsVerification) {
  auto session = open("device-1");
  auto listening = listen(*session);
  signUpOn(*session, "ann@shop.ke");
  EXPECT_FALSE(session->currentUser()->emailVerified);
  EXPECT_EQ(heard, (std::vector<std::string>{"", "ann@shop.ke"}));
  EXPECT_EQ(accounts.verifyEmail(lastLinkToken()), LinkTokenState::Valid);
  settle();
  EXPECT_TRUE(session->currentUser()->emailVerified);
  // Heard once verified (the stores that invited the address may open), and not for other changes.
  EXPECT_EQ(heard, (std::vector<std::string>{"", "ann@shop.ke", "ann@shop.ke"}));
  // Made on the accounts and not through the session, which must take up the new name all the
  // same. Its listener stays quiet, so the count remains three.
  accounts.updateProfile(session->currentUser()->uid, std::string("Ann"), std::nullopt);
  settle();
  EXPECT_EQ(session->currentUser()->displayName, "Ann");
  EXPECT_EQ(heard.size(), 3u);
}

TEST_F(AuthSessionTest, IdTokenNamesTheSignedInAccount) {
  auto session = open("device-1");
  EXPECT_THROW(session->idToken(), AuthError);
  signUpOn(*session, "ann@shop.ke");
  session->updateProfile("Ann", std::nullopt);
  EXPECT_EQ(session->currentUser()->displayName, "Ann");
  // A name of 201 characters is refused, and the session must go on showing the earlier one.
  EXPECT_THROW(session->updateProfile(std::string(201, 'a'), std::nullopt), AuthError);
  EXPECT_EQ(session->currentUser()->displayName, "Ann");

  // Verified against the test's clock, by which the session issued the token; with the real time
  // it could appear out of date.
  auto claims = idTokens.verify(session->idToken(), now);
  ASSERT_TRUE(claims);
  EXPECT_EQ(claims->uid, session->currentUser()->uid);
  EXPECT_EQ(claims->email, "ann@shop.ke");
  session->signOut();
  EXPECT_THROW(session->idToken(), AuthError);
  EXPECT_THROW(session->updateProfile("X", std::nullopt), AuthError);
}

TEST_F(AuthSessionTest, NoDeliveryAfterTheSessionEnds) {
  auto session = open("device-1");
  auto subscription = listen(*session);
  bool answered = false;
  session->createAccount("ann@shop.ke", "secret1", [&](const std::optional<std::string>&) { answered = true; });
  // Ends the session while its first state is still queued and the registration still unanswered.
  // Neither callback may run afterwards, since both could refer to a page that is gone.
  session.reset();
  settle();
  EXPECT_TRUE(heard.empty());
  EXPECT_FALSE(answered);
  subscription.cancel();  // after the session: harmless
}

// Uses the parts as openCloud wires them, without the fixture, so the pool and the loop are run by
// hand here.
TEST(OpenCloud, MailsLinksToTheOutboxAndServesItsRoutes) {
  auto dir = std::filesystem::temp_directory_path() / ("vendrika-cloud-" + randomToken(6));
  boost::asio::io_context io;
  {
    // Lives in an inner block so that it is closed, with its files, before the folder is removed.
    auto cloud = openCloud({dir, "sqlite::memory:", "http://shop.local:8080", "", "", "", kDefaultMailFrom}, io);
    http::HttpRouter router;
    mountPasswordResetPage(*cloud->accounts, router);
    mountEmailVerificationPage(*cloud->accounts, router);
    cloud->files->mountRoutes(router);
    for (const char* method : {"GET", "POST"}) {
      http::HttpRequest request{method, "/auth/reset", {}, {}, "token=nope", "127.0.0.1"};
      std::optional<int> status;
      // The status is read without running the loop: an unknown token needs no hashing and is
      // answered within the call. The GET has no token in its query at all and ends in the same
      // 404.
      EXPECT_TRUE(router.dispatch(request, [&](http::HttpResponse response) { status = response.status; }));
      EXPECT_EQ(status, 404) << method;
      EXPECT_TRUE(router.find(method, "/auth/verify"));
    }
    EXPECT_TRUE(router.find("GET", "/files/abc"));

    bool created = false;
    cloud->accounts->create("ann@shop.ke", "secret1", "127.0.0.1",
                            [&](runtime::WorkResult<SignedIn> result) { created = result.ok(); });
    // In this order: the pool finishes hashing and posts the completion, and only then does poll()
    // find it to run.
    cloud->workers->waitIdle();
    io.poll();
    ASSERT_TRUE(created);
    cloud->accounts->sendPasswordReset("ann@shop.ke", "127.0.0.1");
    // A poll that runs out of work leaves the context stopped, and a stopped context runs nothing
    // more until it is restarted. Without this the reset mail would never be written.
    io.restart();
    io.poll();
    ASSERT_TRUE(std::filesystem::exists(dir / "outbox"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "outbox"), {}), 2) << "verification and reset";
    cloud->files->upload("logos/a.png", "data:image/png;base64,aGk=");
    EXPECT_TRUE(std::filesystem::exists(dir / "files" / "logos" / "a.png"));
  }
  std::filesystem::remove_all(dir);
}

TEST(OpenCloud, TheDataFolderAndTheDatabaseAreTheOwnersAlone) {
  namespace fs = std::filesystem;
  auto parent = fs::temp_directory_path() / ("vendrika-cloud-" + randomToken(6));
  // The second round starts from a folder open to everyone, so openCloud has to tighten what it
  // finds and not merely create new folders with narrow permissions.
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "a folder made before" : "a new folder");
    const auto dir = parent / (existing ? "old" : "new");
    if (existing) {
      fs::create_directories(dir);
      fs::permissions(dir, fs::perms::all);
    }
    boost::asio::io_context io;
    auto cloud = openCloud({dir, "", "http://shop.local:8080", "", "", "", kDefaultMailFrom}, io);
    // The mask leaves only the read, write and execute bits to compare, so special bits such as
    // set-group-ID inherited from the parent do not matter.
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(dir / "vendrika.db").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // A write gives SQLite cause to create its write-ahead log beside the database. The log holds
    // the same data, so it must be closed to others too; it is checked only if present, as it
    // depends on the journal mode.
    cloud->store->set("probe", "p", Json{{"written", true}});
    if (fs::exists(dir.string() + "/vendrika.db-wal")) {
      EXPECT_EQ(fs::status(dir / "vendrika.db-wal").permissions() & (fs::perms::group_all | fs::perms::others_all),
                fs::perms::none);
    }
  }
  // Each round's cloud has gone out of scope by now, so no database is open in the folders being
  // removed.
  fs::remove_all(parent);
}

}  // namespace
}  // namespace vendrika::cloud
