#pragma once
// A page-test fixture: an in-memory cloud, a store-service client, and a test session whose
// root the test chooses (more sessions on the same server when a test needs them). settle()
// waits for the worker pool, then runs the cloud's deliveries (the io_context) and every
// session's clock until nothing is left.
#include "ui/cloud/cloud.h"
#include "ui/cloud/store_service_client.h"
#include "ui/context/app_services.h"
#include "ui/runtime/test_session.h"

#include <boost/asio/io_context.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vendrika::testing {

class AppFixture {
 public:
  // `serviceUrl`: base address of a store service (empty: none reachable).
  explicit AppFixture(std::string serviceUrl = "http://127.0.0.1:9")
      : dir_(makeDir()),
        cloud_(cloud::openCloud(cloudOptions(dir_), io)),
        client_(io, std::move(serviceUrl)),
        services{*cloud_, client_, io, AppConfig{}} {}
  ~AppFixture() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Runs slow work, posted cloud deliveries and session work until all are idle.
  void settle() {
    for (int round = 0; round < 100; ++round) {
      cloud_->workers->waitIdle();
      io.restart();
      std::size_t ran = io.poll();
      session.settle();
      cloud_->workers->waitIdle();  // work the session's timers started
      for (auto& other : others_) other->settle();
      io.restart();
      if (ran == 0 && io.poll() == 0) return;
    }
  }
  void advance(std::int64_t ms) {
    settle();
    session.advance(ms);
    settle();
  }

  // An account registered as a person registers and then verified through the mailed link,
  // for tests that start with one; throws what the registration was refused with.
  cloud::SignedIn createAccount(const std::string& email, const std::string& password) {
    cloud::SignedIn signedIn = createUnverifiedAccount(email, password);
    store().update("authAccounts", signedIn.account.uid, {cloud::FieldChange::set("emailVerified", true)});
    signedIn.account.emailVerified = true;
    return signedIn;
  }
  // The same before the link is followed.
  cloud::SignedIn createUnverifiedAccount(const std::string& email, const std::string& password) {
    // Each its own address: seeding many accounts is no registration flood.
    return answer([&](auto done) { cloud_->accounts->create(email, password, "seed " + email, done); });
  }
  // A fresh sign-in of the account (one more device's session); throws what it was refused with.
  cloud::SignedIn signIn(const std::string& email, const std::string& password) {
    return answer([&](auto done) { cloud_->accounts->signIn(email, password, "seed " + email, "", done); });
  }

  // Another page session on this server, on the device `deviceId`; settle() runs it too.
  runtime::TestSession& openSession(const std::string& deviceId = "test-device") {
    others_.push_back(std::make_unique<runtime::TestSession>(runtime::ClientInfo{deviceId, "127.0.0.1", "test"}));
    return *others_.back();
  }
  // Closes the sessions opened by openSession, newest first, as their pages go away.
  void closeSessions() {
    while (!others_.empty()) others_.pop_back();
  }

  cloud::DocumentStore& store() { return *cloud_->store; }
  cloud::Cloud& cloud() { return *cloud_; }
  // The data folder: the outbox of the mail sent lies under it.
  const std::filesystem::path& dataDir() const { return dir_; }

  boost::asio::io_context io;

 private:
  // Runs an account operation to its answer.
  template <typename Start>
  cloud::SignedIn answer(Start start) {
    std::optional<runtime::WorkResult<cloud::SignedIn>> result;
    start([&](runtime::WorkResult<cloud::SignedIn> r) { result.emplace(std::move(r)); });
    settle();
    return std::move(result->value());
  }

  static cloud::CloudOptions cloudOptions(const std::filesystem::path& dir) {
    cloud::CloudOptions options;
    options.dataDir = dir;
    options.databaseUrl = "sqlite::memory:";
    options.publicUrl = "http://127.0.0.1:9";
    return options;
  }
  static std::filesystem::path makeDir() {
    auto dir = std::filesystem::temp_directory_path() /
               ("vendrika-ui-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::create_directories(dir);
    return dir;
  }
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::filesystem::path dir_;
  std::unique_ptr<cloud::Cloud> cloud_;
  cloud::StoreServiceClient client_;

 public:
  AppServices services;
  runtime::TestSession session;

 private:
  std::vector<std::unique_ptr<runtime::TestSession>> others_;
};

}  // namespace vendrika::testing
