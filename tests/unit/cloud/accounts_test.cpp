#include "ui/cloud/accounts.h"

#include "ui/cloud/accounts_reset_page.h"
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

// Keeps sent messages instead of sending them.
class SentMail : public Mailer {
 public:
  void send(const MailMessage& message) override { messages.push_back(message); }
  std::vector<MailMessage> messages;
};

class AccountsTest : public ::testing::Test {
 protected:
  AccountsTest()
      : store(openDocumentStore("sqlite::memory:", {}, io)),
        accounts(*store, mail, "https://pos.example.ke/", [this] { return now; }) {}

  void expectAuthError(const std::function<void()>& action, const std::string& code, const std::string& message) {
    try {
      action();
      ADD_FAILURE() << "expected " << code;
    } catch (const AuthError& e) {
      EXPECT_EQ(e.code(), code);
      EXPECT_EQ(std::string(e.what()), message);
    }
  }

  // The token of the last reset link mailed.
  std::string lastResetToken() {
    const std::string& body = mail.messages.back().text;
    auto start = body.find("?token=") + 7;
    return body.substr(start, body.find('\n', start) - start);
  }

  boost::asio::io_context io;
  std::unique_ptr<DocumentStore> store;
  SentMail mail;
  int64_t now = 1'700'000'000'000;
  Accounts accounts;
};

const std::string kBadEmail = "The email address is badly formatted.";
const std::string kNoUser =
    "There is no user record corresponding to this identifier. The user may have been deleted.";
const std::string kWrongPassword = "The password is invalid or the user does not have a password.";
const std::string kTooMany = "Too many unsuccessful login attempts. Please try again later.";

TEST_F(AccountsTest, CreatedAccountSignsInWithItsEmailInAnyCase) {
  SignedIn created = accounts.create("Ann@Shop.KE", "secret1");
  EXPECT_EQ(created.account.email, "ann@shop.ke");
  EXPECT_FALSE(created.account.uid.empty());
  EXPECT_EQ(accounts.restore(created.refreshToken)->uid, created.account.uid);

  SignedIn again = accounts.signIn("ANN@shop.ke", "secret1", "10.0.0.1");
  EXPECT_EQ(again.account.uid, created.account.uid);
  EXPECT_NE(again.refreshToken, created.refreshToken);

  // Neither the password nor the refresh token is kept in clear.
  Document stored = store->get("authAccounts", created.account.uid);
  EXPECT_EQ(text(stored.data(), "passwordHash").rfind("$argon2id$", 0), 0u);
  EXPECT_FALSE(store->get("authRefreshTokens", created.refreshToken).exists);
}

TEST_F(AccountsTest, RefusedRegistrations) {
  accounts.create("ann@shop.ke", "secret1");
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.email + " / " + c.password);
    expectAuthError([&] { accounts.create(c.email, c.password); }, c.code, c.message);
  }
  // Six characters of any alphabet are enough.
  EXPECT_NO_THROW(accounts.create("bob@shop.ke", "ñandú!"));
}

TEST_F(AccountsTest, RefusedSignIns) {
  accounts.create("ann@shop.ke", "secret1");
  expectAuthError([&] { accounts.signIn("ann@shop.ke", "secret2", "a"); }, "auth/wrong-password", kWrongPassword);
  expectAuthError([&] { accounts.signIn("bob@shop.ke", "secret1", "a"); }, "auth/user-not-found", kNoUser);
  expectAuthError([&] { accounts.signIn("ann@", "secret1", "a"); }, "auth/invalid-email", kBadEmail);
}

TEST_F(AccountsTest, RepeatedFailuresLockTheAccountForAWhile) {
  accounts.create("ann@shop.ke", "secret1");
  accounts.create("bob@shop.ke", "secret1");
  for (std::size_t i = 0; i < kMaxSignInFailuresPerAccount; ++i)
    EXPECT_THROW(accounts.signIn("ann@shop.ke", "guess", "10.0.0.9"), AuthError);

  // Even the right password is refused, from any address; other accounts are not locked.
  expectAuthError([&] { accounts.signIn("ann@shop.ke", "secret1", "10.0.0.2"); }, "auth/too-many-requests", kTooMany);
  EXPECT_NO_THROW(accounts.signIn("bob@shop.ke", "secret1", "10.0.0.9"));

  now += 15 * 60 * 1000;
  EXPECT_NO_THROW(accounts.signIn("ann@shop.ke", "secret1", "10.0.0.9"));
}

TEST_F(AccountsTest, ManyFailuresFromOneAddressLockThatAddress) {
  accounts.create("ann@shop.ke", "secret1");
  // Probing for e-mails counts as much as guessing passwords.
  for (std::size_t i = 0; i < kMaxSignInFailuresPerAddress; ++i)
    EXPECT_THROW(accounts.signIn("x" + std::to_string(i) + "@shop.ke", "p", "10.0.0.9"), AuthError);
  expectAuthError([&] { accounts.signIn("ann@shop.ke", "secret1", "10.0.0.9"); }, "auth/too-many-requests", kTooMany);
  EXPECT_NO_THROW(accounts.signIn("ann@shop.ke", "secret1", "10.0.0.1"));
}

TEST_F(AccountsTest, SignOutRevokesOnlyItsOwnRefreshToken) {
  SignedIn first = accounts.create("ann@shop.ke", "secret1");
  SignedIn second = accounts.signIn("ann@shop.ke", "secret1", "a");
  accounts.signOut(first.refreshToken);
  EXPECT_FALSE(accounts.restore(first.refreshToken));
  EXPECT_TRUE(accounts.restore(second.refreshToken));
  EXPECT_FALSE(accounts.restore("made-up-token"));
  EXPECT_FALSE(accounts.restore(""));
}

TEST_F(AccountsTest, ProfileChangesOnlyTheGivenFields) {
  SignedIn ann = accounts.create("ann@shop.ke", "secret1");
  Account named = accounts.updateProfile(ann.account.uid, "Ann W.", std::nullopt);
  EXPECT_EQ(named.displayName, "Ann W.");
  Account pictured = accounts.updateProfile(ann.account.uid, std::nullopt, "/files/abc");
  EXPECT_EQ(pictured.displayName, "Ann W.");
  EXPECT_EQ(pictured.photoURL, "/files/abc");
  EXPECT_EQ(accounts.restore(ann.refreshToken)->photoURL, "/files/abc");
  EXPECT_THROW(accounts.updateProfile("nobody", "X", std::nullopt), AuthError);
}

TEST_F(AccountsTest, ResetMailCarriesASingleUseLinkThatSignsOutEverywhere) {
  SignedIn ann = accounts.create("ann@shop.ke", "secret1");
  accounts.sendPasswordReset("ANN@shop.ke");
  ASSERT_EQ(mail.messages.size(), 1u);
  EXPECT_EQ(mail.messages[0].to, "ann@shop.ke");
  EXPECT_NE(mail.messages[0].text.find("https://pos.example.ke/auth/reset?token="), std::string::npos);
  ASSERT_TRUE(mail.messages[0].html);
  std::string token = lastResetToken();
  EXPECT_NE(mail.messages[0].html->find("href=\"https://pos.example.ke/auth/reset?token=" + token + "\""),
            std::string::npos);

  EXPECT_EQ(accounts.checkResetToken(token), ResetTokenState::Valid);
  EXPECT_THROW(accounts.resetPassword(token, "short"), AuthError);
  EXPECT_EQ(accounts.checkResetToken(token), ResetTokenState::Valid);  // a weak try does not use it up
  EXPECT_EQ(accounts.resetPassword(token, "newsecret"), ResetTokenState::Valid);

  EXPECT_EQ(accounts.resetPassword(token, "another1"), ResetTokenState::Used);
  EXPECT_FALSE(accounts.restore(ann.refreshToken));
  EXPECT_THROW(accounts.signIn("ann@shop.ke", "secret1", "a"), AuthError);
  EXPECT_NO_THROW(accounts.signIn("ann@shop.ke", "newsecret", "a"));
}

TEST_F(AccountsTest, ResetLinkExpiresAfterAnHour) {
  accounts.create("ann@shop.ke", "secret1");
  accounts.sendPasswordReset("ann@shop.ke");
  std::string token = lastResetToken();
  now += kPasswordResetLifetimeMs - 1;
  EXPECT_EQ(accounts.checkResetToken(token), ResetTokenState::Valid);
  now += 1;
  EXPECT_EQ(accounts.resetPassword(token, "newsecret"), ResetTokenState::Expired);
  EXPECT_NO_THROW(accounts.signIn("ann@shop.ke", "secret1", "a"));
  EXPECT_EQ(accounts.checkResetToken("not-a-token"), ResetTokenState::Unknown);
  EXPECT_EQ(accounts.checkResetToken("<script>"), ResetTokenState::Unknown);
}

TEST_F(AccountsTest, ResetForUnknownOrBadEmailIsRefused) {
  expectAuthError([&] { accounts.sendPasswordReset("bob@shop.ke"); }, "auth/user-not-found", kNoUser);
  expectAuthError([&] { accounts.sendPasswordReset("bob"); }, "auth/invalid-email", kBadEmail);
  EXPECT_TRUE(mail.messages.empty());
}

class ResetPageTest : public AccountsTest {
 protected:
  ResetPageTest() {
    mountPasswordResetPage(accounts, router);
    accounts.create("ann@shop.ke", "secret1");
    accounts.sendPasswordReset("ann@shop.ke");
    token = lastResetToken();
  }

  server::HttpResponse get(const std::string& query) {
    server::HttpRequest request{"GET", "/auth/reset", {{"token", query}}, {}, "", "127.0.0.1"};
    return (*router.find("GET", "/auth/reset"))(request);
  }
  server::HttpResponse post(const std::string& body) {
    server::HttpRequest request{"POST", "/auth/reset", {}, {}, body, "127.0.0.1"};
    return (*router.find("POST", "/auth/reset"))(request);
  }
  static std::string header(const server::HttpResponse& response, const std::string& name) {
    for (const auto& [key, value] : response.headers)
      if (key == name) return value;
    return "";
  }

  server::HttpRouter router;
  std::string token;
};

TEST_F(ResetPageTest, FormSetsTheNewPasswordOnce) {
  auto page = get(token);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<form method=\"post\" action=\"/auth/reset\">"), std::string::npos);
  EXPECT_NE(page.body.find("value=\"" + token + "\""), std::string::npos);
  EXPECT_NE(header(page, "Content-Security-Policy").find("default-src 'none'"), std::string::npos);
  EXPECT_EQ(header(page, "Referrer-Policy"), "no-referrer");

  auto mismatch = post("token=" + token + "&password=newsecret&confirm=other");
  EXPECT_EQ(mismatch.status, 400);
  EXPECT_NE(mismatch.body.find("The passwords do not match."), std::string::npos);
  auto weak = post("token=" + token + "&password=abc&confirm=abc");
  EXPECT_NE(weak.body.find("Password should be at least 6 characters"), std::string::npos);

  auto done = post("token=" + token + "&password=new+secret%21&confirm=new+secret%21");
  EXPECT_EQ(done.status, 200);
  EXPECT_NE(done.body.find("Your password has been changed."), std::string::npos);
  EXPECT_NO_THROW(accounts.signIn("ann@shop.ke", "new secret!", "a"));

  auto again = get(token);
  EXPECT_EQ(again.status, 410);
  EXPECT_NE(again.body.find("already been used"), std::string::npos);
  EXPECT_EQ(post("token=" + token + "&password=other12&confirm=other12").status, 410);
}

TEST_F(ResetPageTest, ExpiredAndUnknownLinksSaySo) {
  now += kPasswordResetLifetimeMs;
  auto expired = get(token);
  EXPECT_EQ(expired.status, 410);
  EXPECT_NE(expired.body.find("has expired"), std::string::npos);

  auto unknown = get("\"><script>alert(1)</script>");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_NE(unknown.body.find("is not valid"), std::string::npos);
  EXPECT_EQ(unknown.body.find("<script>"), std::string::npos);
}

class AuthSessionTest : public AccountsTest {
 protected:
  AuthSessionTest() : secretDir(std::filesystem::temp_directory_path() / ("vendrika-auth-" + randomToken(6))),
                      idTokens((std::filesystem::create_directories(secretDir), secretDir / "key")),
                      devices(*store) {}
  ~AuthSessionTest() override { std::filesystem::remove_all(secretDir); }

  std::unique_ptr<AuthSession> open(const std::string& deviceId) {
    return std::make_unique<AuthSession>(accounts, idTokens, devices, deviceId, "10.0.0.1", io, [this] { return now; });
  }
  // Every state a session's listener hears, as e-mails ("" for signed out).
  std::vector<std::string> heard;
  Subscription listen(AuthSession& session) {
    return session.onAuthStateChanged([this](const std::optional<Account>& user) { heard.push_back(user ? user->email : ""); });
  }
  void settle() {
    io.restart();
    io.poll();
  }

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

  session->createAccount("ann@shop.ke", "secret1");
  session->signOut();
  session->signIn("ann@shop.ke", "secret1");
  settle();
  EXPECT_EQ(heard, (std::vector<std::string>{"", "ann@shop.ke", "", "ann@shop.ke"}));
  EXPECT_EQ(session->currentUser()->email, "ann@shop.ke");

  subscription.cancel();
  session->signOut();
  settle();
  EXPECT_EQ(heard.size(), 4u);
}

TEST_F(AuthSessionTest, DeviceStaysSignedInUntilItSignsOut) {
  open("device-1")->createAccount("ann@shop.ke", "secret1");

  auto later = open("device-1");
  auto subscription = listen(*later);
  settle();
  EXPECT_EQ(heard, std::vector<std::string>{"ann@shop.ke"});
  EXPECT_FALSE(open("device-2")->currentUser());

  std::string token = text(devices.get("device-1", kRefreshTokenKey).value_or(Json()));
  later->signOut();
  EXPECT_FALSE(accounts.restore(token));
  EXPECT_FALSE(devices.get("device-1", kRefreshTokenKey));
  EXPECT_FALSE(open("device-1")->currentUser());
}

TEST_F(AuthSessionTest, SigningInAsAnotherAccountRevokesTheFirst) {
  accounts.create("bob@shop.ke", "secret1");
  auto session = open("device-1");
  session->createAccount("ann@shop.ke", "secret1");
  std::string annToken = text(devices.get("device-1", kRefreshTokenKey).value_or(Json()));
  session->signIn("bob@shop.ke", "secret1");
  EXPECT_FALSE(accounts.restore(annToken));
  EXPECT_EQ(open("device-1")->currentUser()->email, "bob@shop.ke");
}

TEST_F(AuthSessionTest, PasswordResetSignsTheDeviceOut) {
  open("device-1")->createAccount("ann@shop.ke", "secret1");
  accounts.sendPasswordReset("ann@shop.ke");
  accounts.resetPassword(lastResetToken(), "newsecret");
  EXPECT_FALSE(open("device-1")->currentUser());
  EXPECT_FALSE(devices.get("device-1", kRefreshTokenKey));
}

TEST_F(AuthSessionTest, IdTokenNamesTheSignedInAccount) {
  auto session = open("device-1");
  EXPECT_THROW(session->idToken(), AuthError);
  session->createAccount("ann@shop.ke", "secret1");
  session->updateProfile("Ann", std::nullopt);
  EXPECT_EQ(session->currentUser()->displayName, "Ann");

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
  session->createAccount("ann@shop.ke", "secret1");
  session.reset();
  settle();
  EXPECT_TRUE(heard.empty());
  subscription.cancel();  // after the session: harmless
}

TEST(OpenCloud, MailsResetLinksToTheOutboxAndServesItsRoutes) {
  auto dir = std::filesystem::temp_directory_path() / ("vendrika-cloud-" + randomToken(6));
  boost::asio::io_context io;
  {
    auto cloud = openCloud({dir, "sqlite::memory:", "http://shop.local:8080", "", "", "", kDefaultMailFrom}, io);
    server::HttpRouter router;
    mountPasswordResetPage(*cloud->accounts, router);
    cloud->files->mountRoutes(router);
    EXPECT_TRUE(router.find("GET", "/auth/reset"));
    EXPECT_TRUE(router.find("POST", "/auth/reset"));
    EXPECT_TRUE(router.find("GET", "/files/abc"));

    cloud->accounts->create("ann@shop.ke", "secret1");
    cloud->accounts->sendPasswordReset("ann@shop.ke");
    ASSERT_TRUE(std::filesystem::exists(dir / "outbox"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "outbox"), {}), 1);
    cloud->files->upload("logos/a.png", "data:image/png;base64,aGk=");
    EXPECT_TRUE(std::filesystem::exists(dir / "files" / "logos" / "a.png"));
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vendrika::cloud
