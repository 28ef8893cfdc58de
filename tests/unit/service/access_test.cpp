// Every endpoint refuses callers it cannot trust and bodies it cannot read, and changes nothing.
#include "tests/unit/service/service_fixture.h"

namespace vendrika::service::testing {
namespace {

// The first test sends its six cases to each of these eight paths, 48 requests in all, so an
// endpoint left out of this list is not covered by it. /v1/change_owner/confirm is absent because
// it is called without a bearer token: the token in its link stands for the owner.
const char* const kEndpoints[] = {"/v1/add-store",      "/v1/change_owner",       "/v1/gen_store_qr_code",
                                  "/v1/set_payment_shortcode", "/v1/prove_payment_shortcode", "/v2/send_email",
                                  "/sms/add-user-to-device", "/v1/data_cleaning"};

// Adds a snapshot of the store to the shared fixture. The refusal tests take one snapshot before
// their requests and one after, and compare the two.
class AccessTest : public ServiceTest {
 protected:
  // Everything the store holds, to show a refused call wrote nothing.
  std::vector<std::string> storeContents() {
    // A write shows up here only if its collection is in the list below, so a new collection that
    // an endpoint writes to has to be added by hand. An entry joins collection, id and content, so
    // an added, removed or altered document makes the vectors differ. Comparing them relies on
    // unchanged documents coming back in the same order.
    std::vector<std::string> contents;
    for (const char* collection : {"stores", "storesAdmins", "storeHandles", "ownerChangeRequests", "paymentShortCodes",
                                   "items", "stkToolDirectPays"})
      for (const auto& document : store->query(cloud::Query(collection)))
        contents.push_back(std::string(collection) + "/" + document.id + document.data().dump());
    return contents;
  }
};

TEST_F(AccessTest, RefusesMissingForgedAndExpiredTokensAndUnreadableBodies) {
  // The store is real and the token below belongs to its owner, so a refusal can come only from
  // the fault that a case puts in.
  const std::string storeId = createStore("owner@duka.co.ke");
  const std::string valid = tokenFor("owner@duka.co.ke");
  std::string forged = valid;
  // Swapping the last character for 'A', or for 'B' when it already is 'A', guarantees that the
  // forged token differs from the valid one.
  forged.back() = forged.back() == 'A' ? 'B' : 'A';
  // Issued one lifetime and one millisecond before the fixture's clock, so the token is just past
  // its limit, while its signature is still a real one.
  const std::string expired = idTokens.issue("uid", "owner@duka.co.ke", now - cloud::kIdTokenLifetimeMs - 1);
  // This body lacks fields that several endpoints require, such as "store" for /v1/add-store.
  // Those endpoints must still answer 401 in the token cases, which shows that the token is
  // checked before the fields are read.
  const std::string body = Json{{"storeID", storeId}}.dump();

  struct Case {
    const char* name;
    std::string token;
    std::string body;
    int status;
    std::string error;
  };
  // A case has one fault: bad tokens travel with a readable body, and bad bodies with a valid
  // token. "[1, 2]" parses as JSON but is no object, so it gets an error of its own.
  const Case cases[] = {
      {"no token", "", body, 401, "Missing Authorization bearer token"},
      {"forged token", forged, body, 401, "Invalid or expired ID token"},
      {"expired token", expired, body, 401, "Invalid or expired ID token"},
      {"garbage token", "not.a.token", body, 401, "Invalid or expired ID token"},
      {"invalid JSON", valid, "{\"storeID\": ", 400, "The request body is not valid JSON"},
      {"array body", valid, "[1, 2]", 400, "The request body must be a JSON object"},
  };
  // Taken after createStore, so that the setup's own writes do not count as changes.
  const auto before = storeContents();
  for (const char* endpoint : kEndpoints) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(endpoint) + ": " + c.name);
      const auto response = request("POST", endpoint, c.body, c.token);
      EXPECT_EQ(response.status, c.status);
      EXPECT_EQ(response.contentType, "application/json");
      EXPECT_EQ(answer(response)["error"], c.error);
    }
  }
  // Compared once, after all the requests: a difference says that some request wrote, but not
  // which one.
  EXPECT_EQ(storeContents(), before);
  EXPECT_EQ(mailer.sent.size(), 0u);
}

TEST_F(AccessTest, RefusesCallersOutsideTheStore) {
  const std::string storeId = createStore("owner@duka.co.ke");
  // The second store gives the loop below a caller who is a genuine owner, but of another store.
  // The stranger belongs to no store at all, and both must get the same answer.
  createStore("other@shop.co.ke", "other_shop");
  // bodies[i] is sent to paths[i], so the two arrays must keep the same order and length. The loop
  // counts over paths, and a body too few would be read past the end. The store id sits under
  // "storeID", under "store" as plain text, or inside a "store" object, depending on the endpoint.
  const Json bodies[] = {
      Json{{"store", {{"id", storeId}}}, {"newAdmin", {{"id", 0}, {"details", {{"email", "owner@duka.co.ke"}}}}}},
      Json{{"storeID", storeId}, {"invoiceNo", "AB12"}, {"total", 100}},
      Json{{"storeID", storeId}, {"shortCode", "123456"}, {"kind", "till"}},
      Json{{"storeID", storeId}, {"transID", "SAB12CD34E"}},
      Json{{"phone", "254700000001"}, {"email", "owner@duka.co.ke"}, {"store", storeId}},
      Json{{"storeID", storeId}},
  };
  const char* const paths[] = {"/v1/change_owner", "/v1/gen_store_qr_code", "/v1/set_payment_shortcode",
                               "/v1/prove_payment_shortcode", "/sms/add-user-to-device", "/v1/data_cleaning"};
  const auto before = storeContents();
  for (std::size_t i = 0; i < std::size(paths); ++i) {
    SCOPED_TRACE(paths[i]);
    for (const char* caller : {"other@shop.co.ke", "stranger@mail.com"}) {
      const auto response = post(paths[i], bodies[i], caller);
      EXPECT_EQ(response.status, 403);
      EXPECT_EQ(answer(response)["error"], "You are not a member of this store");
    }
    // An id that names no store is refused the same way.
    Json unknown = bodies[i];
    // items() walks the top level only. It replaces "storeID" and the plain-text "store", but does
    // not reach the id nested in the change_owner body, which the line after the loop handles. The
    // is_object() test there keeps the plain-text "store" from being indexed like an object.
    for (auto& [key, value] : unknown.items())
      if (value == storeId) value = "NoSuchStore000000000";
    if (unknown.contains("store") && unknown["store"].is_object()) unknown["store"]["id"] = "NoSuchStore000000000";
    // The caller owns a real store, yet gets 403 and not 404, so the status does not reveal
    // whether an id exists.
    EXPECT_EQ(post(paths[i], unknown, "owner@duka.co.ke").status, 403);
  }
  EXPECT_EQ(storeContents(), before);
  EXPECT_TRUE(mailer.sent.empty());
}

// The callers here do belong to the store, so they pass the membership check and must be stopped
// by the ownership check, which has a different message. The chosen new owner is a real member
// with a matching id and address, which leaves the caller's role as the reason for refusal.
TEST_F(AccessTest, OwnerOnlyEndpointsRefuseMembers) {
  const std::string storeId = createStore("owner@duka.co.ke");
  addMember(storeId, "cashier@duka.co.ke", 1);
  addMember(storeId, "waiter@duka.co.ke", 2);
  const auto changeOwner = post(
      "/v1/change_owner",
      Json{{"store", {{"id", storeId}}}, {"newAdmin", {{"id", 2}, {"details", {{"email", "waiter@duka.co.ke"}}}}}},
      "cashier@duka.co.ke");
  EXPECT_EQ(changeOwner.status, 403);
  EXPECT_EQ(answer(changeOwner)["error"], "Only the store owner may do this");
  const auto shortCode = post("/v1/set_payment_shortcode",
                              Json{{"storeID", storeId}, {"shortCode", "123456"}, {"kind", "till"}}, "cashier@duka.co.ke");
  EXPECT_EQ(shortCode.status, 403);
  // The short code would be kept in the store's storesAdmins document, so its absence there shows
  // that the refused call did not save it.
  EXPECT_FALSE(storeAdmins(storeId).contains("mpesaShortCode"));
  const auto proof = post("/v1/prove_payment_shortcode", Json{{"storeID", storeId}, {"transID", "SAB12CD34E"}},
                          "cashier@duka.co.ke");
  EXPECT_EQ(proof.status, 403);
  EXPECT_EQ(answer(proof)["error"], "Only the store owner may do this");
  EXPECT_TRUE(mailer.sent.empty());
}

TEST_F(AccessTest, AnInvitedMemberActsOnlyWithAVerifiedAddress) {
  // Anyone may register an account under an address a store invited; only the one who can read
  // its mail may act for the store.
  const std::string storeId = createStore("owner@duka.co.ke");
  // The last argument leaves the address unverified. The cashier is listed as a member, so the 403
  // below comes from the verification rule and not from missing membership.
  addMember(storeId, "cashier@duka.co.ke", 1, "", false);
  const Json body{{"storeID", storeId}};
  const auto refused = post("/v1/data_cleaning", body, "cashier@duka.co.ke");
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(answer(refused)["error"], "Verify your email address to act for this store: follow the link mailed to you");
  // An account of another uid that claims the same address verified does not count.
  store->set("authAccounts", "someone-else", Json{{"email", "cashier@duka.co.ke"}, {"emailVerified", true}});
  // Still refused, because the account is looked up by the caller's uid and not by searching for a
  // verified address.
  EXPECT_EQ(post("/v1/data_cleaning", body, "cashier@duka.co.ke").status, 403);

  // Verifying the caller's own account is the one change between the refused request and the
  // accepted one.
  makeAccount("cashier@duka.co.ke", true);
  EXPECT_EQ(post("/v1/data_cleaning", body, "cashier@duka.co.ke").status, 200);
  // The store's creator acts from the start, verified or not.
  EXPECT_FALSE(store->get("authAccounts", "uid-owner@duka.co.ke").exists);
  EXPECT_EQ(post("/v1/data_cleaning", body, "owner@duka.co.ke").status, 200);
}

// The caller owns the store, so membership does not get in the way and the 400 comes from the
// field check.
TEST_F(AccessTest, MissingOrMistypedFieldsAreNamed) {
  const std::string storeId = createStore("owner@duka.co.ke");
  struct Case {
    const char* path;
    Json body;
    const char* field;
  };
  // The last column is the name the error must give. A wrong type counts like a missing field
  // (total as "100", storeID as 42), and so do a negative total, an empty storeID and an unknown
  // template. Fields inside "store" are reported by their bare name, but the member's id as
  // "newAdmin.id".
  const Case cases[] = {
      {"/v1/add-store", Json::object(), "store"},
      {"/v1/add-store", Json{{"store", {{"userName", "x"}, {"termsAndConditions", true}}}}, "storeName"},
      {"/v1/add-store", Json{{"store", {{"storeName", "X"}, {"userName", 5}, {"termsAndConditions", true}}}}, "userName"},
      {"/v1/gen_store_qr_code", Json{{"storeID", storeId}, {"invoiceNo", "A1"}, {"total", "100"}}, "total"},
      {"/v1/gen_store_qr_code", Json{{"storeID", storeId}, {"invoiceNo", "A1"}, {"total", -5}}, "total"},
      {"/v1/gen_store_qr_code", Json{{"storeID", storeId}, {"total", 5}}, "invoiceNo"},
      {"/v1/data_cleaning", Json{{"storeID", 42}}, "storeID"},
      {"/v1/data_cleaning", Json{{"storeID", ""}}, "storeID"},
      {"/v2/send_email", Json{{"storeID", storeId}, {"message", "<p>hi</p>"}}, "email"},
      {"/v2/send_email", Json{{"email", "owner@duka.co.ke"}, {"message", "hi"}}, "storeID"},
      {"/v2/send_email", Json{{"storeID", storeId}, {"email", "owner@duka.co.ke"}, {"message", "hi"}, {"subject", 3}},
       "subject"},
      {"/v2/send_email", Json{{"storeID", storeId}, {"email", "owner@duka.co.ke"}}, "message"},
      {"/v2/send_email", Json{{"storeID", storeId}, {"email", "owner@duka.co.ke"}, {"template", "phishing"}},
       "template"},
      {"/sms/add-user-to-device", Json{{"email", "owner@duka.co.ke"}, {"store", storeId}}, "phone"},
      {"/v1/change_owner", Json{{"store", {{"id", storeId}}}}, "newAdmin"},
      {"/v1/change_owner", Json{{"store", {{"id", storeId}}}, {"newAdmin", {{"details", {{"email", "a@b.co"}}}}}},
       "newAdmin.id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.dump());
    const auto response = post(c.path, c.body, "owner@duka.co.ke");
    EXPECT_EQ(response.status, 400);
    EXPECT_EQ(answer(response)["error"], std::string("Missing or invalid field: ") + c.field);
  }
  // Several send_email bodies above hold a usable recipient, so this also shows that the fields
  // are checked before mail goes out.
  EXPECT_TRUE(mailer.sent.empty());
}

}  // namespace
}  // namespace vendrika::service::testing
