/*
 * The fixture runs the whole store service inside the test process: requests go through the real
 * router, documents into an in-memory store, and mail into a list. Handlers may finish later
 * through the worker pool, whose callbacks are posted to the io_context, and request() runs that
 * context until the answer arrives. The helpers for stores, members and tokens build on request()
 * or write to the store directly, and share the "uid-" account ids.
 */
#include "tests/unit/service/service_fixture.h"

#include "ui/cloud/crypto.h"

#include <boost/asio/post.hpp>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

namespace vendrika::service::testing {

// An address with a line break throws before anything is recorded, so `sent` holds only messages
// that were accepted.
void RecordingMailer::send(const cloud::MailMessage& message) {
  if (message.to.find_first_of("\r\n") != std::string::npos) throw std::invalid_argument("bad address");
  sent.push_back(message);
}

// The random token keeps the folders of tests running at the same time apart.
TempDir::TempDir()
    : path(std::filesystem::temp_directory_path() / ("vendrika-service-test-" + cloud::randomToken(9))) {
  std::filesystem::create_directories(path);
}

TempDir::~TempDir() {
  // The overload with an error code reports failure without throwing, as an exception leaving a
  // destructor would end the test program.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

// Members are built in the order the header declares them: the folder and io_context come before
// the store that needs them, and the context comes after the objects it is given. The clock lambda
// reads `now` at each call, so a test moves time by changing that field.
ServiceTest::ServiceTest()
    : workers(2, [this](std::function<void()> fn) { boost::asio::post(io, std::move(fn)); }),
      store(cloud::openDocumentStore("sqlite::memory:", dir.path, io)),
      idTokens(dir.path / "id-token.secret"),
      context{*store, idTokens, mailer, "https://pos.example.co.ke/", "mpesa-path-secret", 90, [this] { return now; }} {
  context.workers = &workers;
  mountStoreService(router, context);
}

http::HttpResponse ServiceTest::request(const std::string& method, const std::string& path, const std::string& body,
                                          const std::string& token) {
  http::HttpRequest request;
  request.method = method;
  // The query is split at its first equals sign into a single name and value, without
  // percent-decoding; a path for this helper should carry no more than one parameter.
  const auto question = path.find('?');
  request.path = path.substr(0, question);
  if (question != std::string::npos) {
    const std::string query = path.substr(question + 1);
    const auto equals = query.find('=');
    request.query[query.substr(0, equals)] = query.substr(equals + 1);
  }
  if (!token.empty()) request.headers["authorization"] = "Bearer " + token;
  request.body = body;
  // The handler shares ownership of this slot, so an answer that comes after the deadline does not
  // write to a dead local.
  auto answer = std::make_shared<std::optional<http::HttpResponse>>();
  if (!router.dispatch(request, [answer](http::HttpResponse response) { *answer = std::move(response); }))
    return http::HttpResponse::error(404, "no route");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!*answer && std::chrono::steady_clock::now() < deadline) {
    // An io_context that ran out of work stays stopped until restarted, and run_one_for would then
    // return at once. The short sleep keeps the loop from spinning while a worker is still busy.
    io.restart();
    if (io.run_one_for(std::chrono::milliseconds(50)) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!*answer) throw std::runtime_error("no answer from " + path);
  return std::move(**answer);
}

http::HttpResponse ServiceTest::post(const std::string& path, const Json& body, const std::string& email) {
  return request("POST", path, body.dump(), tokenFor(email));
}

// The account id must match the key makeAccount writes, "uid-" plus the address, for the token to
// lead to that account.
std::string ServiceTest::tokenFor(const std::string& email) { return idTokens.issue("uid-" + email, email, now); }

std::string ServiceTest::createStore(const std::string& ownerEmail, const std::string& handle) {
  const auto response = post(
      "/v1/add-store", Json{{"store", {{"storeName", "Duka " + handle}, {"userName", handle}, {"termsAndConditions", true}}}},
      ownerEmail);
  // Throwing rather than using a test assertion also stops a derived fixture's constructor, where
  // a store id is needed at once.
  if (response.status != 200) throw std::runtime_error("add-store failed: " + response.body);
  return answer(response)["storeID"].get<std::string>();
}

void ServiceTest::makeAccount(const std::string& email, bool verified) {
  store->set("authAccounts", "uid-" + email, Json{{"email", email}, {"emailVerified", verified}});
}

void ServiceTest::addMember(const std::string& storeId, const std::string& email, int id, const std::string& phone,
                            bool verified) {
  makeAccount(email, verified);
  Json member{{"id", id},
              {"owner", false},
              {"details", {{"displayName", email}, {"email", email}}},
              {"roles", {{"sale", true}, {"manageUsers", false}}}};
  if (!phone.empty()) member["details"]["phone"] = phone;
  // One update adds the member to both lists, the details and the plain addresses, so they do not
  // drift apart.
  store->update("storesAdmins", storeId,
                {cloud::FieldChange::arrayUnion("adminsDetails", Json::array({member})),
                 cloud::FieldChange::arrayUnion("admins", Json::array({email}))});
}

Json ServiceTest::storeAdmins(const std::string& storeId) { return store->get("storesAdmins", storeId).data(); }

void ServiceTest::remount() {
  // The new router starts without the routes of the earlier mount.
  router = http::HttpRouter();
  mountStoreService(router, context);
}

Json ServiceTest::answer(const http::HttpResponse& response) { return Json::parse(response.body); }

}  // namespace vendrika::service::testing
