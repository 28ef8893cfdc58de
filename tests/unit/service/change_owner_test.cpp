/*
 * Follows a change of store owner from the request, through the mailed link, to the confirmation.
 * ask() posts the request as a signed-in caller, link() and token() read the latest captured mail,
 * and open() and confirm() use that token without signing in. Ownership must move only at
 * confirm(), so the tests compare the storesAdmins document before and after each stage. Expiry is
 * tested by moving the fixture's clock forward.
 */
#include "tests/unit/service/service_fixture.h"

namespace vendrika::service::testing {
namespace {

// Starts from a store with its owner as member 0, the cashier as 1 and the manager as 2. These ids
// equal the positions in adminsDetails, which ownerFlags() and the removal of a member by index
// depend on.
class ChangeOwnerTest : public ServiceTest {
 protected:
  ChangeOwnerTest() : storeId(createStore("owner@duka.co.ke")) {
    addMember(storeId, "cashier@duka.co.ke", 1);
    addMember(storeId, "manager@duka.co.ke", 2);
  }

  // The caller is identified by the token and not by the "email" in the body, which stays the
  // first owner's even when the cashier asks later as the new owner.
  http::HttpResponse ask(int id, const std::string& email, const std::string& caller = "owner@duka.co.ke") {
    return post("/v1/change_owner",
                Json{{"store", {{"id", storeId}, {"name", "Duka"}}},
                     {"device", {{"platform", "web"}}},
                     {"email", "owner@duka.co.ke"},
                     {"newAdmin", {{"id", id}, {"details", {{"email", email}}}}},
                     {"time", now}},
                caller);
  }

  // The link of the latest mail.
  std::string link() {
    // Needs at least one sent mail, because back() on an empty vector is undefined.
    const std::string& body = mailer.sent.back().text;
    const auto start = body.find("https://");
    // The link runs to the end of its line. If it is the last text without a newline, find gives
    // npos and substr takes the rest.
    return body.substr(start, body.find('\n', start) - start);
  }
  // "token=" has six characters, and the token is everything after it.
  std::string token() { return link().substr(link().find("token=") + 6); }

  http::HttpResponse open() { return request("GET", "/v1/change_owner/confirm?token=" + token(), ""); }
  http::HttpResponse confirm(const std::string& value) {
    return request("POST", "/v1/change_owner/confirm", "token=" + value);
  }

  std::vector<bool> ownerFlags() {
    std::vector<bool> flags;
    const Json admins = storeAdmins(storeId);
    // A member without an "owner" field counts as false, so the flags compare cleanly in either
    // case.
    for (const Json& admin : admins["adminsDetails"]) flags.push_back(admin.value("owner", false));
    return flags;
  }

  std::string storeId;
};

TEST_F(ChangeOwnerTest, MailsTheOwnerALinkThatMakesTheChosenMemberOwner) {
  const Json before = storeAdmins(storeId);
  const auto response = ask(2, "Manager@duka.co.ke");
  ASSERT_EQ(response.status, 200) << response.body;
  EXPECT_EQ(answer(response), (Json{{"sent", true}}));
  ASSERT_EQ(mailer.sent.size(), 1u);
  EXPECT_EQ(mailer.sent[0].to, "owner@duka.co.ke");
  // rfind with position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(link().rfind("https://pos.example.co.ke/v1/change_owner/confirm?token=", 0), 0u) << link();
  EXPECT_NE(mailer.sent[0].text.find("manager@duka.co.ke"), std::string::npos);
  EXPECT_EQ(storeAdmins(storeId), before) << "asking changes nothing";

  // Following the link only shows what will happen, so link scanners change nothing.
  const auto page = open();
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("manager@duka.co.ke"), std::string::npos);
  EXPECT_NE(page.body.find("<form method=\"post\""), std::string::npos);
  EXPECT_EQ(storeAdmins(storeId), before);

  const auto done = confirm(token());
  EXPECT_EQ(done.status, 200);
  EXPECT_NE(done.body.find("manager@duka.co.ke now owns"), std::string::npos);
  EXPECT_EQ(ownerFlags(), (std::vector<bool>{false, false, true}));
  // Everything else of the members stays as it was.
  Json after = storeAdmins(storeId);
  // The owner flags are the one expected difference. They are removed from both copies so that the
  // rest can be compared whole.
  for (Json& admin : after["adminsDetails"]) admin.erase("owner");
  Json expected = before;
  for (Json& admin : expected["adminsDetails"]) admin.erase("owner");
  EXPECT_EQ(after, expected);
}

TEST_F(ChangeOwnerTest, UsedExpiredAndUnknownLinksChangeNothing) {
  ask(1, "cashier@duka.co.ke");
  // Saved now, because token() reads the latest mail and the next ask() replaces it.
  const std::string first = token();
  ASSERT_EQ(confirm(first).status, 200);
  const Json afterFirst = storeAdmins(storeId);

  const auto reused = confirm(first);
  EXPECT_EQ(reused.status, 410);
  EXPECT_NE(reused.body.find("already been used"), std::string::npos);
  EXPECT_EQ(request("GET", "/v1/change_owner/confirm?token=" + first, "").status, 410);

  // The new owner asks in turn; the link works up to exactly 30 minutes.
  ask(2, "manager@duka.co.ke", "cashier@duka.co.ke");
  // Thirty minutes in milliseconds, 1,800,000, is still accepted, and one more millisecond is
  // refused. open() does not use up the link, so the 410 that follows is due to time alone.
  now += 30 * 60 * 1000;
  EXPECT_EQ(open().status, 200);
  now += 1;
  const auto expired = confirm(token());
  EXPECT_EQ(expired.status, 410);
  EXPECT_NE(expired.body.find("expired"), std::string::npos);
  EXPECT_EQ(storeAdmins(storeId), afterFirst);

  // Tokens that were never issued get 404, unlike used or expired ones, which get 410. The one
  // with markup also checks that the page does not repeat the token as it came.
  for (const std::string& bad : std::vector<std::string>{"", "AAAA", "x<script>", std::string(300, 'a')}) {
    SCOPED_TRACE(bad);
    const auto response = confirm(bad);
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.body.find("<script>"), std::string::npos);
  }
  EXPECT_EQ(request("GET", "/v1/change_owner/confirm", "").status, 404);
  EXPECT_EQ(storeAdmins(storeId), afterFirst);
}

TEST_F(ChangeOwnerTest, ALinkStopsWorkingWhenTheMembersChanged) {
  ask(2, "manager@duka.co.ke");
  // The chosen member leaves before the owner confirms.
  Json admins = storeAdmins(storeId);
  // The two lists run in parallel, so the manager is removed from position 2 of both.
  admins["adminsDetails"].erase(2);
  admins["admins"].erase(2);
  store->set("storesAdmins", storeId, admins);
  const auto response = confirm(token());
  // The link is fresh and unused, so the 409 shows that membership is checked again at
  // confirmation. The owner keeps the store, and it is never left without one.
  EXPECT_EQ(response.status, 409);
  EXPECT_EQ(storeAdmins(storeId), admins);
}

TEST_F(ChangeOwnerTest, RefusesAChoiceThatIsNoOtherMember) {
  struct Case {
    int id;
    const char* email;
    const char* error;
  };
  // Id and address must belong to the same member. In the second case both exist, but id 2 is the
  // manager and the cashier has id 1.
  const Case cases[] = {
      {9, "stranger@mail.com", "The chosen user is not a member of this store"},
      {2, "cashier@duka.co.ke", "The chosen user is not a member of this store"},
      {0, "owner@duka.co.ke", "The chosen user already owns this store"},
  };
  for (const Case& c : cases) {
    const auto response = ask(c.id, c.email);
    EXPECT_EQ(response.status, 400);
    EXPECT_EQ(answer(response)["error"], c.error);
  }
  EXPECT_TRUE(mailer.sent.empty());
  EXPECT_TRUE(store->query(cloud::Query("ownerChangeRequests")).empty());
}

TEST_F(ChangeOwnerTest, PagesEscapeStoreAndMemberTexts) {
  // Written straight into the document, so the markup reaches the page whatever the creation form
  // would accept.
  store->update("storesAdmins", storeId, {cloud::FieldChange::set("name", "<img src=x onerror=alert(1)>")});
  ask(1, "cashier@duka.co.ke");
  const auto page = open();
  EXPECT_EQ(page.body.find("<img src=x"), std::string::npos);
  EXPECT_NE(page.body.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
  bool strictPolicy = false;
  for (const auto& [name, value] : page.headers)
    strictPolicy |= name == "Content-Security-Policy" && value.find("default-src 'none'") != std::string::npos;
  EXPECT_TRUE(strictPolicy);
}

}  // namespace
}  // namespace vendrika::service::testing
