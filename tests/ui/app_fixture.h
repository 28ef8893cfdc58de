#pragma once
// A page-test fixture: an in-memory cloud, a store-service client, and a test session whose
// root the test chooses. settle() waits for the worker pool, then runs both the cloud's
// deliveries (the io_context) and the session's clock, until nothing is left.
#include "ui/cloud/cloud.h"
#include "ui/cloud/store_service_client.h"
#include "ui/context/app_services.h"
#include "ui/runtime/test_session.h"

#include <boost/asio/io_context.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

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
      io.restart();
      if (ran == 0 && io.poll() == 0) return;
    }
  }
  void advance(std::int64_t ms) {
    settle();
    session.advance(ms);
    settle();
  }

  // An account registered as a person registers, for tests that start with one; throws what
  // the registration was refused with.
  cloud::SignedIn createAccount(const std::string& email, const std::string& password) {
    std::optional<runtime::WorkResult<cloud::SignedIn>> answer;
    // Each its own address: seeding many accounts is no registration flood.
    cloud_->accounts->create(email, password, "seed " + email,
                             [&](runtime::WorkResult<cloud::SignedIn> result) { answer.emplace(std::move(result)); });
    settle();
    return std::move(answer->value());
  }

  cloud::DocumentStore& store() { return *cloud_->store; }
  cloud::Cloud& cloud() { return *cloud_; }

  boost::asio::io_context io;

 private:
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
};

}  // namespace vendrika::testing
