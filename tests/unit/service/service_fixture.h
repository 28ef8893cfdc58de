#pragma once
// A store service over an in-memory SQLite store, a recording mailer and a hand-moved clock,
// reached through its router as the server reaches it.
#include "service/store_service.h"
#include "src/http/http_types.h"
#include "ui/cloud/store_factory.h"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vendrika::service::testing {

class RecordingMailer : public cloud::Mailer {
 public:
  void send(const cloud::MailMessage& message) override;
  std::vector<cloud::MailMessage> sent;
};

// A fresh folder under the system's temporary directory, removed with the object.
struct TempDir {
  TempDir();
  ~TempDir();
  std::filesystem::path path;
};

class ServiceTest : public ::testing::Test {
 protected:
  ServiceTest();

  // A request as the router receives it; `token` empty sends no Authorization header. A route
  // that answers later is waited for while the event loop runs.
  http::HttpResponse request(const std::string& method, const std::string& path, const std::string& body,
                               const std::string& token = "");
  // POST of a JSON body signed in as `email`.
  http::HttpResponse post(const std::string& path, const Json& body, const std::string& email);
  std::string tokenFor(const std::string& email);

  // A store made through /v1/add-store with `ownerEmail` as its owner; answers its id.
  std::string createStore(const std::string& ownerEmail, const std::string& handle = "duka_one");
  // Adds a plain member the way the participants page does; unless `verified` is false, the
  // member's account (the one tokenFor signs in) has verified its address.
  void addMember(const std::string& storeId, const std::string& email, int id, const std::string& phone = "",
                 bool verified = true);
  // The account tokenFor(email) signs in, with its address verified or not.
  void makeAccount(const std::string& email, bool verified);
  Json storeAdmins(const std::string& storeId);

  static Json answer(const http::HttpResponse& response);
  // Mounts the service again, for a context changed after the fixture mounted it.
  void remount();

  TempDir dir;
  boost::asio::io_context io;
  runtime::WorkerPool workers;
  std::unique_ptr<cloud::DocumentStore> store;
  cloud::IdTokens idTokens;
  RecordingMailer mailer;
  int64_t now = 1'750'000'000'000;
  StoreServiceContext context;
  http::HttpRouter router;
};

}  // namespace vendrika::service::testing
