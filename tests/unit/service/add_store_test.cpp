/*
 * Checks that creating a store yields its stores, storesAdmins and storeHandles documents together
 * or not at all. Some tests post forms through the fixture and read the documents back; others
 * call addStore directly on a context of their own, so that they can swap the store underneath.
 * Interruption is tried in two ways: a wrapper makes one batch fail inside the process, and a
 * forked child is killed while it creates stores in a directory that the parent then reopens. In
 * the second case the parent must reap the child before it opens the directory. Both ways end by
 * creating a store again, which works only if no stray handle claim was left behind.
 */
#include "service/add_store.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <utility>

#include "tests/unit/service/service_fixture.h"

namespace vendrika::service::testing {
namespace {

using AddStoreTest = ServiceTest;

// terms is a Json value and not a bool, so that a test can also send a wrong type such as the text
// "true".
Json storeForm(const std::string& name, const std::string& handle, const Json& terms = true) {
  return Json{{"store", {{"storeName", name}, {"userName", handle}, {"termsAndConditions", terms}}}};
}

// The service's store, whose next batch fails in a last write of its own, as if the process
// died just before the batch committed.
class InterruptedStore final : public cloud::DocumentStore {
 public:
  // Keeps a reference without owning it, so the inner store must outlive this wrapper.
  explicit InterruptedStore(cloud::DocumentStore& inner) : inner_(inner) {}
  // Set by a test just before the call that should fail. commit() clears it, so one setting spoils
  // exactly one batch.
  bool interruptNextBatch = false;

  bool commit(const cloud::WriteBatch& batch) override {
    // exchange reads the flag and resets it in one step, before the batch is tried. The reset
    // therefore holds even when the commit below throws, and the next attempt goes through
    // normally.
    if (!std::exchange(interruptNextBatch, false)) return inner_.commit(batch);
    // The batch is const, so the failing write goes into a copy. It updates a document that does
    // not exist, which makes the inner store reject the batch after the genuine writes were queued
    // ahead of it. They must then all be dropped.
    cloud::WriteBatch interrupted = batch;
    interrupted.update("stores", "no-such-store", {cloud::FieldChange::set("name", "x")});
    return inner_.commit(interrupted);
  }
  // From here on calls pass straight through. If addStore wrote one of its documents outside the
  // batch, that write would reach the real store and be found by the emptiness checks.
  std::string add(const std::string& c, const Json& data) override { return inner_.add(c, data); }
  void set(const std::string& c, const std::string& id, const Json& data) override {
    inner_.set(c, id, data);
  }
  void update(const std::string& c, const std::string& id,
              const std::vector<cloud::FieldChange>& changes) override {
    inner_.update(c, id, changes);
  }
  void remove(const std::string& c, const std::string& id) override { inner_.remove(c, id); }
  bool create(const std::string& c, const std::string& id, const Json& data) override {
    return inner_.create(c, id, data);
  }
  bool updateIf(const std::string& c, const std::string& id, const std::string& path, const Json& expected,
                const std::vector<cloud::FieldChange>& changes) override {
    return inner_.updateIf(c, id, path, expected, changes);
  }
  bool modify(const std::string& c, const std::string& id, const cloud::DocumentEdit& edit) override {
    return inner_.modify(c, id, edit);
  }
  cloud::Document get(const std::string& c, const std::string& id) override { return inner_.get(c, id); }
  std::shared_ptr<cloud::DocumentReader> workerReader() override { return inner_.workerReader(); }
  std::vector<cloud::Document> query(const cloud::Query& query) override { return inner_.query(query); }
  cloud::Subscription listen(const cloud::Query& query, cloud::QueryCallback onNext,
                             cloud::ErrorCallback onError) override {
    return inner_.listen(query, std::move(onNext), std::move(onError));
  }
  cloud::Subscription listenChanges(const cloud::Query& query, cloud::QueryChangesCallback onNext,
                                    cloud::ErrorCallback onError) override {
    return inner_.listenChanges(query, std::move(onNext), std::move(onError));
  }
  cloud::Subscription listenDocument(const std::string& c, const std::string& id,
                                     cloud::DocumentCallback onNext, cloud::ErrorCallback onError) override {
    return inner_.listenDocument(c, id, std::move(onNext), std::move(onError));
  }

 private:
  cloud::DocumentStore& inner_;
};

// Handle and address are sent in mixed case and must be stored in lower case, since the lookups at
// the end use the lower-case forms.
TEST_F(AddStoreTest, MakesBothDocumentsWithTheCallerAsOwner) {
  const auto response = post("/v1/add-store", storeForm("Mama Njeri Shop", "Mama_Njeri"), "Njeri@Mail.CO.KE");
  ASSERT_EQ(response.status, 200) << response.body;
  const Json result = answer(response);
  const std::string storeId = result["storeID"];
  EXPECT_EQ(storeId.size(), 20u);
  EXPECT_EQ(result["userName"], "mama_njeri");

  // Compares the whole document, so an extra field in stores fails as well as a missing one.
  EXPECT_EQ(store->get("stores", storeId).data(), (Json{{"name", "Mama Njeri Shop"}, {"userName", "mama_njeri"}}));
  const Json admins = storeAdmins(storeId);
  EXPECT_EQ(admins["name"], "Mama Njeri Shop");
  EXPECT_EQ(admins["admins"], Json::array({"njeri@mail.co.ke"}));
  EXPECT_EQ(admins["allowCash"], true) << "a new shop takes cash";
  ASSERT_EQ(admins["adminsDetails"].size(), 1u);
  const Json& owner = admins["adminsDetails"][0];
  EXPECT_EQ(owner["id"], 0);
  EXPECT_EQ(owner["owner"], true);
  EXPECT_EQ(owner["details"]["email"], "njeri@mail.co.ke");
  for (const char* right : {"sale", "receivePayments", "addStock", "countStock", "manageItems", "manageUsers",
                            "supervisor", "readReports"})
    EXPECT_EQ(owner["roles"][right], true) << right;
  // With the eight rights checked above, this count rules out any further one.
  EXPECT_EQ(owner["roles"].size(), 8u);
  EXPECT_EQ(owner["creator"], (Json{{"email", "njeri@mail.co.ke"}, {"date", now}, {"activity", "addUser()"}}));

  // The account finds its new store the way the sign-in flow looks for stores.
  const auto found = store->query(cloud::Query("storesAdmins").where("admins", "array-contains", "njeri@mail.co.ke"));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id, storeId);
  // The document id is the handle itself, in lower case, which is what makes a second claim on the
  // same handle collide.
  EXPECT_EQ(store->get("storeHandles", "mama_njeri").data()["storeID"], storeId);
}

// "Kibanda" and "KIBANDA" both become the document id "kibanda", so the second claim fails with
// 409. The message repeats the handle as the caller typed it.
TEST_F(AddStoreTest, HandleIsUniqueWithoutRegardToCase) {
  createStore("first@duka.co.ke", "Kibanda");
  const auto response = post("/v1/add-store", storeForm("Another", "KIBANDA"), "second@duka.co.ke");
  EXPECT_EQ(response.status, 409);
  EXPECT_EQ(answer(response)["error"], "username KIBANDA already taken");
  EXPECT_EQ(store->query(cloud::Query("stores")).size(), 1u);
  // The refused caller must not be listed as a member anywhere, or signing in would find a store
  // that was never made.
  EXPECT_TRUE(store->query(cloud::Query("storesAdmins").where("admins", "array-contains", "second@duka.co.ke")).empty());
}

TEST_F(AddStoreTest, AnInterruptedCreationLeavesNothingAndTheSameRequestThenSucceeds) {
  InterruptedStore interrupted(*store);
  // Same parts as the fixture's context except for the store. The clock is shared too, so the time
  // written with the handle can be compared with now.
  StoreServiceContext service{interrupted,       idTokens,           mailer,
                              context.publicUrl, context.mpesaToken, context.retentionDays,
                              context.clock};
  // addStore is called directly, because requests made through the fixture would use its own store
  // and not the wrapper. The caller is given ready-made, without a token.
  const ServiceCall call{{"uid-njeri", "njeri@mail.co.ke"}, storeForm("Mama Njeri Shop", "Mama_Njeri")};

  interrupted.interruptNextBatch = true;
  // The failure comes out as an exception and not as a response with an error status.
  EXPECT_THROW(addStore(service, call), cloud::StoreError);
  for (const char* collection : {"stores", "storesAdmins", "storeHandles"})
    EXPECT_TRUE(store->query(cloud::Query(collection)).empty())
        << collection << ": nothing is left half made";

  // Identical to the failed call. A handle claim surviving from the first attempt would turn this
  // into a 409.
  const auto response = addStore(service, call);
  ASSERT_EQ(response.status, 200) << response.body;
  const std::string storeId = answer(response)["storeID"];
  EXPECT_EQ(store->get("storeHandles", "mama_njeri").data(),
            (Json{{"uid", "uid-njeri"}, {"time", now}, {"storeID", storeId}}));
  EXPECT_EQ(storeAdmins(storeId)["admins"], Json::array({"njeri@mail.co.ke"}));
}

TEST_F(AddStoreTest, RefusesInvalidFormsAndWritesNothing) {
  struct Case {
    Json body;
    const char* error;
  };
  // Agreement must be the JSON value true: false, the text "true" and a missing field are all
  // refused. A handle of 101 characters is simply invalid, while a store name of 101 characters
  // gets a message that states the limit.
  const Case cases[] = {
      {storeForm("Shop", "with space"), "Invalid User Name"},
      {storeForm("Shop", "hyphen-ated"), "Invalid User Name"},
      {storeForm("Shop", "name'; DROP"), "Invalid User Name"},
      {storeForm("Shop", std::string(101, 'a')), "Invalid User Name"},
      {storeForm("Shop", "ok_name", false), "You must agree to the terms and conditions"},
      {storeForm("Shop", "ok_name", "true"), "You must agree to the terms and conditions"},
      {storeForm("", "ok_name"), "Missing or invalid field: storeName"},
      {storeForm(std::string(101, 'S'), "ok_name"), "Field storeName is too long: at most 100 characters"},
      {Json{{"store", {{"storeName", "Shop"}, {"userName", "ok_name"}}}}, "You must agree to the terms and conditions"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.dump());
    const auto response = post("/v1/add-store", c.body, "owner@duka.co.ke");
    EXPECT_EQ(response.status, 400);
    EXPECT_EQ(answer(response)["error"], c.error);
  }
  EXPECT_TRUE(store->query(cloud::Query("stores")).empty());
  EXPECT_TRUE(store->query(cloud::Query("storeHandles")).empty());
  // The limit counts characters: a hundred of any alphabet make a name.
  std::string longest;
  // Adds one character that takes two bytes in UTF-8, so the name ends at 100 characters but 200
  // bytes. A limit counted in bytes would refuse it.
  for (int i = 0; i < 100; ++i) longest += "\xC3\xB1";
  // Reuses the handle from the refused forms, which is free only because none of them claimed it.
  EXPECT_EQ(post("/v1/add-store", storeForm(longest, "ok_name"), "owner@duka.co.ke").status, 200);
}

}  // namespace
}  // namespace vendrika::service::testing

namespace vendrika::service::testing {
namespace {

// Creates stores one after another in a child process and acknowledges each made one on `ack`
// as "handle storeID\n", until killed.
[[noreturn]] void createStoresUntilKilled(const std::filesystem::path& dir, int ack) {
  // The child opens its own store on the directory after the fork, so it shares no open database
  // with the parent.
  boost::asio::io_context io;
  auto store = cloud::openDocumentStore("", dir, io);
  cloud::IdTokens idTokens(dir / "id-token.secret");
  RecordingMailer mailer;
  StoreServiceContext service{*store, idTokens, mailer, "https://pos.example.co.ke/", "", 90};
  for (int i = 0;; ++i) {
    // Numbered from zero without gaps, so no creation collides with an earlier one. The parent
    // relies on this to work out the next free handle.
    const std::string handle = "duka_" + std::to_string(i);
    const auto response = addStore(service, ServiceCall{{"uid-" + handle, handle + "@mail.co.ke"},
                                                        storeForm("Duka " + std::to_string(i), handle)});
    // Written after addStore has returned, so a line in the pipe stands for a finished creation.
    // An acknowledgement sent any earlier would make the parent's checks meaningless.
    const std::string line = handle + " " + Json::parse(response.body)["storeID"].get<std::string>() + "\n";
    // _exit ends the child without running exit handlers or destructors copied from the parent,
    // which still needs the directory and reports the result.
    if (::write(ack, line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(2);
  }
}

TEST(AddStoreCrash, AServerKilledWhileCreatingStoresKeepsEveryAcknowledgedOneAndLeavesNoHalfMadeOne) {
  TempDir dir;
  // Each process closes the end it does not use. Once the parent has closed its write end, the
  // child holds the last one, so if the child dies read() returns 0 instead of waiting forever.
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeEnds[0]);
    // Does not return, so the child never reaches the parent's half of the test.
    createStoresUntilKilled(dir.path, pipeEnds[1]);
  }
  ::close(pipeEnds[1]);
  // Killed at a moment of its own choosing: after some acknowledgements, mid-way through more.
  std::map<std::string, std::string> acknowledged;
  // Holds the start of a line whose rest has not been read yet, since a read may end in the middle
  // of one.
  std::string pending;
  char buffer[4096];
  // Forty is a minimum: one read can bring several lines, and all the complete ones are taken.
  while (acknowledged.size() < 40) {
    const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
    ASSERT_GT(got, 0) << "the creating process stopped by itself";
    pending.append(buffer, static_cast<std::size_t>(got));
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      // Splits at the space: "duka_7 abc" gives the key "duka_7" and the value "abc". A handle
      // cannot contain a space, so the first one is the separator.
      acknowledged[line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
    }
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(pipeEnds[0]);

  // The child has been killed and reaped by now, so the parent opens the directory alone and sees
  // what a restarted server would find.
  boost::asio::io_context io;
  auto store = cloud::openDocumentStore("", dir.path, io);
  for (const auto& [handle, storeId] : acknowledged) {
    EXPECT_TRUE(store->get("stores", storeId).exists) << handle;
    EXPECT_EQ(store->get("storesAdmins", storeId).data()["admins"], Json::array({handle + "@mail.co.ke"})) << handle;
    EXPECT_EQ(store->get("storeHandles", handle).data()["storeID"], storeId) << handle;
  }
  // Every claimed handle has its store and members, acknowledged or not.
  for (const auto& claim : store->query(cloud::Query("storeHandles"))) {
    // There may be more claims than acknowledgements, as the child can commit a store whose line
    // was not read before the kill. Those must be whole too.
    const std::string storeId = claim.data()["storeID"];
    EXPECT_TRUE(store->get("stores", storeId).exists) << claim.id;
    EXPECT_TRUE(store->get("storesAdmins", storeId).exists) << claim.id;
  }
  // The creation under way when the process died can be asked again.
  const std::string next = "duka_" + std::to_string(store->query(cloud::Query("storeHandles")).size());
  cloud::IdTokens idTokens(dir.path / "id-token.secret");
  RecordingMailer mailer;
  StoreServiceContext service{*store, idTokens, mailer, "https://pos.example.co.ke/", "", 90};
  const auto again = addStore(service, ServiceCall{{"uid-" + next, next + "@mail.co.ke"}, storeForm("Duka", next)});
  EXPECT_EQ(again.status, 200) << again.body;
}

}  // namespace
}  // namespace vendrika::service::testing
