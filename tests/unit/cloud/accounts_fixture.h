#pragma once
// Accounts over an in-memory store, a mailer that keeps what it is given, a hand-moved clock and
// a real worker pool whose completions arrive on the test's event loop. Its calls start an
// operation and run the pool and the loop until it has answered.
#include "ui/cloud/accounts.h"
#include "ui/cloud/store_factory.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vendrika::cloud::testing {

// Keeps sent messages instead of sending them.
class SentMail : public Mailer {
 public:
  void send(const MailMessage& message) override { messages.push_back(message); }
  std::vector<MailMessage> messages;
};

inline const std::string kBadEmail = "The email address is badly formatted.";
inline const std::string kNoUser =
    "There is no user record corresponding to this identifier. The user may have been deleted.";
// An address without an account is told how to register it, not that a record is missing.
// A wrong password and an address without an account get one answer.
inline const std::string kWrongCredential =
    "Wrong email or password. No account for this email yet? Choose \"Register Email\", pick a password, then "
    "follow the link mailed to you.";
inline const std::string kTooMany = "Too many unsuccessful login attempts. Please try again later.";
inline const std::string kTooManyRequests = "Too many requests. Please try again later.";

class AccountsTest : public ::testing::Test {
 protected:
  AccountsTest()
      : store(openDocumentStore("sqlite::memory:", {}, io)),
        workers(2, [this](std::function<void()> fn) { boost::asio::post(io, std::move(fn)); }),
        accounts(*store, mail, workers, "https://pos.example.ke/", [this] { return now; }) {}

  // Runs the pool and the event loop until neither has anything left.
  void settle() {
    for (;;) {
      workers.waitIdle();
      io.restart();
      if (io.poll() == 0) return;
    }
  }

  // Starts an operation that answers through a completion, settles, and answers its value or
  // throws its failure.
  template <typename T>
  T await(const std::function<void(AuthDone<T>)>& start) {
    std::optional<runtime::WorkResult<T>> answer;
    start([&](runtime::WorkResult<T> result) { answer.emplace(std::move(result)); });
    EXPECT_FALSE(answer) << "answered within the call";
    settle();
    if (!answer) throw std::runtime_error("no answer");
    return std::move(answer->value());
  }
  SignedIn create(const std::string& email, const std::string& password, const std::string& address = "10.0.0.1") {
    return await<SignedIn>([&](AuthDone<SignedIn> done) { accounts.create(email, password, address, done); });
  }
  SignedIn signIn(const std::string& email, const std::string& password, const std::string& address = "10.0.0.1",
                  const std::string& device = "") {
    return await<SignedIn>([&](AuthDone<SignedIn> done) { accounts.signIn(email, password, address, device, done); });
  }
  // Asks for a reset mail and lets it go out (the account is looked up after the answer).
  void sendReset(const std::string& email, const std::string& address = "10.0.0.1") {
    accounts.sendPasswordReset(email, address);
    settle();
  }
  // The state resetPassword answers at once and, when Valid, the state its completion hears.
  LinkTokenState reset(const std::string& token, const std::string& password) {
    std::optional<LinkTokenState> finished;
    LinkTokenState state = accounts.resetPassword(
        token, password, [&](runtime::WorkResult<LinkTokenState> result) { finished = result.value(); });
    settle();
    if (state != LinkTokenState::Valid) return state;
    if (!finished) throw std::runtime_error("no answer");
    return *finished;
  }

  void expectAuthError(const std::function<void()>& action, const std::string& code, const std::string& message) {
    try {
      action();
      ADD_FAILURE() << "expected " << code;
    } catch (const AuthError& e) {
      EXPECT_EQ(e.code(), code);
      EXPECT_EQ(std::string(e.what()), message);
    }
  }

  // The token of the last link mailed.
  std::string lastLinkToken() {
    const std::string& body = mail.messages.back().text;
    auto start = body.find("?token=") + 7;
    return body.substr(start, body.find('\n', start) - start);
  }
  // The messages mailed to `address` with `subject`.
  std::size_t mailsTo(const std::string& address, const std::string& subject) {
    std::size_t n = 0;
    for (const auto& message : mail.messages) n += message.to == address && message.subject == subject;
    return n;
  }

  boost::asio::io_context io;
  std::unique_ptr<DocumentStore> store;
  SentMail mail;
  int64_t now = 1'700'000'000'000;
  runtime::WorkerPool workers;
  Accounts accounts;
};

inline const std::string kResetSubject = "Reset your password for Vendrika";
inline const std::string kVerifySubject = "Verify your email for Vendrika";

}  // namespace vendrika::cloud::testing
