// Member changes are made from the store-admins document as stored now, by whoever may make them.
#include "ui/context/store_members.h"

#include "tests/unit/busy_store.h"
#include "ui/cloud/store_factory.h"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vendrika {
namespace {

// Every role except `manageUsers` comes from `defaultMemberRoles()`, so tests that revoke `sale`
// or grant `supervisor` rely on the defaults having the first on and the second off.
Json memberRecord(int id, const char* email, const char* name, bool owner, bool manageUsers) {
  Json roles = defaultMemberRoles();
  roles["manageUsers"] = manageUsers;
  return {{"id", id},
          {"owner", owner},
          {"details", {{"displayName", name}, {"email", email}, {"phone", "254700000000"}}},
          {"roles", roles}};
}

// A store with its owner (id 0), a manager with `manageUsers` (id 1) and a waiter (id 2).
class StoreMembersTest : public ::testing::Test {
 protected:
  boost::asio::io_context io;
  // Each test gets its own in-memory database, so nothing carries over between tests. The store is
  // declared after `io` and is therefore destroyed before it.
  std::unique_ptr<cloud::DocumentStore> store = cloud::openDocumentStore("sqlite::memory:", {}, io);
  // The clock stands still, which lets tests compare the creator's date and the log's time
  // exactly.
  std::int64_t now = 1700000000000;

  void SetUp() override {
    // The document has no `lastAdminId`, so each test starts with a store that has not yet counted
    // its ids. Emails are held twice, in `admins` and inside `adminsDetails`, and a change must
    // keep both in step.
    store->set(kStoresAdmins, "store-1",
               {{"name", "Duka"},
                {"admins", {"ali@duka.ke", "mary@duka.ke", "amina@duka.ke"}},
                {"adminsDetails",
                 {memberRecord(0, "ali@duka.ke", "Ali", true, true), memberRecord(1, "mary@duka.ke", "Mary", false, true),
                  memberRecord(2, "amina@duka.ke", "Amina", false, false)}}});
  }

  // The member is copied out of the store when this is called. A context kept in a variable
  // therefore goes stale once the store changes, which the race and rights tests use on purpose;
  // the clock is read at each call instead.
  ActingContext actingAs(int id, bool training = false) {
    return {"store-1", training, member(id), nullptr, [this] { return now; }};
  }
  Json admins() { return store->get(kStoresAdmins, "store-1").data(); }
  // Gives null for an id that is not stored, which is how tests check a removal.
  Json member(int id) {
    // The copy has a name because the loop walks a reference into it; looping directly over
    // `admins()["adminsDetails"]` would leave that reference pointing into a destroyed temporary.
    const Json stored = admins();
    for (const Json& m : stored["adminsDetails"])
      if (m["id"] == id) return m;
    return nullptr;
  }
  // Entries come back sorted by action text, not by time: "Changed member rights" comes before
  // "Removed member" whichever was written first.
  std::vector<Json> logs(const char* collection = "logs") {
    std::vector<Json> all;
    for (const auto& doc : store->query(cloud::Query(collection).order("theLog.action"))) all.push_back(doc.data());
    return all;
  }
  MemberAdded add(const ActingContext& context, const char* email, const char* phone = "0712345678") {
    return addMember(*store, context, {"Baraka", email, phone, Json::object()});
  }
};

// Ids 0 to 2 are taken, so the new one is 3. The name loses its outer blanks, the email its
// capitals, and the phone 0712 345 678 loses its blanks and has its leading 0 replaced by 254.
TEST_F(StoreMembersTest, NewMemberIsStoredWithNextIdLowerCaseEmailAndNormalisedPhone) {
  const MemberAdded added = addMember(*store, actingAs(0), {" Baraka ", "Baraka@Duka.KE", "0712 345 678", {{"supervisor", true}}});
  ASSERT_FALSE(added.refusal);
  const Json stored = member(3);
  EXPECT_EQ(stored, added.member);
  EXPECT_EQ(stored["owner"], false);
  EXPECT_EQ(stored["details"], Json({{"displayName", "Baraka"}, {"email", "baraka@duka.ke"}, {"phone", "254712345678"}}));
  // The form names only the right it grants; the others must be filled in from the defaults.
  Json roles = defaultMemberRoles();
  roles["supervisor"] = true;
  EXPECT_EQ(stored["roles"], roles);
  // The creator is the acting member, whose phone is kept under `phoneNumber` here but under
  // `phone` in the member's own details.
  EXPECT_EQ(stored["creator"], Json({{"displayName", "Ali"}, {"email", "ali@duka.ke"}, {"phoneNumber", "254700000000"},
                                     {"date", now}, {"activity", "addUser()"}}));
  EXPECT_EQ(admins()["admins"].back(), "baraka@duka.ke");
}

// After id 2 is removed the largest one left is 1, so counting from the remaining members would
// hand out 2 again. The removal itself has to leave a trace of the used id for the next addition
// to get 3.
TEST_F(StoreMembersTest, IdsAreNeverGivenTwiceAfterRemovals) {
  ASSERT_FALSE(removeMember(*store, actingAs(0), 2));
  EXPECT_EQ(add(actingAs(0), "a@duka.ke").member["id"], 3) << "removing the largest id of a store without the counter";
  ASSERT_FALSE(removeMember(*store, actingAs(0), 3));
  EXPECT_EQ(add(actingAs(1), "b@duka.ke").member["id"], 4) << "the removed member's id stays used";
  EXPECT_EQ(admins()["lastAdminId"], 4);
}

// Two changes to the same member meet: the owner revokes `sale` while the member edits their own
// profile. Writing back the whole record as first read would restore the right.
TEST_F(StoreMembersTest, ProfileEditRacingARightsRevokeKeepsBoth) {
  testing::BusyStore busy(*store);
  // The other device writes to the plain store, not through `busy`, so its own write is not
  // interrupted in turn.
  busy.otherDevice = [&] { ASSERT_FALSE(updateMember(*store, actingAs(0), 2, {.roles = Json{{"sale", false}}})); };
  busy.times = 1;
  const ActingContext amina = actingAs(2);  // holds `sale` as it was read before the revoke
  ASSERT_FALSE(updateMember(busy, amina, 2, {.displayName = "Amina W", .phone = "0798765432"}));
  const Json stored = member(2);
  EXPECT_EQ(stored["roles"]["sale"], false);
  EXPECT_EQ(stored["details"]["displayName"], "Amina W");
  EXPECT_EQ(stored["details"]["phone"], "254798765432");
}

TEST_F(StoreMembersTest, StoreWithoutTheCounterStartsPastItsLargestId) {
  EXPECT_EQ(add(actingAs(0), "a@duka.ke").member["id"], 3);
}

// A removal that wrote back the members list it first read would erase the member added in
// between. It must be worked out again from the list that holds id 3.
TEST_F(StoreMembersTest, RemovalRacingAnAdditionKeepsTheNewMember) {
  testing::BusyStore busy(*store);
  busy.otherDevice = [&] { ASSERT_FALSE(add(actingAs(0), "new@duka.ke").refusal); };
  busy.times = 1;
  ASSERT_FALSE(removeMember(busy, actingAs(1), 2));
  EXPECT_EQ(member(3)["details"]["email"], "new@duka.ke");
  EXPECT_EQ(member(2), nullptr);
  // The remaining emails keep their order, with the added one at the end.
  EXPECT_EQ(admins()["admins"], Json({"ali@duka.ke", "mary@duka.ke", "new@duka.ke"}));
}

// A change that keeps losing the race must give up with an exception. A refusal is a returned
// value and stands for a broken rule, not for a busy store.
TEST_F(StoreMembersTest, MembersListThatKeepsChangingFailsWithNothingWritten) {
  testing::BusyStore busy(*store);
  int renames = 0;
  busy.otherDevice = [&] {
    // The counter gives each rename a new name, so each one really alters the document.
    ASSERT_FALSE(updateMember(*store, actingAs(1), 1, {.displayName = "Mary " + std::to_string(++renames)}));
  };
  // Far more interruptions than the removal is expected to sit through, so it runs out of attempts
  // before the other device stops.
  busy.times = 100;
  EXPECT_THROW(removeMember(busy, actingAs(0), 2), cloud::StoreError);
  EXPECT_NE(member(2), nullptr);
  EXPECT_TRUE(logs().empty());
}

// A returned alert means the change was refused, an empty optional that it went through. The cases
// cover missing rights, the protected owner, changes to oneself, other people's profiles, and ids
// or people the store does not know.
TEST_F(StoreMembersTest, ChangesOutsideTheRulesAreRefusedWithNothingWritten) {
  struct Case {
    const char* what;
    std::function<std::optional<AlertText>()> change;
  };
  const Json revoke = {{"sale", false}};
  // The lambdas run one by one in the loop below, so each builds its acting context from the store
  // as it is then.
  const Case cases[] = {
      {"a waiter adds", [&] { return add(actingAs(2), "x@duka.ke").refusal; }},
      {"a waiter changes rights", [&] { return updateMember(*store, actingAs(2), 1, {.roles = revoke}); }},
      {"a waiter removes", [&] { return removeMember(*store, actingAs(2), 1); }},
      {"a manager removes the owner", [&] { return removeMember(*store, actingAs(1), 0); }},
      {"a manager changes the owner's rights", [&] { return updateMember(*store, actingAs(1), 0, {.roles = revoke}); }},
      {"the owner removes themself", [&] { return removeMember(*store, actingAs(0), 0); }},
      {"a manager changes their own rights", [&] { return updateMember(*store, actingAs(1), 1, {.roles = revoke}); }},
      {"the owner renames a member", [&] { return updateMember(*store, actingAs(0), 2, {.displayName = "X"}); }},
      {"a member changes another's photo", [&] { return updateMember(*store, actingAs(2), 1, {.photo = "p.jpg"}); }},
      {"an unknown member is changed", [&] { return updateMember(*store, actingAs(0), 9, {.roles = revoke}); }},
      {"an unknown member is removed", [&] { return removeMember(*store, actingAs(0), 9); }},
      {"a stranger acts", [&] {
         // The stranger carries Mary's id and her `manageUsers` right, and only the email differs.
         // Matching by id alone would let this removal through.
         ActingContext stranger = actingAs(1);
         stranger.admin["details"]["email"] = "eve@duka.ke";
         return removeMember(*store, stranger, 2);
       }},
  };
  // The whole document is compared after each case, so a stray write is reported under the case
  // that made it.
  const Json before = admins();
  for (const Case& c : cases) {
    EXPECT_TRUE(c.change()) << c.what;
    EXPECT_EQ(admins(), before) << c.what;
  }
  EXPECT_TRUE(logs().empty());
}

TEST_F(StoreMembersTest, RightsAreReadFromTheStoredMemberNotTheHeldCopy) {
  const ActingContext mary = actingAs(1);  // still holds `manageUsers`
  // The right is withdrawn after Mary's context was taken, so her held copy and the stored record
  // now disagree.
  ASSERT_FALSE(updateMember(*store, actingAs(0), 1, {.roles = Json{{"manageUsers", false}}}));
  EXPECT_EQ(removeMember(*store, mary, 2)->message, "You don't have permission to manage members");
  EXPECT_NE(member(2), nullptr);
}

// A name of blanks counts as empty, an email needs a dot in its domain and no blanks, and an email
// already in use is found whatever its capitals. The number 071234567 is one digit short.
TEST_F(StoreMembersTest, FormChecksRefuseWithTheirToasts) {
  struct Case {
    NewMember form;
    const char* toast;
  };
  const Case cases[] = {
      {{"  ", "x@duka.ke", "0712345678"}, "Enter user Name!"},
      {{"X", "x@duka", "0712345678"}, "Enter user Email Correctly!"},
      {{"X", "x y@duka.ke", "0712345678"}, "Enter user Email Correctly!"},
      {{"X", "Mary@Duka.ke", "0712345678"}, "Email already User!"},
      {{"X", "x@duka.ke", ""}, "Missing phone number!"},
      {{"X", "x@duka.ke", "071234567"}, "Kindly enter phone correctly!"},
  };
  const Json before = admins();
  for (const Case& c : cases) {
    const MemberAdded added = addMember(*store, actingAs(0), c.form);
    ASSERT_TRUE(added.refusal) << c.toast;
    EXPECT_EQ(added.refusal->message, c.toast);
    EXPECT_EQ(added.member, nullptr);
  }
  // An empty name is a value to check, unlike a field left unset, which a rights change passes
  // without this toast.
  EXPECT_EQ(updateMember(*store, actingAs(2), 2, {.displayName = ""})->message, "Enter user Name!");
  EXPECT_EQ(updateMember(*store, actingAs(2), 2, {.phone = "12345"})->message, "Kindly enter phone correctly!");
  EXPECT_EQ(admins(), before);
}

// Only the first and last of these four changes may leave a log entry.
TEST_F(StoreMembersTest, RightsChangesAndRemovalsAreLogged) {
  ASSERT_FALSE(updateMember(*store, actingAs(1), 2, {.roles = Json{{"sale", false}, {"supervisor", true}, {"readReports", true}}}));
  ASSERT_FALSE(updateMember(*store, actingAs(2), 2, {.displayName = "Amina W"}));
  ASSERT_FALSE(updateMember(*store, actingAs(1), 2, {.roles = Json{{"supervisor", true}}}));  // no change
  ASSERT_FALSE(removeMember(*store, actingAs(0), 2));
  const std::vector<Json> written = logs();
  ASSERT_EQ(written.size(), 2u) << "a name change or an unchanged right is not logged";
  // The details name granted rights before revoked ones, although `sale` came first in the change.
  EXPECT_EQ(written[0]["theLog"], Json({{"action", "Changed member rights"},
                                       {"details", "Rights of amina@duka.ke: granted supervisor, readReports; revoked sale"},
                                       {"time", now}, {"admin", "mary@duka.ke"}, {"logStatusCode", 5}}));
  // The entry carries the member as it is after the change.
  EXPECT_EQ(written[0]["data"]["roles"]["supervisor"], true);
  EXPECT_EQ(written[0]["storeID"], "store-1");
  EXPECT_EQ(written[1]["theLog"]["action"], "Removed member");
  EXPECT_EQ(written[1]["theLog"]["details"], "amina@duka.ke lost access to this store");
  // The record logged with a removal is the last stored one, including the new name that had no
  // log entry of its own.
  EXPECT_EQ(written[1]["data"]["details"]["displayName"], "Amina W");
  EXPECT_EQ(admins()["admins"], Json({"ali@duka.ke", "mary@duka.ke"}));
}

// Training redirects only the log entry; the removal itself is made in the real members document.
TEST_F(StoreMembersTest, TrainingModeLogsToTheTrainingLog) {
  ASSERT_FALSE(removeMember(*store, actingAs(0, true), 2));
  EXPECT_TRUE(logs().empty());
  EXPECT_EQ(logs("training-logs").size(), 1u);
  EXPECT_EQ(member(2), nullptr) << "members have no training twin";
}

}  // namespace
}  // namespace vendrika
