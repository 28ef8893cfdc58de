// Accounts under abuse: floods of reset mails and registrations, strangers trying to lock an
// owner out, guesses fired faster than they are checked, and addresses claimed by someone who
// cannot read their mail.
#include "tests/unit/cloud/accounts_fixture.h"
#include "ui/cloud/accounts_verify_page.h"
#include "ui/cloud/crypto.h"

#include <gtest/gtest.h>

#include <future>

namespace vendrika::cloud {
namespace {

using namespace testing;

TEST(RateLimit, ForgetsKeysWhoseEventsLeftTheWindow) {
  RateLimit limit(3, 1000);
  limit.record("a", 600);
  limit.record("b", 900);
  EXPECT_TRUE(limit.allows("z", 1000));  // a prune runs here and keeps both
  // "a"'s only event leaves the window between two prunes: reading it empties its list, and the
  // next prune must not read the last event of an empty list.
  EXPECT_EQ(limit.count("a", 1700), 0u);
  EXPECT_EQ(limit.latest("a", 1700), std::nullopt);
  EXPECT_EQ(limit.trackedKeys(), 1u);
  EXPECT_TRUE(limit.allows("b", 2000));
  EXPECT_EQ(limit.trackedKeys(), 0u) << "memory follows only recent events";

  for (int i = 0; i < 3; ++i) limit.record("c", 3000 + i);
  EXPECT_FALSE(limit.allows("c", 3100));
  EXPECT_EQ(limit.latest("c", 3100), 3002);
  limit.withdraw("c", 3001);
  EXPECT_TRUE(limit.allows("c", 3100)) << "an attempt taken back";
  limit.record("c", 3101);
  EXPECT_TRUE(limit.allows("c", 4001)) << "the oldest left the window";
  limit.forgive("c");
  EXPECT_EQ(limit.count("c", 4001), 0u);
  EXPECT_EQ(limit.trackedKeys(), 0u);
}

TEST(RateLimit, KeepsAtMostItsKeysForgettingTheLeastRecentlyRecorded) {
  RateLimit limit(2, 1000, 3);
  limit.record("a", 1);
  limit.record("b", 2);
  limit.record("c", 3);
  limit.record("a", 4);  // "b" is now the one recorded least recently
  limit.record("d", 5);
  EXPECT_EQ(limit.trackedKeys(), 3u);
  EXPECT_EQ(limit.count("b", 6), 0u);
  EXPECT_EQ(limit.count("a", 6), 2u);
  EXPECT_EQ(limit.count("d", 6), 1u);
  // A flood of made-up keys (addresses, e-mails, devices) stays within the bound.
  for (int i = 0; i < 10'000; ++i) limit.record("flood" + std::to_string(i), 10);
  EXPECT_EQ(limit.trackedKeys(), 3u);
  limit.forgive("flood9999");
  EXPECT_EQ(limit.trackedKeys(), 2u);
}

// Signing in does not tell which e-mails have accounts: the answer, the work done before it and
// the counting of attempts are the same for an e-mail without one as for a wrong password.
TEST_F(AccountsTest, SigningInDoesNotTellWhichAddressesHaveAccounts) {
  create("ann@shop.ke", "secret1");
  const struct {
    const char* email;
    const char* address;
  } cases[] = {{"ann@shop.ke", "198.51.100.1"}, {"nobody@shop.ke", "198.51.100.2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.email);
    // While every worker is busy no password can be checked, and no answer comes.
    std::promise<void> release;
    std::shared_future<void> busy = release.get_future().share();
    for (std::size_t i = 0; i < workers.threadCount(); ++i)
      workers.run<int>(runtime::WorkOwner{"", "blocker-" + std::to_string(i)}, runtime::WorkKind::Short,
                       [busy] { return busy.wait(), 0; }, [](runtime::WorkResult<int>) {});
    std::optional<runtime::WorkResult<SignedIn>> answer;
    accounts.signIn(c.email, "guess", c.address, "", [&](runtime::WorkResult<SignedIn> r) { answer.emplace(std::move(r)); });
    io.restart();
    io.poll();
    EXPECT_FALSE(answer) << "answered before a password was checked";
    release.set_value();
    settle();
    ASSERT_TRUE(answer);
    expectAuthError([&] { answer->value(); }, "auth/invalid-credential", kWrongCredential);

    // The same number of guesses from one address meets the same refusal.
    for (std::size_t i = 1; i < kMaxSignInFailuresPerPair; ++i)
      expectAuthError([&] { signIn(c.email, "guess", c.address); }, "auth/invalid-credential", kWrongCredential);
    expectAuthError([&] { signIn(c.email, "guess", c.address); }, "auth/too-many-requests", kTooMany);
  }
}

TEST_F(AccountsTest, AskingForAResetDoesNotTellWhichAddressesHaveAccounts) {
  create("ann@shop.ke", "secret1");
  for (const char* email : {"ann@shop.ke", "nobody@shop.ke"}) {
    SCOPED_TRACE(email);
    EXPECT_NO_THROW(accounts.sendPasswordReset(email, "10.0.0.1"));
    // The answer is given before anything tells the two apart.
    EXPECT_EQ(mailsTo("ann@shop.ke", kResetSubject), 0u);
    EXPECT_TRUE(store->query(Query("authPasswordResets")).empty());
  }
  settle();
  EXPECT_EQ(mailsTo("ann@shop.ke", kResetSubject), 1u);
  EXPECT_EQ(mailsTo("nobody@shop.ke", kResetSubject), 0u);
  // Both are counted alike.
  for (const char* email : {"ann@shop.ke", "nobody@shop.ke"}) {
    for (std::size_t i = 1; i < kMaxResetMailsPerAccount; ++i)
      EXPECT_NO_THROW(sendReset(email, "10.0.0." + std::to_string(i + 1))) << email;
    expectAuthError([&] { sendReset(email, "10.0.0.9"); }, "auth/too-many-requests", kTooManyRequests);
  }
}

// A stranger behind the owner's address (a shop's router, a carrier's shared address) uses up
// what that address and the account may try; a device that signed in to the account before keeps
// an allowance of its own, which counts its own failures only.
TEST_F(AccountsTest, AStrangerBehindTheOwnersAddressCannotLockTheOwnersDeviceOut) {
  create("ann@shop.ke", "secret1");
  const std::string shop = "10.0.0.1";
  signIn("ann@shop.ke", "secret1", shop, "ann-till");

  auto guess = [&](const std::string& email, const std::string& address) {
    try {
      signIn(email, "guess", address, "stranger-phone");
    } catch (const AuthError&) {
    }
  };
  for (std::size_t i = 0; i < kMaxSignInFailuresPerPair; ++i) guess("ann@shop.ke", shop);
  for (std::size_t i = 0; i < kMaxSignInFailuresPerAddress; ++i) guess("x" + std::to_string(i) + "@shop.ke", shop);
  // Guesses from many addresses space the account's attempts out too.
  for (int i = 0; i < 40; ++i, now += 10) guess("ann@shop.ke", "198.51.100." + std::to_string(i));

  const struct {
    const char* who;
    std::string address;
    const char* device;
    bool signsIn;
  } cases[] = {
      {"the stranger, with the password", shop, "stranger-phone", false},
      {"a device new to the account behind the address", shop, "new-tablet", false},
      {"a device new to the account elsewhere", "10.0.0.2", "new-tablet", false},
      {"the owner's till", shop, "ann-till", true},
      {"the owner's till, taken elsewhere", "10.0.0.2", "ann-till", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who);
    if (c.signsIn) EXPECT_NO_THROW(signIn("ann@shop.ke", "secret1", c.address, c.device));
    else expectAuthError([&] { signIn("ann@shop.ke", "secret1", c.address, c.device); }, "auth/too-many-requests", kTooMany);
  }

  // The till's allowance is its own: guessing on it uses it up, for it alone.
  for (std::size_t i = 0; i < kMaxSignInFailuresPerDevice; ++i)
    expectAuthError([&] { signIn("ann@shop.ke", "guess", shop, "ann-till"); }, "auth/invalid-credential",
                    kWrongCredential);
  expectAuthError([&] { signIn("ann@shop.ke", "secret1", shop, "ann-till"); }, "auth/too-many-requests", kTooMany);
  now += kSignInWindowMs;
  EXPECT_NO_THROW(signIn("ann@shop.ke", "secret1", shop, "ann-till"));
}

// The account keeps the devices it signed in on (a bounded few, the latest), so a restart, which
// forgives every count, does not make the owner's till a stranger.
TEST_F(AccountsTest, TheOwnersDevicesStayKnownAcrossARestart) {
  const std::string uid = create("ann@shop.ke", "secret1").account.uid;
  const std::string shop = "10.0.0.1";
  for (int i = 0; i < 25; ++i) signIn("ann@shop.ke", "secret1", "10.0.1." + std::to_string(i), "phone-" + std::to_string(i));
  signIn("ann@shop.ke", "secret1", shop, "ann-till");
  const Json devices = store->get("authAccounts", uid).data()["signInDevices"];
  ASSERT_EQ(devices.size(), 20u) << "the latest few";
  EXPECT_EQ(devices.back(), sha256Hex("ann-till"));
  EXPECT_EQ(devices.dump().find("ann-till"), std::string::npos) << "a device id works like a password";

  Accounts restarted(*store, mail, workers, "https://pos.example.ke/", [this] { return now; });
  auto signInAfterRestart = [&](const std::string& password, const std::string& device) {
    await<SignedIn>([&](AuthDone<SignedIn> done) { restarted.signIn("ann@shop.ke", password, shop, device, done); });
  };
  for (std::size_t i = 0; i < kMaxSignInFailuresPerPair; ++i)
    expectAuthError([&] { signInAfterRestart("guess", "stranger-phone"); }, "auth/invalid-credential", kWrongCredential);
  expectAuthError([&] { signInAfterRestart("secret1", "new-tablet"); }, "auth/too-many-requests", kTooMany);
  EXPECT_NO_THROW(signInAfterRestart("secret1", "ann-till"));
  EXPECT_NO_THROW(signInAfterRestart("secret1", "phone-24"));
}

TEST_F(AccountsTest, AFloodOfResetRequestsSendsAFewMails) {
  create("ann@shop.ke", "secret1");
  create("bob@shop.ke", "secret1");
  // A hundred requests within 1.2 seconds, as a script sends them.
  std::size_t refused = 0;
  for (int i = 0; i < 100; ++i, now += 12) {
    try {
      sendReset("ann@shop.ke", "198.51.100." + std::to_string(i % 50));
    } catch (const AuthError& e) {
      EXPECT_EQ(e.code(), "auth/too-many-requests");
      EXPECT_EQ(std::string(e.what()), kTooManyRequests);
      ++refused;
    }
  }
  EXPECT_EQ(mailsTo("ann@shop.ke", kResetSubject), kMaxResetMailsPerAccount);
  EXPECT_EQ(refused, 100 - kMaxResetMailsPerAccount);

  // One address asking for many accounts is held back as well.
  for (std::size_t i = 0; i < kMaxResetMailsPerAddress; ++i)
    EXPECT_NO_THROW(sendReset("x" + std::to_string(i) + "@shop.ke", "203.0.113.7"));
  expectAuthError([&] { sendReset("bob@shop.ke", "203.0.113.7"); }, "auth/too-many-requests", kTooManyRequests);
  EXPECT_NO_THROW(sendReset("bob@shop.ke", "203.0.113.8"));

  now += kRequestWindowMs;
  EXPECT_NO_THROW(sendReset("ann@shop.ke", "198.51.100.1")) << "an hour later";
}

TEST_F(AccountsTest, AFloodOfRegistrationsIsHeldBack) {
  for (std::size_t i = 0; i < kMaxRegistrationsPerAddress; ++i)
    create("staff" + std::to_string(i) + "@shop.ke", "secret1", "203.0.113.7");
  expectAuthError([&] { create("one.more@shop.ke", "secret1", "203.0.113.7"); }, "auth/too-many-requests",
                  kTooManyRequests);
  // Asking again and again whether one address has an account is held back too.
  for (std::size_t i = 0; i < kMaxRegistrationsPerEmail - 1; ++i)
    expectAuthError([&] { create("staff0@shop.ke", "secret1", "198.51.100." + std::to_string(i)); },
                    "auth/email-already-in-use", "The email address is already in use by another account.");
  expectAuthError([&] { create("staff0@shop.ke", "secret1", "198.51.100.99"); }, "auth/too-many-requests",
                  kTooManyRequests);
  EXPECT_EQ(mailsTo("staff0@shop.ke", kVerifySubject), 1u);
  EXPECT_NO_THROW(create("one.more@shop.ke", "secret1", "203.0.113.8"));
}

TEST_F(AccountsTest, AStrangerCannotLockTheOwnerOut) {
  create("ann@shop.ke", "secret1");
  signIn("ann@shop.ke", "secret1", "10.0.0.1");  // the shop's own address

  // Five wrong passwords from anywhere used to lock the owner out everywhere.
  for (std::size_t i = 0; i < kMaxSignInFailuresPerPair; ++i)
    EXPECT_THROW(signIn("ann@shop.ke", "guess", "198.51.100.1"), AuthError);
  EXPECT_NO_THROW(signIn("ann@shop.ke", "secret1", "10.0.0.1"));
  EXPECT_NO_THROW(signIn("ann@shop.ke", "secret1", "10.0.0.2"));

  // Guesses from many addresses space the account's attempts out, without locking it.
  for (int i = 0; i < 40; ++i) {
    now += 10;
    try {
      signIn("ann@shop.ke", "guess", "198.51.100." + std::to_string(10 + i));
    } catch (const AuthError&) {
    }
  }
  expectAuthError([&] { signIn("ann@shop.ke", "guess", "198.51.100.99"); }, "auth/too-many-requests", kTooMany);
  // The owner's own address is spared the delay; a new one waits it out.
  EXPECT_NO_THROW(signIn("ann@shop.ke", "secret1", "10.0.0.1"));
  expectAuthError([&] { signIn("ann@shop.ke", "secret1", "10.0.0.3"); }, "auth/too-many-requests", kTooMany);
  now += kMaxAccountDelayMs;
  EXPECT_NO_THROW(signIn("ann@shop.ke", "secret1", "10.0.0.3"));
}

TEST_F(AccountsTest, GuessesStillBeingCheckedCount) {
  create("ann@shop.ke", "secret1");
  // Twenty guesses fired at once, before any hash has been checked.
  std::vector<std::string> answers;
  for (int i = 0; i < 20; ++i)
    accounts.signIn("ann@shop.ke", "guess" + std::to_string(i), "198.51.100.1", "",
                    [&](runtime::WorkResult<SignedIn> result) {
                      try {
                        result.value();
                        answers.push_back("signed in");
                      } catch (const AuthError& e) {
                        answers.push_back(e.code());
                      }
                    });
  settle();
  ASSERT_EQ(answers.size(), 20u);
  EXPECT_EQ(std::count(answers.begin(), answers.end(), "auth/invalid-credential"),
            static_cast<std::ptrdiff_t>(kMaxSignInFailuresPerPair));
  EXPECT_EQ(std::count(answers.begin(), answers.end(), "auth/too-many-requests"),
            static_cast<std::ptrdiff_t>(20 - kMaxSignInFailuresPerPair));
}

class VerifyPageTest : public AccountsTest {
 protected:
  VerifyPageTest() {
    mountEmailVerificationPage(accounts, router);
    ann = create("ann@shop.ke", "secret1");
    token = lastLinkToken();
  }
  http::HttpResponse call(const std::string& method, const std::string& token, const std::string& body = "") {
    http::HttpRequest request{method, "/auth/verify", {{"token", token}}, {}, body, "127.0.0.1"};
    return (*router.find(method, "/auth/verify"))(request);
  }
  bool verified() { return isVerifiedAccount(*store, ann.account.uid, "ann@shop.ke"); }

  http::HttpRouter router;
  SignedIn ann;
  std::string token;
};

TEST_F(VerifyPageTest, RegistrationMailsALinkThatVerifiesOnlyWhenConfirmed) {
  ASSERT_EQ(mailsTo("ann@shop.ke", kVerifySubject), 1u);
  EXPECT_NE(mail.messages.back().text.find("https://pos.example.ke/auth/verify?token="), std::string::npos);
  EXPECT_FALSE(ann.account.emailVerified);
  EXPECT_FALSE(verified());

  // Opening the link, as a mail filter does, changes nothing.
  auto page = call("GET", token);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<form method=\"post\" action=\"/auth/verify\">"), std::string::npos);
  EXPECT_FALSE(verified());

  auto done = call("POST", "", "token=" + token);
  EXPECT_EQ(done.status, 200);
  EXPECT_NE(done.body.find("Your email address has been verified."), std::string::npos);
  EXPECT_TRUE(verified());
  EXPECT_TRUE(accounts.find(ann.account.uid)->emailVerified);
  EXPECT_FALSE(isVerifiedAccount(*store, ann.account.uid, "bob@shop.ke")) << "another address";
  EXPECT_FALSE(isVerifiedAccount(*store, "", "ann@shop.ke"));

  EXPECT_EQ(call("GET", token).status, 410);
  EXPECT_EQ(call("POST", "", "token=" + token).status, 410);
  EXPECT_EQ(call("POST", "", "token=made-up").status, 404);
}

TEST_F(VerifyPageTest, LinksLapseAndAResetVerifiesAsWell) {
  now += kEmailVerificationLifetimeMs;
  EXPECT_EQ(call("POST", "", "token=" + token).status, 410);
  EXPECT_FALSE(verified());

  sendReset("ann@shop.ke");
  EXPECT_EQ(reset(lastLinkToken(), "newsecret"), LinkTokenState::Valid);
  EXPECT_TRUE(verified()) << "the reset link reached the mailbox too";
}

}  // namespace
}  // namespace vendrika::cloud
