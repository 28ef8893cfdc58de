#include "service/add_store.h"

#include <utility>

#include "tests/unit/service/service_fixture.h"

namespace vendrika::service::testing {
namespace {

using AddStoreTest = ServiceTest;

Json storeForm(const std::string& name, const std::string& handle, const Json& terms = true) {
  return Json{{"store", {{"storeName", name}, {"userName", handle}, {"termsAndConditions", terms}}}};
}

// The service's store, whose next batch fails in a last write of its own, as if the process
// died just before the batch committed.
class InterruptedStore final : public cloud::DocumentStore {
 public:
  explicit InterruptedStore(cloud::DocumentStore& inner) : inner_(inner) {}
  bool interruptNextBatch = false;

  bool commit(const cloud::WriteBatch& batch) override {
    if (!std::exchange(interruptNextBatch, false)) return inner_.commit(batch);
    cloud::WriteBatch interrupted = batch;
    interrupted.update("stores", "no-such-store", {cloud::FieldChange::set("name", "x")});
    return inner_.commit(interrupted);
  }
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
  std::vector<cloud::Document> query(const cloud::Query& query) override { return inner_.query(query); }
  cloud::Subscription listen(const cloud::Query& query, cloud::QueryCallback onNext,
                             cloud::ErrorCallback onError) override {
    return inner_.listen(query, std::move(onNext), std::move(onError));
  }
  cloud::Subscription listenDocument(const std::string& c, const std::string& id,
                                     cloud::DocumentCallback onNext, cloud::ErrorCallback onError) override {
    return inner_.listenDocument(c, id, std::move(onNext), std::move(onError));
  }

 private:
  cloud::DocumentStore& inner_;
};

TEST_F(AddStoreTest, MakesBothDocumentsWithTheCallerAsOwner) {
  const auto response = post("/v1/add-store", storeForm("Mama Njeri Shop", "Mama_Njeri"), "Njeri@Mail.CO.KE");
  ASSERT_EQ(response.status, 200) << response.body;
  const Json result = answer(response);
  const std::string storeId = result["storeID"];
  EXPECT_EQ(storeId.size(), 20u);
  EXPECT_EQ(result["userName"], "mama_njeri");

  EXPECT_EQ(store->get("stores", storeId).data(), (Json{{"name", "Mama Njeri Shop"}, {"userName", "mama_njeri"}}));
  const Json admins = storeAdmins(storeId);
  EXPECT_EQ(admins["name"], "Mama Njeri Shop");
  EXPECT_EQ(admins["admins"], Json::array({"njeri@mail.co.ke"}));
  ASSERT_EQ(admins["adminsDetails"].size(), 1u);
  const Json& owner = admins["adminsDetails"][0];
  EXPECT_EQ(owner["id"], 0);
  EXPECT_EQ(owner["owner"], true);
  EXPECT_EQ(owner["details"]["email"], "njeri@mail.co.ke");
  for (const char* right : {"sale", "receivePayments", "addStock", "countStock", "manageItems", "manageUsers",
                            "supervisor", "readReports"})
    EXPECT_EQ(owner["roles"][right], true) << right;
  EXPECT_EQ(owner["roles"].size(), 8u);
  EXPECT_EQ(owner["creator"], (Json{{"email", "njeri@mail.co.ke"}, {"date", now}, {"activity", "addUser()"}}));

  // The account finds its new store the way the sign-in flow looks for stores.
  const auto found = store->query(cloud::Query("storesAdmins").where("admins", "array-contains", "njeri@mail.co.ke"));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id, storeId);
  EXPECT_EQ(store->get("storeHandles", "mama_njeri").data()["storeID"], storeId);
}

TEST_F(AddStoreTest, HandleIsUniqueWithoutRegardToCase) {
  createStore("first@duka.co.ke", "Kibanda");
  const auto response = post("/v1/add-store", storeForm("Another", "KIBANDA"), "second@duka.co.ke");
  EXPECT_EQ(response.status, 409);
  EXPECT_EQ(answer(response)["error"], "username KIBANDA already taken");
  EXPECT_EQ(store->query(cloud::Query("stores")).size(), 1u);
  EXPECT_TRUE(store->query(cloud::Query("storesAdmins").where("admins", "array-contains", "second@duka.co.ke")).empty());
}

TEST_F(AddStoreTest, AnInterruptedCreationLeavesNothingAndTheSameRequestThenSucceeds) {
  InterruptedStore interrupted(*store);
  StoreServiceContext service{interrupted,       idTokens,           mailer,
                              context.publicUrl, context.mpesaToken, context.retentionDays,
                              context.clock};
  const ServiceCall call{{"uid-njeri", "njeri@mail.co.ke"}, storeForm("Mama Njeri Shop", "Mama_Njeri")};

  interrupted.interruptNextBatch = true;
  EXPECT_THROW(addStore(service, call), cloud::StoreError);
  for (const char* collection : {"stores", "storesAdmins", "storeHandles"})
    EXPECT_TRUE(store->query(cloud::Query(collection)).empty())
        << collection << ": nothing is left half made";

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
  const Case cases[] = {
      {storeForm("Shop", "with space"), "Invalid User Name"},
      {storeForm("Shop", "hyphen-ated"), "Invalid User Name"},
      {storeForm("Shop", "name'; DROP"), "Invalid User Name"},
      {storeForm("Shop", std::string(101, 'a')), "Invalid User Name"},
      {storeForm("Shop", "ok_name", false), "You must agree to the terms and conditions"},
      {storeForm("Shop", "ok_name", "true"), "You must agree to the terms and conditions"},
      {storeForm("", "ok_name"), "Missing or invalid field: storeName"},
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
}

}  // namespace
}  // namespace vendrika::service::testing
