// One conformance suite for every document store backend: SQLite always, PostgreSQL when
// VENDRIKA_TEST_PG_URL names a database (./test.sh starts a throwaway one).
#include "ui/cloud/postgres_connection.h"
#include "ui/cloud/store_factory.h"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <latch>
#include <random>
#include <set>
#include <thread>

namespace vendrika::cloud {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Joins two random draws as decimal digits. The result holds nothing but digits, so it fits in a
// directory name, in a PostgreSQL application name and in a collection name, where a space, dot or
// slash is refused.
std::string randomSuffix() {
  std::random_device device;
  return std::to_string(device()) + std::to_string(device());
}

// Keeps the order of the documents, so comparing its result with an expected list checks the order
// as well as the membership.
std::vector<std::string> idsOf(const std::vector<Document>& documents) {
  std::vector<std::string> ids;
  for (const auto& document : documents) ids.push_back(document.id);
  return ids;
}

// Runs the event loop until `done` holds or the time is up.
template <class Done>
bool pumpUntil(boost::asio::io_context& io, Done done, std::chrono::milliseconds limit = 5s) {
  // The condition is tested before the clock and before any handler runs. If `done` already holds,
  // the call returns true with posted work still pending, and time running out gives false rather
  // than an exception. The steady clock keeps a change of the system time from stretching or
  // cutting the wait.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // An io_context that ran out of work counts as stopped, and run_for would then return at once
    // without running handlers posted later. Restarting it on each turn lets the same context be
    // pumped again and again.
    io.restart();
    // run_for returns the number of handlers it ran. With no work at all it returns 0 immediately,
    // so the short sleep keeps the loop from spinning while a change is still on its way from
    // elsewhere.
    if (io.run_for(5ms) == 0) std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The condition never holds, so this pumps for the whole time given and the false result is
// dropped. Tests use it to show that nothing more arrives, which makes the time given the real
// cost of each such check.
void pumpFor(boost::asio::io_context& io, std::chrono::milliseconds time) {
  pumpUntil(
      io, [] { return false; }, time);
}

// Every snapshot a query listener delivered, and every error.
struct QueryLog {
  // One entry for each delivery, in order of arrival, so the size counts deliveries and an
  // unexpected extra one shows up as a wrong size.
  std::vector<std::vector<Document>> snapshots;
  std::vector<std::string> errors;

  // The callback holds a pointer to this log, so the log must neither move nor end while a
  // subscription can still deliver. The tests declare the log before the subscription, which is
  // therefore destroyed first.
  QueryCallback onNext() {
    return [this](const std::vector<Document>& documents) { snapshots.push_back(documents); };
  }
  ErrorCallback onError() {
    return [this](const std::string& message) { errors.push_back(message); };
  }
  // An empty list means either that nothing was delivered yet or that the last snapshot was empty.
  // Where the difference matters, check the size of `snapshots` too.
  std::vector<std::string> lastIds() const {
    return snapshots.empty() ? std::vector<std::string>{} : idsOf(snapshots.back());
  }
};

// Every delivery of a listener of changes: the documents named, as "+id" (added), "~id"
// (modified) or "-id" (removed), sorted, and the complete result.
struct ChangeLog {
  // The three vectors grow together, one entry for each delivery, so the same index in each of
  // them speaks of the same delivery.
  std::vector<std::vector<std::string>> changes;
  std::vector<std::vector<std::string>> results;
  // Keeps the changes in the order the store gave them, unlike the sorted names. Reading
  // `raw.back()[0]` names a certain document only when the delivery held a single change.
  std::vector<std::vector<DocumentChange>> raw;

  QueryChangesCallback onNext() {
    return [this](const QuerySnapshot& snapshot) {
      std::vector<std::string> named;
      for (const auto& change : snapshot.changes) {
        const char* mark = change.kind == DocumentChange::Kind::Added      ? "+"
                           : change.kind == DocumentChange::Kind::Modified ? "~"
                                                                           : "-";
        named.push_back(mark + change.document.id);
      }
      // Sorting makes the expected lists independent of the order in which the store names its
      // changes. In ASCII "+" comes before "-" and "-" before "~", so additions stand first, then
      // removals, then modifications, as in {"+s10", "-s4"} and {"-c", "~d"}.
      std::sort(named.begin(), named.end());
      changes.push_back(named);
      results.push_back(idsOf(snapshot.documents));
      raw.push_back(snapshot.changes);
    };
  }
};

// The parameter is the name of a backend, and SetUp turns it into the URL of a store. GoogleTest
// builds a new fixture for each test, so each gets its own event loop, directory and suffix.
// Callbacks run on the test's own thread, and only while it pumps `io`.
class DocumentStoreTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vendrika-store-" + randomSuffix());
    fs::create_directories(dir_);
    if (GetParam() == "postgresql") {
      const char* url = std::getenv("VENDRIKA_TEST_PG_URL");
      // Skipping returns from SetUp before the store is opened, so `store` stays null. The test
      // body is then not run, but TearDown is, and it copes: resetting a null pointer does nothing
      // and the directory already exists.
      if (!url || !*url) GTEST_SKIP() << "VENDRIKA_TEST_PG_URL is not set";
      url_ = url;
    } else if (GetParam() == "memory") {
      url_ = "sqlite::memory:";
    } else {
      // The database file lies inside the test's own directory, so removing that directory in
      // TearDown also removes the database.
      url_ = "sqlite:" + (dir_ / "store.db").string();
    }
    store = openDocumentStore(url_, dir_, io);
  }

  void TearDown() override {
    // The store is closed before its directory goes, so no database file is still open when it is
    // deleted.
    store.reset();
    fs::remove_all(dir_);
  }

  bool isPostgres() const { return GetParam() == "postgresql"; }

  // Opens the same URL again. For a file or PostgreSQL this reaches the same documents, while a
  // second in-memory store would start empty, as EachMemoryDatabaseIsApart shows.
  std::unique_ptr<DocumentStore> openAnother() { return openDocumentStore(url_, dir_, io); }

  // Collections of their own, so that tests sharing one PostgreSQL database never meet.
  std::string collection(const std::string& name) const { return name + "_" + suffix_; }

  // This member hides the free function of the same name, hence the qualified call inside. It
  // pumps the fixture's own loop with the default limit of five seconds.
  template <class Done>
  bool pumpUntil(Done done) {
    return vendrika::cloud::pumpUntil(io, done);
  }

  boost::asio::io_context io;  // outlives the stores
  std::unique_ptr<DocumentStore> store;
  fs::path dir_;
  std::string url_;
  // Set once when the fixture is built, so `collection("items")` gives one and the same name
  // throughout a test and another name in the next test.
  std::string suffix_ = randomSuffix();
};

TEST_P(DocumentStoreTest, AddSetGetUpdateAndRemove) {
  const auto items = collection("items");
  // "zeta" stands before "alpha" and "b" before "a", so a store that sorted its keys would give
  // back a different text. The test compares dump() output for this reason, because there the
  // order of the fields counts.
  const Json soda = {{"name", "Soda"}, {"price", 50}, {"zeta", true}, {"alpha", {{"b", 1}, {"a", 2}}}};
  const std::string id = store->add(items, soda);
  EXPECT_EQ(id.size(), 20u);
  // The cast is needed because isalnum is undefined for a negative char, which a plain char can be
  // for bytes above 127.
  EXPECT_TRUE(
      std::all_of(id.begin(), id.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }));

  Document read = store->get(items, id);
  EXPECT_TRUE(read.exists);
  EXPECT_EQ(read.id, id);
  EXPECT_EQ(read.data().dump(), soda.dump()) << "fields keep their order";

  // An update touches only the named field: the price goes from 50 to 60, and the name, the flag
  // and the nested object stay in their places.
  store->update(items, id, {FieldChange::set("price", 60)});
  EXPECT_EQ(store->get(items, id).data(),
            (Json{{"name", "Soda"}, {"price", 60}, {"zeta", true}, {"alpha", {{"b", 1}, {"a", 2}}}}));

  store->set(items, id, {{"name", "Water"}});
  EXPECT_EQ(store->get(items, id).data(), (Json{{"name", "Water"}})) << "set replaces the whole document";

  store->set(items, "chosen-id", {{"n", 1}});
  EXPECT_EQ(store->get(items, "chosen-id").data(), (Json{{"n", 1}})) << "set creates a missing document";

  // After a removal, get gives a document with `exists` false and an empty object as its data
  // rather than throwing. Removing it a second time is no error either.
  store->remove(items, id);
  Document gone = store->get(items, id);
  EXPECT_FALSE(gone.exists);
  EXPECT_EQ(gone.data(), Json::object());
  EXPECT_NO_THROW(store->remove(items, id));
  EXPECT_FALSE(store->get(collection("other"), "chosen-id").exists) << "collections are separate";
}

// The set proves that the 200 returned ids differ, and the query proves that 200 documents were
// stored, so no add replaced the document of an earlier one.
TEST_P(DocumentStoreTest, AddMakesDistinctIds) {
  const auto items = collection("items");
  std::set<std::string> ids;
  for (int i = 0; i < 200; ++i) ids.insert(store->add(items, {{"i", i}}));
  EXPECT_EQ(ids.size(), 200u);
  EXPECT_EQ(store->query(Query(items)).size(), 200u);
}

// This is where update differs from set: it needs an existing document and never creates one, so a
// write to a removed document is reported instead of bringing back a fragment of it.
TEST_P(DocumentStoreTest, UpdateOfMissingDocumentFailsAndCreatesNothing) {
  const auto items = collection("items");
  EXPECT_THROW(store->update(items, "missing", {FieldChange::set("a", 1)}), StoreError);
  EXPECT_FALSE(store->get(items, "missing").exists);
}

TEST_P(DocumentStoreTest, UpdateFollowsDottedPaths) {
  const auto items = collection("items");
  // The starting document covers three cases for the paths below. "a.b" changes 1 to 2 and leaves
  // its sibling "keep" alone, "x.y.z" makes the missing objects on the way, and "n.m" replaces the
  // number 5 by an object because a number can hold no field.
  store->set(items, "d", {{"a", {{"b", 1}, {"keep", true}}}, {"n", 5}});
  store->update(
      items, "d",
      {FieldChange::set("a.b", 2), FieldChange::set("x.y.z", 3), FieldChange::set("n.m", "replaces 5")});
  EXPECT_EQ(
      store->get(items, "d").data(),
      (Json{{"a", {{"b", 2}, {"keep", true}}}, {"n", {{"m", "replaces 5"}}}, {"x", {{"y", {{"z", 3}}}}}}));
}

TEST_P(DocumentStoreTest, ConditionsCompareOnlyValuesOfOneType) {
  const auto c = collection("values");
  // One document for each kind of value, and one without the field. They are not written in id
  // order ("yes" before "no"), so the expected lists also show that a query without an ordering
  // answers by id.
  const std::vector<std::pair<std::string, Json>> documents = {
      {"num1", {{"v", 1}}},
      {"num15", {{"v", 1.5}}},
      {"numText", {{"v", "1"}}},
      {"textA", {{"v", "a"}}},
      {"textB", {{"v", "b"}}},
      {"yes", {{"v", true}}},
      {"no", {{"v", false}}},
      {"nil", {{"v", nullptr}}},
      {"list", {{"v", {1, "x"}}}},
      {"map", {{"v", {{"a", 1}, {"b", 2}}}}},
      {"nested", {{"v", {{"w", 1}}}}},
      {"none", {{"other", 1}}},
  };
  for (const auto& [id, data] : documents) store->set(c, id, data);

  struct Case {
    std::string field, op;
    Json value;
    std::vector<std::string> expected;  // in id order
  };
  // The number 1.0 equals 1, but the text "1" does not, and 0 matches neither false nor null.
  // Objects are equal whatever the order of their keys, while arrays must agree in order. Ranges
  // stay within one type: `<= "a"` finds "1" because it sorts before "a" as text, and `>= false`
  // finds both booleans because false comes before true.
  const std::vector<Case> cases = {
      {"v", "==", 1, {"num1"}},
      {"v", "==", 1.0, {"num1"}},
      {"v", "==", "1", {"numText"}},
      {"v", "==", true, {"yes"}},
      {"v", "==", 0, {}},
      {"v", "==", nullptr, {"nil"}},
      {"v", "==", Json::array({1, "x"}), {"list"}},
      {"v", "==", Json::array({"x", 1}), {}},
      {"v", "==", Json{{"b", 2}, {"a", 1}}, {"map"}},
      {"v", ">=", 1, {"num1", "num15"}},
      {"v", "<=", 1.2, {"num1"}},
      {"v", ">=", "a", {"textA", "textB"}},
      {"v", "<=", "a", {"numText", "textA"}},
      {"v", ">=", false, {"no", "yes"}},
      {"v", "<=", false, {"no"}},
      {"v.w", "==", 1, {"nested"}},
      {"v.w", ">=", 0, {"nested"}},
  };
  for (const auto& test : cases) {
    auto result = store->query(Query(c).where(test.field, test.op, test.value));
    EXPECT_EQ(idsOf(result), test.expected) << test.field << " " << test.op << " " << test.value.dump();
  }
  // Both conditions name the same field and form a range from 1 to 1.2. That leaves 1 and drops
  // 1.5, which the first condition alone would let through.
  auto both = store->query(Query(c).where("v", ">=", 1).where("v", "<=", 1.2));
  EXPECT_EQ(idsOf(both), (std::vector<std::string>{"num1"})) << "conditions are joined by AND";
  // The unknown operator is refused by where() itself, while the query is being built and before
  // any store sees it.
  EXPECT_THROW(Query(c).where("v", "!=", 1), StoreError);
}

TEST_P(DocumentStoreTest, OrderingSkipsDocumentsWithoutTheFieldAndLimits) {
  const auto c = collection("ordered");
  // "b" and "f" share the value 1 to show how ties are settled, "d" has no field "p" at all, and
  // "e" holds text among numbers.
  store->set(c, "a", {{"p", 3}});
  store->set(c, "b", {{"p", 1}});
  store->set(c, "c", {{"p", 2}});
  store->set(c, "d", {{"q", 0}});
  store->set(c, "e", {{"p", "text"}});
  store->set(c, "f", {{"p", 1}});

  struct Case {
    Query query;
    std::vector<std::string> expected;
  };
  // Equal values are ordered by id, and the descending order reverses the ties too, so "b", "f"
  // becomes "f", "b". Text sorts after numbers, "d" drops out as soon as "p" is the ordering
  // field, and `>= 2` drops the text in "e". A limit of 0 means no documents, not an absent limit.
  const std::vector<Case> cases = {
      {Query(c).order("p"), {"b", "f", "c", "a", "e"}},
      {Query(c).order("p", true), {"e", "a", "c", "f", "b"}},
      {Query(c).order("p").take(2), {"b", "f"}},
      {Query(c).take(2), {"a", "b"}},
      {Query(c).where("p", ">=", 2).order("p", true), {"a", "c"}},
      {Query(c).order("p").take(0), {}},
  };
  for (const auto& test : cases) EXPECT_EQ(idsOf(store->query(test.query)), test.expected);
}

TEST_P(DocumentStoreTest, ArrayContainsMatchesArraysOnly) {
  const auto c = collection("tags");
  // The five documents hold an array of texts, a bare text, an array with one object, an array
  // with one array, and no field. The bare "x" must not match a search for "x", although the
  // values are equal.
  store->set(c, "list", {{"tags", {"x", "y"}}});
  store->set(c, "text", {{"tags", "x"}});
  store->set(c, "objects", {{"tags", {{{"k", 1}}}}});
  store->set(c, "lists", {{"tags", {Json::array({"x"})}}});
  store->set(c, "none", Json::object());

  EXPECT_EQ(idsOf(store->query(Query(c).where("tags", "array-contains", "x"))),
            (std::vector<std::string>{"list"}));
  // Elements are compared by value, so the object with 1.0 finds the stored one with 1.
  EXPECT_EQ(idsOf(store->query(Query(c).where("tags", "array-contains", Json{{"k", 1.0}}))),
            (std::vector<std::string>{"objects"}));
  // Here the value looked for is itself an array. It must equal one element as a whole, so the
  // document "list", which holds a plain "x", is not found.
  EXPECT_EQ(idsOf(store->query(Query(c).where("tags", "array-contains", Json::array({"x"})))),
            (std::vector<std::string>{"lists"}));
}

TEST_P(DocumentStoreTest, ArrayUnionAndRemoveUseDeepEquality) {
  const auto c = collection("arrays");
  // The start values are chosen for the four changes that follow in one update: a mixed list, a
  // text where an array is wanted, and a list with a repeated element. The field "fresh" is
  // missing on purpose.
  store->set(c, "d", {{"list", {1, {{"a", 1}, {"b", 2}}, "x"}}, {"text", "s"}, {"twice", {1, 1, 2}}});
  store->update(c, "d",
                {FieldChange::arrayUnion("list", {1.0, {{"b", 2}, {"a", 1}}, "y", "y"}),
                 FieldChange::arrayUnion("fresh", {3}), FieldChange::arrayRemove("text", {"s"}),
                 FieldChange::arrayRemove("twice", {1})});
  const Json afterUnion = store->get(c, "d").data();
  // Of the four values in the union only "y" is new, and it goes in once although it was given
  // twice. 1.0 equals the stored 1, and the object with its keys turned round equals the stored
  // object, so both are left as they were.
  EXPECT_EQ(afterUnion["list"], (Json{1, {{"a", 1}, {"b", 2}}, "x", "y"}));
  EXPECT_EQ(afterUnion["fresh"], (Json{3}));
  EXPECT_EQ(afterUnion["text"], Json::array()) << "a field that is not an array becomes an empty one";
  EXPECT_EQ(afterUnion["twice"], (Json{2})) << "every equal element goes";

  // Removal uses the same equality: the object matches despite its key order and its 1.0. The list
  // [1, {...}, "x", "y"] shrinks to [1, "y"].
  store->update(c, "d", {FieldChange::arrayRemove("list", {{{"b", 2}, {"a", 1.0}}, "x"})});
  EXPECT_EQ(store->get(c, "d").data()["list"], (Json{1, "y"}));
  // The argument of a union has to be an array. A single value is refused with an error and is not
  // treated as a list of one.
  EXPECT_THROW(store->update(c, "d", {FieldChange::arrayUnion("list", "not a list")}), StoreError);
}

// Each operation must check names and paths itself, so each of them is called with each bad value.
// The document "kept" is the witness that a refused call changed nothing.
TEST_P(DocumentStoreTest, InvalidNamesAndPathsAreRefused) {
  const auto items = collection("items");
  store->set(items, "kept", {{"a", 1}});

  // These cover a quote, an empty name, a slash, a space, a dot and a name of 101 characters. The
  // hyphen is allowed, which the write to "training-items" below shows.
  const std::vector<std::string> badCollections = {
      "items'; DROP TABLE documents;--", "", "a/b", "a b", "a.b", std::string(101, 'a')};
  for (const auto& bad : badCollections) {
    SCOPED_TRACE("collection \"" + bad + "\"");
    EXPECT_THROW(store->add(bad, {{"a", 1}}), StoreError);
    EXPECT_THROW(store->set(bad, "x", {{"a", 1}}), StoreError);
    EXPECT_THROW(store->get(bad, "x"), StoreError);
    EXPECT_THROW(store->update(bad, "x", {FieldChange::set("a", 2)}), StoreError);
    EXPECT_THROW(store->remove(bad, "x"), StoreError);
    EXPECT_THROW(store->query(Query(bad)), StoreError);
  }
  // These cover empty steps at the start, in the middle and at the end of a path, as well as
  // characters that no step may hold. A path is checked wherever it is used: in a condition, in an
  // ordering and in an update.
  const std::vector<std::string> badPaths = {"a..b", "", ".a", "a.", "a b", "a'b", "a[0]", "data') --"};
  for (const auto& bad : badPaths) {
    SCOPED_TRACE("path \"" + bad + "\"");
    EXPECT_THROW(store->query(Query(items).where(bad, "==", 1)), StoreError);
    EXPECT_THROW(store->query(Query(items).order(bad)), StoreError);
    EXPECT_THROW(store->update(items, "kept", {FieldChange::set(bad, 2)}), StoreError);
  }
  EXPECT_THROW(store->set(items, "", {{"a", 1}}), StoreError);
  EXPECT_THROW(store->set(items, "array", Json::array({1})), StoreError) << "a document is an object";

  EXPECT_EQ(store->get(items, "kept").data(), (Json{{"a", 1}})) << "nothing was changed";
  // This name has no suffix, so runs on one PostgreSQL database share it. The document is
  // therefore removed again by hand.
  EXPECT_NO_THROW(store->set("training-items", "x", {{"a", 1}}));
  store->remove("training-items", "x");
}

TEST_P(DocumentStoreTest, DocumentsOverOneMebibyteAreRefused) {
  const auto c = collection("big");
  // The text {"s":""} takes 8 bytes, so a value of the limit minus 8 gives a document of exactly
  // the limit. Each "x" is one byte and needs no escape, which keeps the sum exact. One more
  // character must then be refused.
  const std::string overhead = Json{{"s", ""}}.dump();
  const std::string justFits(kMaxDocumentBytes - overhead.size(), 'x');
  EXPECT_NO_THROW(store->set(c, "fits", {{"s", justFits}}));
  EXPECT_THROW(store->add(c, {{"s", justFits + "x"}}), StoreError);
  EXPECT_THROW(store->set(c, "big", {{"s", justFits + "x"}}), StoreError);
  EXPECT_FALSE(store->get(c, "big").exists);

  // The limit applies to the document an update would produce, not only to documents passed in
  // whole. The refused update leaves the small document as it was.
  store->set(c, "grows", {{"s", "small"}});
  EXPECT_THROW(store->update(c, "grows", {FieldChange::set("more", justFits)}), StoreError);
  EXPECT_EQ(store->get(c, "grows").data(), (Json{{"s", "small"}}));
}

TEST_P(DocumentStoreTest, QueryListenerFollowsDocumentsEnteringAndLeaving) {
  const auto items = collection("items");
  store->set(items, "a", {{"storeID", "s1"}, {"active", true}, {"name", "A"}});
  store->set(items, "b", {{"storeID", "s2"}, {"active", true}});

  QueryLog log;
  // Nothing may reach the callback before the loop runs, so a caller can finish storing the
  // subscription before its first snapshot.
  auto subscription = store->listen(Query(items).where("storeID", "==", "s1").where("active", "==", true),
                                    log.onNext(), log.onError());
  EXPECT_TRUE(log.snapshots.empty()) << "the first snapshot is posted, not delivered during listen";
  ASSERT_TRUE(pumpUntil([&] { return log.snapshots.size() == 1; }));
  EXPECT_EQ(log.lastIds(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(log.snapshots.back()[0].data()["name"], "A");

  // The test waits for each delivery before it makes the next write. Writes made in one loop turn
  // can arrive together, and the exact counts below would then not hold.
  const std::string added = store->add(items, {{"storeID", "s1"}, {"active", true}});
  ASSERT_TRUE(pumpUntil([&] { return log.snapshots.size() == 2; }));
  EXPECT_EQ(log.snapshots.back().size(), 2u);

  // The ids in the result stay the same here, yet a snapshot is due because the fields of a
  // document in it changed.
  store->update(items, "a", {FieldChange::set("name", "A2")});
  ASSERT_TRUE(pumpUntil([&] { return log.snapshots.size() == 3; }));
  // The id of the added document is random, so "a" can stand before or after it and has to be
  // looked up by its id.
  auto a = std::find_if(log.snapshots.back().begin(), log.snapshots.back().end(),
                        [](auto& d) { return d.id == "a"; });
  ASSERT_NE(a, log.snapshots.back().end());
  EXPECT_EQ(a->data()["name"], "A2");

  store->update(items, "a", {FieldChange::set("active", false)});
  ASSERT_TRUE(pumpUntil([&] { return log.snapshots.size() == 4; }));
  EXPECT_EQ(log.lastIds(), (std::vector<std::string>{added}));

  store->update(items, "a", {FieldChange::set("active", true)});
  ASSERT_TRUE(pumpUntil([&] { return log.snapshots.size() == 5; }));
  EXPECT_EQ(log.snapshots.back().size(), 2u);

  store->remove(items, added);
  ASSERT_TRUE(pumpUntil([&] { return log.snapshots.size() == 6; }));
  EXPECT_EQ(log.lastIds(), (std::vector<std::string>{"a"}));

  // "b" belongs to s2 both before and after its update, and the other write has a matching id and
  // matching fields but lies in another collection.
  store->update(items, "b", {FieldChange::set("name", "B")});
  store->set(collection("other"), "a", {{"storeID", "s1"}, {"active", true}});
  pumpFor(io, 200ms);
  EXPECT_EQ(log.snapshots.size(), 6u) << "changes that cannot affect the result deliver nothing";
  EXPECT_TRUE(log.errors.empty());
}

TEST_P(DocumentStoreTest, ListenerOfChangesNamesWhatEnteredChangedAndLeft) {
  const auto items = collection("items");
  store->set(items, "a", {{"storeID", "s1"}, {"name", "A"}});
  store->set(items, "b", {{"storeID", "s2"}});
  store->set(items, "c", {{"storeID", "s1"}});
  const auto ofStore = Query(items).where("storeID", "==", "s1");
  ChangeLog log;
  auto subscription = store->listenChanges(ofStore, log.onNext());
  using Names = std::vector<std::string>;
  auto expectNext = [&](const Names& expected) {
    // The count is taken when the check begins, so the write must come before the call with no
    // pumping in between. ASSERT_TRUE inside a lambda leaves only the lambda, and the test itself
    // goes on.
    const auto count = log.changes.size();
    ASSERT_TRUE(pumpUntil([&] { return log.changes.size() > count; })) << "waiting for " << ::testing::PrintToString(expected);
    EXPECT_EQ(log.changes.back(), expected);
    // A fresh query is the reference for the complete result, which shows that the changes and the
    // documents delivered with them speak of the same state.
    EXPECT_EQ(log.results.back(), idsOf(store->query(ofStore))) << "the complete result comes with the changes";
  };
  // The first delivery names the whole initial result as added. "b" belongs to another store and
  // is not mentioned.
  expectNext({"+a", "+c"});

  store->set(items, "d", {{"storeID", "s1"}});
  expectNext({"+d"});
  store->update(items, "a", {FieldChange::set("name", "A2")});
  expectNext({"~a"});
  EXPECT_EQ(log.raw.back()[0].document.data()["name"], "A2");
  // The document still exists but no longer matches, and for this listener that is a removal. The
  // change carries the fields as the listener last saw them, so "storeID" still reads "s1" there.
  store->update(items, "a", {FieldChange::set("storeID", "s2")});
  expectNext({"-a"});
  EXPECT_EQ(log.raw.back()[0].document.data(), (Json{{"storeID", "s1"}, {"name", "A2"}})) << "the version last delivered";

  // Within one loop turn: a document changed then removed is removed; one added then removed,
  // and one changed and changed back, are not named.
  store->update(items, "c", {FieldChange::set("n", 1)});
  store->remove(items, "c");
  store->set(items, "e", {{"storeID", "s1"}});
  store->remove(items, "e");
  store->update(items, "d", {FieldChange::set("storeID", "s2")});
  store->update(items, "d", {FieldChange::set("storeID", "s1")});
  // "c" was known to the listener and is gone, so it is removed. "e" came and went unseen. "d" was
  // in the result before the turn and is in it afterwards, so leaving and returning counts as one
  // modification.
  expectNext({"-c", "~d"});

  store->update(items, "b", {FieldChange::set("name", "B")});
  pumpFor(io, 200ms);
  EXPECT_EQ(log.changes.size(), 5u) << "a change outside the result delivers nothing";
}

TEST_P(DocumentStoreTest, LimitedListenerOfChangesNamesWhatIsPushedOutAndWhatRefills) {
  const auto c = collection("scores");
  for (int i = 1; i <= 5; ++i) store->set(c, "s" + std::to_string(i), {{"score", i}});
  // With scores from 1 to 5 the two highest are s5 and s4. s3 waits just below the limit and is
  // the one to move up when a place becomes free.
  const auto top = Query(c).order("score", true).take(2);
  ChangeLog log;
  auto subscription = store->listenChanges(top, log.onNext());
  auto expectNext = [&](std::vector<std::string> expected) {
    const auto count = log.changes.size();
    ASSERT_TRUE(pumpUntil([&] { return log.changes.size() > count; })) << "waiting for " << ::testing::PrintToString(expected);
    EXPECT_EQ(log.changes.back(), expected);
    EXPECT_EQ(log.results.back(), idsOf(store->query(top)));
  };
  expectNext({"+s4", "+s5"});
  // A score of 10 takes the first place, and the limit of two pushes s4 out. Nobody wrote to s4,
  // yet it must be named as removed.
  store->set(c, "s10", {{"score", 10}});
  expectNext({"+s10", "-s4"});
  store->remove(c, "s10");  // the result is read again to refill it
  expectNext({"+s4", "-s10"});
  // s5 falls to 0 and leaves the result {s5, s4}, and s3 takes the free place. The removal and the
  // refill come in one delivery.
  store->update(c, "s5", {FieldChange::set("score", 0)});
  expectNext({"+s3", "-s5"});
  // 4.5 lifts s3 above s4 inside the result. Only s3 is named because s4 moved without being
  // written, and the new order shows in the complete result.
  store->update(c, "s3", {FieldChange::set("score", 4.5)});
  expectNext({"~s3"});
}

TEST_P(DocumentStoreTest, CancelStopsDeliveriesAtOnce) {
  const auto items = collection("items");
  QueryLog log;
  auto subscription = store->listen(Query(items), log.onNext(), log.onError());
  ASSERT_TRUE(pumpUntil([&] { return log.snapshots.size() == 1; }));

  store->set(items, "a", {{"n", 1}});  // its snapshot is posted now
  // Cancelling must also stop the snapshot that is already waiting in the loop, not just those of
  // later writes. The count therefore stays at 1 after both writes.
  subscription.cancel();
  EXPECT_FALSE(subscription.active());
  store->set(items, "b", {{"n", 2}});
  pumpFor(io, 200ms);
  EXPECT_EQ(log.snapshots.size(), 1u);

  // The subscription ends with its block before the loop has run, so even the initial snapshot
  // must not be delivered.
  QueryLog dropped;
  { auto gone = store->listen(Query(items), dropped.onNext()); }
  pumpFor(io, 100ms);
  EXPECT_TRUE(dropped.snapshots.empty()) << "destroying the subscription cancels it";
}

TEST_P(DocumentStoreTest, DocumentListenerSeesEachOwnWriteOnce) {
  const auto items = collection("items");
  std::vector<Document> seen;
  auto subscription = store->listenDocument(items, "d", [&](const Document& d) { seen.push_back(d); });
  ASSERT_TRUE(pumpUntil([&] { return seen.size() == 1; }));
  // A missing document is delivered too, with `exists` false. The listener thus learns of the
  // absence and is not left waiting.
  EXPECT_FALSE(seen.back().exists);

  store->set(items, "d", {{"n", 1}});
  ASSERT_TRUE(pumpUntil([&] { return seen.size() == 2; }));
  EXPECT_TRUE(seen.back().exists);
  EXPECT_EQ(seen.back().data(), (Json{{"n", 1}}));

  store->update(items, "d", {FieldChange::set("n", 2)});
  ASSERT_TRUE(pumpUntil([&] { return seen.size() == 3; }));
  EXPECT_EQ(seen.back().data(), (Json{{"n", 2}}));

  // A write to another document of the same collection must not count. The four deliveries are the
  // absence, the first write, the update and the removal.
  store->set(items, "other", {{"n", 1}});
  store->remove(items, "d");
  ASSERT_TRUE(pumpUntil([&] { return seen.size() == 4; }));
  EXPECT_FALSE(seen.back().exists);
  pumpFor(io, 300ms);
  EXPECT_EQ(seen.size(), 4u) << "no write is delivered twice";
}

TEST_P(DocumentStoreTest, LimitedOrderedListenerRefillsWhenADocumentLeaves) {
  const auto c = collection("scores");
  // The listener holds only the top two, s5 and s4. The steps below show when it can work from
  // what it holds and when it needs a document it never delivered.
  for (int i = 1; i <= 5; ++i) store->set(c, "s" + std::to_string(i), {{"score", i}});
  QueryLog log;
  auto subscription = store->listen(Query(c).order("score", true).take(2), log.onNext(), log.onError());
  auto expectNext = [&](std::vector<std::string> expected) {
    const auto count = log.snapshots.size();
    ASSERT_TRUE(pumpUntil([&] { return log.snapshots.size() > count; }));
    EXPECT_EQ(log.lastIds(), expected);
  };
  expectNext({"s5", "s4"});
  store->update(c, "s5", {FieldChange::set("score", 0)});
  expectNext({"s4", "s3"});
  store->set(c, "s10", {{"score", 10}});
  expectNext({"s10", "s4"});
  store->remove(c, "s10");
  expectNext({"s4", "s3"});
  // 4.5 puts s3 before s4, and 3.5 further below puts it behind again. The write to "other" in
  // between changes no place but still brings a snapshot, because a delivered document changed.
  store->update(c, "s3", {FieldChange::set("score", 4.5)});
  expectNext({"s3", "s4"});
  store->update(c, "s4", {FieldChange::set("other", 1)});
  expectNext({"s3", "s4"});
  store->update(c, "s3", {FieldChange::set("score", 3.5)});
  expectNext({"s4", "s3"});
  // With 1.5, s4 falls below s2, which scores 2 and was never in this listener's result. Dropping
  // s4 is not enough, so the next best document has to be found in the store.
  store->update(c, "s4", {FieldChange::set("score", 1.5)});
  expectNext({"s3", "s2"});
  EXPECT_EQ(log.snapshots.back()[0].data()["score"], 3.5);
}

TEST_P(DocumentStoreTest, ListenersOfOneQueryAgreeWithAFreshQuery) {
  const auto c = collection("scores");
  for (int i = 1; i <= 5; ++i) store->set(c, "s" + std::to_string(i), {{"score", i}, {"storeID", "s1"}});
  const auto top = Query(c).where("storeID", "==", "s1").order("score", true).take(2);
  QueryLog first, second, third;
  auto firstSubscription = store->listen(top, first.onNext());
  ASSERT_TRUE(pumpUntil([&] { return first.snapshots.size() == 1; }));

  // From here to the next pump nothing is delivered, so the first listener lags two writes behind
  // while the other two are registered. With s4 at 7 the order would be s4, s5, and without s5 it
  // is s4, s3.
  store->update(c, "s4", {FieldChange::set("score", 7)});
  auto secondSubscription = store->listen(top, second.onNext());
  store->remove(c, "s5");  // the first listener must read its result again before delivering
  auto thirdSubscription = store->listen(top, third.onNext());
  // The second listener was registered before the removal of s5 and the third after it. The first
  // snapshot of each must show the state after both writes.
  ASSERT_TRUE(pumpUntil([&] { return second.snapshots.size() == 1 && third.snapshots.size() == 1; }));
  const std::vector<std::string> expected = {"s4", "s3"};
  EXPECT_EQ(idsOf(store->query(top)), expected);
  EXPECT_EQ(second.lastIds(), expected);
  EXPECT_EQ(third.lastIds(), expected);
  // This waits for the content and not for a count, since the first listener may take one delivery
  // or several to get there.
  ASSERT_TRUE(pumpUntil([&] { return first.lastIds() == expected; }));
}

TEST_P(DocumentStoreTest, WritesFromACallbackLeaveDeliveredSnapshotsWhole) {
  const auto c = collection("counters");
  // Twenty counters at 0 are raised by one in each delivery until they reach 3. When each round
  // arrives as a single delivery that makes four: three that write and one that finds nothing left
  // to do.
  for (int i = 0; i < 20; ++i) store->set(c, "c" + std::to_string(i), {{"n", 0}});
  std::size_t deliveries = 0;
  bool settled = false;
  // Ordered by the counter, so each write moves its document within the listener's result.
  auto subscription = store->listen(Query(c).order("n"), [&](const std::vector<Document>& documents) {
    ++deliveries;
    // Assumes the work is finished, and the first counter below 3 takes that back. The test ends
    // with a delivery in which no counter had to be raised.
    settled = true;
    std::set<std::string> visited;
    for (const auto& document : documents) {
      visited.insert(document.id);
      const int n = document.data()["n"].get<int>();
      if (n < 3) {
        settled = false;
        // Writes while the loop is still walking through `documents`. If the store changed that
        // vector in place, entries would move or repeat under the loop, and the count of distinct
        // ids would no longer equal the size.
        store->update(c, document.id, {FieldChange::set("n", n + 1)});
        // One more document for each delivery, so the result also grows during the walk. Its 9 is
        // not below 3, so it is never raised and cannot keep the test going.
        store->set(c, "extra" + std::to_string(deliveries), {{"n", 9}});
      }
    }
    EXPECT_EQ(visited.size(), documents.size()) << "the delivered snapshot did not change under the callback";
  });
  ASSERT_TRUE(pumpUntil([&] { return settled; }));
  // The range leaves out the extra documents with their 9, so what remains are the counters, and
  // each of them must have stopped at exactly 3.
  for (const auto& document : store->query(Query(c).where("n", "<=", 3))) EXPECT_EQ(document.data()["n"], 3);
  EXPECT_LT(deliveries, 10u) << "the writes of one loop turn reach the listener together";
}

TEST_P(DocumentStoreTest, FailingListenerReportsOnceAndStops) {
  const auto items = collection("items");
  QueryLog log;
  // Neither where() nor listen() throws for the bad path. The error comes through the error
  // callback, so that callback is the only place where a caller learns of it.
  auto subscription = store->listen(Query(items).where("bad..path", "==", 1), log.onNext(), log.onError());
  EXPECT_TRUE(log.errors.empty()) << "the error is posted, not reported during listen";
  ASSERT_TRUE(pumpUntil([&] { return !log.errors.empty(); }));
  // This write is in the listened collection. A listener that had only reported its error and kept
  // running would answer it with a second error or a snapshot.
  store->set(items, "a", {{"bad", 1}});
  pumpFor(io, 200ms);
  EXPECT_EQ(log.errors.size(), 1u);
  EXPECT_TRUE(log.snapshots.empty());

  std::vector<std::string> documentErrors;
  // The same rule for a single document: an invalid collection gives one error and no snapshot,
  // not even one that says the document is missing.
  auto documentSubscription = store->listenDocument(
      "bad name", "x", [](const Document&) { ADD_FAILURE() << "no snapshot for an invalid collection"; },
      [&](const std::string& message) { documentErrors.push_back(message); });
  pumpFor(io, 100ms);
  EXPECT_EQ(documentErrors.size(), 1u);
}

TEST_P(DocumentStoreTest, ReopenedStoreKeepsItsDocuments) {
  const auto items = collection("items");
  const std::string id = store->add(items, {{"name", "Kept"}});
  // The first store is closed before the second opens, so the document can come only from the
  // database and not from anything the first instance still holds.
  store.reset();
  store = openAnother();
  EXPECT_EQ(store->get(items, id).data(), (Json{{"name", "Kept"}}));
}

TEST_P(DocumentStoreTest, SecondStoreOnOneDatabaseSeesEveryWrite) {
  if (!isPostgres()) GTEST_SKIP() << "one SQLite file belongs to one process";
  const auto items = collection("items");
  // Both stores share one event loop, so pumping it drives the two together. The listeners are on
  // `other` and the writes go through `store`, so each delivery has to travel through the
  // database.
  auto other = openAnother();
  QueryLog log;
  std::vector<Document> seen;
  auto querySubscription =
      other->listen(Query(items).where("storeID", "==", "s1"), log.onNext(), log.onError());
  auto documentSubscription =
      other->listenDocument(items, "d", [&](const Document& d) { seen.push_back(d); });
  ASSERT_TRUE(pumpUntil([&] { return log.snapshots.size() == 1 && seen.size() == 1; }));

  store->set(items, "d", {{"storeID", "s1"}, {"n", 1}});
  ASSERT_TRUE(pumpUntil([&] { return log.snapshots.size() == 2 && seen.size() == 2; }));
  EXPECT_EQ(log.lastIds(), (std::vector<std::string>{"d"}));
  EXPECT_EQ(seen.back().data(), (Json{{"storeID", "s1"}, {"n", 1}}));

  store->update(items, "d", {FieldChange::set("n", 2)});
  ASSERT_TRUE(pumpUntil([&] { return seen.size() == 3; }));
  EXPECT_EQ(seen.back().data()["n"], 2);

  store->remove(items, "d");
  // The removal must reach the query listener and the document listener, which may hear of it in
  // different loop turns, so the condition waits for both.
  ASSERT_TRUE(pumpUntil([&] { return seen.size() == 4 && log.lastIds().empty(); }));
  EXPECT_FALSE(seen.back().exists);
  EXPECT_TRUE(log.errors.empty());
}

TEST_P(DocumentStoreTest, LostChangeFeedListensAgainAndItsListenersCatchUp) {
  if (!isPostgres()) GTEST_SKIP() << "only PostgreSQL watches changes made elsewhere";
  const auto items = collection("items");
  // A name of its own, so that only this store's connections are cut.
  const std::string name = "vendrika_test_" + suffix_;
  auto watched = openDocumentStore(
      url_ + (url_.find('?') == std::string::npos ? "?" : "&") + "application_name=" + name, dir_, io);
  QueryLog log;
  std::vector<Document> seen;
  std::vector<std::string> documentErrors;
  auto querySubscription = watched->listen(Query(items), log.onNext(), log.onError());
  auto documentSubscription = watched->listenDocument(
      items, "d", [&](const Document& d) { seen.push_back(d); },
      [&](const std::string& message) { documentErrors.push_back(message); });
  ASSERT_TRUE(pumpUntil([&] { return log.snapshots.size() == 1 && seen.size() == 1; }));

  // The connection that ends the other one uses the plain URL. It does not carry the special name
  // and cannot match its own search.
  PostgresConnection admin(url_);
  // pg_stat_activity shows the latest statement of each connection. Among those with this name,
  // the one whose latest statement is LISTEN is the one that watches for changes. Requiring
  // exactly one row proves that it was found and that the rest of the test runs against a cut
  // connection.
  const auto cut = admin.execute(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = $1::text AND query "
      "LIKE 'LISTEN%'",
      {name});
  ASSERT_EQ(cut.rows(), 1);
  // Written while the watching connection is gone: no notification of it reaches the store.
  store->set(items, "d", {{"n", 1}});
  ASSERT_TRUE(pumpUntil([&] { return log.lastIds() == std::vector<std::string>{"d"} && !seen.empty() && seen.back().exists; }));
  EXPECT_EQ(seen.back().data(), (Json{{"n", 1}}));

  // The write to "d" was picked up by catching up. This one is made afterwards and shows that
  // changes keep arriving from then on.
  store->set(items, "e", {{"n", 2}});
  ASSERT_TRUE(pumpUntil([&] { return log.lastIds() == std::vector<std::string>{"d", "e"}; }));
  pumpFor(io, 300ms);
  EXPECT_TRUE(log.errors.empty());
  EXPECT_TRUE(documentErrors.empty());
  // Catching up delivers only what changed: each write once, nothing for what stayed.
  EXPECT_EQ(log.snapshots.size(), 3u);
  // The query listener got the empty result, then "d", then "d" and "e", which makes three. The
  // document listener got the absence and the write to "d", and "e" is not its document.
  EXPECT_EQ(seen.size(), 2u);
}

TEST_P(DocumentStoreTest, StoreScopedQueriesNarrowByTheTenantKeyWithoutLosingDocuments) {
  const auto bills = collection("bills");
  // "storeID" appears here as text, as whole and fractional numbers, as a boolean, as an object
  // and not at all. A lookup that turned the key into text would confuse 7, "7" and true, or lose
  // the documents that have no such text.
  const std::vector<std::pair<std::string, Json>> documents = {
      {"a", {{"storeID", "s1"}, {"active", true}}}, {"b", {{"storeID", "s1"}, {"active", false}}},
      {"c", {{"storeID", "s2"}, {"active", true}}}, {"d", {{"storeID", 7}, {"active", true}}},
      {"e", {{"storeID", 7.0}, {"active", 1}}},     {"f", {{"active", true}}},
      {"g", {{"storeID", "7"}, {"active", true}}},  {"h", {{"storeID", true}, {"active", true}}},
      {"i", {{"storeID", {{"id", "s1"}}}}},
  };
  for (const auto& [id, data] : documents) store->set(bills, id, data);

  struct Case {
    Query query;
    std::vector<std::string> expected;
  };
  // The position of the storeID condition makes no difference. 7 finds both 7 and 7.0, but adding
  // `active == true` drops "e", whose flag is the number 1. "storeID.id" looks inside the object
  // of "i" and is a different path from "storeID".
  const std::vector<Case> cases = {
      {Query(bills).where("storeID", "==", "s1"), {"a", "b"}},
      {Query(bills).where("storeID", "==", "s1").where("active", "==", true), {"a"}},
      {Query(bills).where("active", "==", true).where("storeID", "==", "s1"), {"a"}},
      {Query(bills).where("active", "==", false).where("storeID", "==", "s1"), {"b"}},
      {Query(bills).where("storeID", "==", 7), {"d", "e"}},
      {Query(bills).where("storeID", "==", 7).where("active", "==", true), {"d"}},
      {Query(bills).where("storeID", "==", "7"), {"g"}},
      {Query(bills).where("storeID", "==", true), {"h"}},
      {Query(bills).where("storeID.id", "==", "s1"), {"i"}},
      {Query(bills).where("storeID", "==", "s3"), {}},
  };
  for (const auto& test : cases) {
    std::string conditions;
    for (const auto& condition : test.query.conditions)
      conditions += condition.field + "=" + condition.value.dump() + " ";
    EXPECT_EQ(idsOf(store->query(test.query)), test.expected) << conditions;
  }

  // A document that moves to another store is found there only, and stays one document.
  store->set(bills, "a", {{"storeID", "s2"}, {"active", true}});
  // "a" changed its store through set and "b" through update, so both ways of writing must move
  // the document. The total stays at nine, which shows that no old copy remained under s1.
  store->update(bills, "b", {FieldChange::set("storeID", "s2")});
  EXPECT_EQ(idsOf(store->query(Query(bills).where("storeID", "==", "s1"))), std::vector<std::string>{});
  EXPECT_EQ(idsOf(store->query(Query(bills).where("storeID", "==", "s2"))),
            (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(store->query(Query(bills)).size(), documents.size());
}

TEST_P(DocumentStoreTest, CreateAddsOnlyADocumentThatIsAbsent) {
  const auto handles = collection("handles");
  std::vector<Document> seen;
  auto subscription = store->listenDocument(handles, "duka", [&](const Document& d) { seen.push_back(d); });
  ASSERT_TRUE(pumpUntil([&] { return seen.size() == 1; }));

  // create reports a taken id by returning false, so two callers who want the same id can tell who
  // got it. Invalid names and data still throw, as the end of the test shows.
  EXPECT_TRUE(store->create(handles, "duka", {{"by", "first"}}));
  ASSERT_TRUE(pumpUntil([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen.back().data(), (Json{{"by", "first"}}));

  EXPECT_FALSE(store->create(handles, "duka", {{"by", "second"}}));
  // The second attempt carries another "storeID". An id belongs to the collection as a whole, so
  // that makes no room for a second document.
  EXPECT_FALSE(store->create(handles, "duka", {{"by", "second"}, {"storeID", "s2"}}));
  EXPECT_EQ(store->get(handles, "duka").data(), (Json{{"by", "first"}})) << "a taken id keeps its document";
  pumpFor(io, 100ms);
  EXPECT_EQ(seen.size(), 2u) << "a refused create delivers nothing";

  store->remove(handles, "duka");
  EXPECT_TRUE(store->create(handles, "duka", {{"by", "third"}})) << "a removed document's id is free again";
  EXPECT_THROW(store->create("bad name", "x", {{"a", 1}}), StoreError);
  EXPECT_THROW(store->create(handles, "", {{"a", 1}}), StoreError);
  EXPECT_THROW(store->create(handles, "list", Json::array({1})), StoreError);
  EXPECT_FALSE(store->get(handles, "list").exists);
}

TEST_P(DocumentStoreTest, UpdateIfAppliesOnlyWhileTheFieldHoldsTheValue) {
  const auto pays = collection("wiredPays");
  const Json payment = {{"used", false}, {"amount", 500}, {"bill", {{"state", "open"}}}, {"note", nullptr}};
  struct Case {
    std::string path;
    Json expected;
    bool applies;
  };
  // The comparison follows the type rules of queries: 0 is not false, 500.0 is 500, and "500" is
  // not. A missing field is not null, so "missing" refuses while "note" with its stored null
  // applies. "bill.state.x" leads through a text and finds nothing.
  const std::vector<Case> cases = {
      {"used", false, true},
      {"used", true, false},
      {"used", 0, false},
      {"amount", 500.0, true},
      {"amount", "500", false},
      {"bill.state", "open", true},
      {"bill", {{"state", "open"}}, true},
      {"bill.state.x", "open", false},
      {"missing", nullptr, false},
      {"note", nullptr, true},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.path + " == " + test.expected.dump());
    // Starts each case from the same fields, since an update that applied has changed "used" and
    // added "usedOn".
    store->set(pays, "p", payment);
    EXPECT_EQ(store->updateIf(pays, "p", test.path, test.expected,
                              {FieldChange::set("used", true), FieldChange::set("usedOn", "b1")}),
              test.applies);
    Json expected = payment;
    if (test.applies) {
      expected["used"] = true;
      expected["usedOn"] = "b1";
    }
    EXPECT_EQ(store->get(pays, "p").data(), expected);
  }

  // A wired payment is taken by one bill only.
  store->set(pays, "p", payment);
  // The first call changes "used" from false to true, so the second finds its condition broken and
  // leaves "b1" in place. The check and the write are one step for the caller, who needs only the
  // returned value.
  EXPECT_TRUE(store->updateIf(pays, "p", "used", false,
                              {FieldChange::set("used", true), FieldChange::set("usedOn", "b1")}));
  EXPECT_FALSE(store->updateIf(pays, "p", "used", false,
                               {FieldChange::set("used", true), FieldChange::set("usedOn", "b2")}));
  EXPECT_EQ(store->get(pays, "p").data()["usedOn"], "b1");

  // Unlike update, which throws for a missing document, the conditional form answers false: a
  // field that is not there cannot hold the expected value.
  EXPECT_FALSE(store->updateIf(pays, "missing", "used", false, {FieldChange::set("used", true)}));
  EXPECT_FALSE(store->get(pays, "missing").exists) << "a missing document is not created";
  EXPECT_THROW(store->updateIf(pays, "p", "bad..path", false, {FieldChange::set("used", true)}), StoreError);
}

TEST_P(DocumentStoreTest, ModifyWritesWhatTheEditMakesOfTheCurrentFields) {
  const auto admins = collection("storesAdmins");
  store->set(admins, "s1",
             {{"name", "Duka"},
              {"adminsDetails", {{{"id", 0}, {"owner", true}}, {{"id", 1}, {"roles", {{"sale", false}}}}}}});
  QueryLog log;
  auto subscription = store->listen(Query(admins), log.onNext(), log.onError());
  ASSERT_TRUE(pumpUntil([&] { return log.snapshots.size() == 1; }));

  // Replace one member by id, whatever the rest of the list is now.
  auto grantSale = [](const Json& current) {
    // Works on a copy of the current list and returns the whole list as one change. Members other
    // than id 1 are carried over as they are at that moment, not as some caller read them earlier.
    Json members = current["adminsDetails"];
    for (auto& member : members)
      if (member["id"] == 1) member["roles"]["sale"] = true;
    return std::vector<FieldChange>{FieldChange::set("adminsDetails", members)};
  };
  EXPECT_TRUE(store->modify(admins, "s1", grantSale));
  EXPECT_EQ(store->get(admins, "s1").data()["adminsDetails"][1],
            (Json{{"id", 1}, {"roles", {{"sale", true}}}}));
  ASSERT_TRUE(pumpUntil([&] { return log.snapshots.size() == 2; }));
  EXPECT_EQ(log.snapshots.back()[0].data()["adminsDetails"][1]["roles"]["sale"], true);

  const Json before = store->get(admins, "s1").data();
  // An edit that returns no changes makes modify return false, and nothing is written.
  EXPECT_FALSE(store->modify(admins, "s1", [](const Json&) { return std::vector<FieldChange>{}; }));
  // An exception from the edit reaches the caller with its own type and is not turned into a
  // StoreError. That lets an edit refuse for reasons of its own.
  EXPECT_THROW(
      store->modify(admins, "s1",
                    [](const Json&) -> std::vector<FieldChange> { throw std::runtime_error("refused"); }),
      std::runtime_error);
  EXPECT_THROW(store->modify(admins, "s1",
                             [&](const Json&) {
                               // The failure must undo both writes: the one tried inside the edit
                               // and the one it returns. Below, "s2" does not exist and "s1" is
                               // unchanged.
                               store->set(admins, "s2", {{"name", "written inside"}});
                               return std::vector<FieldChange>{FieldChange::set("name", "changed")};
                             }),
               StoreError)
      << "the edit may not write through the store";
  EXPECT_THROW(
      store->modify(admins, "s1",
                    [](const Json&) { return std::vector<FieldChange>{FieldChange::set("a..b", 1)}; }),
      StoreError);
  EXPECT_EQ(store->get(admins, "s1").data(), before);
  EXPECT_FALSE(store->get(admins, "s2").exists);
  pumpFor(io, 100ms);
  EXPECT_EQ(log.snapshots.size(), 2u) << "an edit that writes nothing delivers nothing";

  // There are no current fields to hand to the edit, so a missing document is an error here, as it
  // is for update.
  EXPECT_THROW(store->modify(admins, "missing", grantSale), StoreError);
  EXPECT_FALSE(store->get(admins, "missing").exists);
  store->set(admins, "s2", {{"name", "after"}});  // the store is writable again after a failed edit
}

TEST_P(DocumentStoreTest, BatchWritesAllOrNothing) {
  const auto bills = collection("bills"), handles = collection("handles");
  store->set(bills, "b1", {{"storeID", "s1"}, {"active", true}, {"total", 100}});
  store->set(bills, "b2", {{"storeID", "s1"}, {"active", true}, {"total", 50}});
  store->set(handles, "taken", {{"storeID", "s0"}});
  QueryLog log;
  auto subscription = store->listen(Query(bills).where("storeID", "==", "s1").where("active", "==", true),
                                    log.onNext(), log.onError());
  ASSERT_TRUE(pumpUntil([&] { return log.snapshots.size() == 1; }));

  // Each refused batch writes nothing, wherever in it the refusal comes.
  auto refusedBatches = [&] {
    // The batches are kept with a label so that a failing check can say which of them was
    // accepted.
    std::vector<std::pair<std::string, WriteBatch>> batches;
    WriteBatch lastUpdateMissing;
    // add returns the new id and not the batch, so it needs a statement of its own, while create,
    // remove, update and set can be chained. The three valid writes before the final update are
    // what must be undone.
    lastUpdateMissing.add(bills, {{"storeID", "s1"}, {"active", true}, {"total", 150}});
    lastUpdateMissing.create(handles, "new", {{"storeID", "s1"}})
        .remove(bills, "b1")
        .update(bills, "missing", {FieldChange::set("a", 1)});
    batches.emplace_back("an update of a missing document last", std::move(lastUpdateMissing));
    WriteBatch lastTooLarge;
    // The new value alone is as long as the limit, so the document with its other fields is over
    // it. The removal before it must not survive.
    lastTooLarge.remove(bills, "b1")
        .update(bills, "b2", {FieldChange::set("big", std::string(kMaxDocumentBytes, 'x'))});
    batches.emplace_back("an update growing too large last", std::move(lastTooLarge));
    WriteBatch invalid;
    invalid.remove(bills, "b1").set("bad name", "x", {{"a", 1}});
    batches.emplace_back("an invalid collection", std::move(invalid));
    return batches;
  };
  for (const auto& [name, batch] : refusedBatches()) {
    SCOPED_TRACE(name);
    EXPECT_THROW(store->commit(batch), StoreError);
  }
  WriteBatch claimTaken;
  // A taken id is no exception but a false result from commit, just as with create. The outcome is
  // the same: "b1" stays and "new" is not created, although both came before the refusal.
  claimTaken.remove(bills, "b1")
      .create(handles, "new", {{"storeID", "s1"}})
      .create(handles, "taken", {{"storeID", "s1"}});
  EXPECT_FALSE(store->commit(claimTaken));
  EXPECT_EQ(idsOf(store->query(Query(bills))), (std::vector<std::string>{"b1", "b2"}));
  EXPECT_EQ(idsOf(store->query(Query(handles))), (std::vector<std::string>{"taken"}));
  EXPECT_EQ(store->get(bills, "b2").data()["total"], 50);
  pumpFor(io, 100ms);
  EXPECT_EQ(log.snapshots.size(), 1u) << "refused batches deliver nothing";

  // Combining two bills: the combined bill comes and its sources go together.
  WriteBatch combine;
  // The id is known before the batch is committed, so other writes of the same batch could already
  // refer to it.
  const std::string combined = combine.add(bills, {{"storeID", "s1"}, {"active", true}, {"total", 150}});
  combine.remove(bills, "b1").remove(bills, "b2").create(handles, "new", {{"storeID", "s1"}});
  // The update throws for a missing document, so it can succeed only if it sees the set made just
  // before it in the batch. The note is inactive and stays out of the listener's result.
  combine.set(bills, "note", {{"storeID", "s1"}, {"active", false}})
      .update(bills, "note", {FieldChange::set("n", 1)});
  EXPECT_EQ(combined.size(), 20u);
  EXPECT_TRUE(store->commit(combine));
  EXPECT_EQ(store->get(bills, combined).data()["total"], 150);
  EXPECT_FALSE(store->get(bills, "b1").exists);
  EXPECT_FALSE(store->get(bills, "b2").exists);
  EXPECT_TRUE(store->get(handles, "new").exists);
  EXPECT_EQ(store->get(bills, "note").data(), (Json{{"storeID", "s1"}, {"active", false}, {"n", 1}}))
      << "an update sees the batch's earlier writes";
  // Two documents left and one entered, yet one snapshot is due. A listener must never see the
  // combined bill beside its sources, or neither.
  ASSERT_TRUE(pumpUntil([&] { return log.snapshots.size() == 2; }));
  EXPECT_EQ(log.lastIds(), (std::vector<std::string>{combined})) << "one delivery shows the bills combined";
  pumpFor(io, 100ms);
  EXPECT_EQ(log.snapshots.size(), 2u);
  EXPECT_TRUE(log.errors.empty());
  // A batch without writes counts as committed.
  EXPECT_TRUE(store->commit(WriteBatch()));
}

// A batch built from documents as they were read is made only while they still hold that.
TEST_P(DocumentStoreTest, BatchRequiringDocumentsIsRefusedOnceOneChanged) {
  const auto bills = collection("bills"), logs = collection("logs");
  store->set(bills, "b1", {{"storeID", "s1"}, {"cart", {{{"id", "tea"}}}}});
  const Json asRead = store->get(bills, "b1").data();

  auto splitOff = [&] {
    WriteBatch batch;
    // require names the fields the whole document must still have. The update that empties the
    // cart and the log entry then stand or fall with that condition.
    batch.require(bills, "b1", asRead).update(bills, "b1", {FieldChange::set("cart", Json::array())});
    batch.add(logs, {{"storeID", "s1"}});
    return batch;
  };
  store->update(bills, "b1", {FieldChange::arrayUnion("cart", {{{"id", "bread"}}})});  // another device
  // The cart now holds tea and bread, so it is no longer what was read. Without the condition the
  // bread would be wiped out together with the tea.
  EXPECT_FALSE(store->commit(splitOff()));
  EXPECT_EQ(store->get(bills, "b1").data()["cart"].size(), 2u);
  EXPECT_TRUE(store->query(Query(logs)).empty());

  // Putting the old fields back makes the same batch acceptable. The condition compares the
  // content and does not ask whether the document was written in between.
  store->set(bills, "b1", asRead);
  EXPECT_TRUE(store->commit(splitOff()));
  EXPECT_EQ(store->get(bills, "b1").data()["cart"], Json::array());
  EXPECT_EQ(store->query(Query(logs)).size(), 1u);

  // A document that does not exist cannot equal the fields required, so the batch is refused with
  // false and the log keeps its single entry.
  WriteBatch onMissing;
  onMissing.require(bills, "gone", asRead).add(logs, {{"storeID", "s1"}});
  EXPECT_FALSE(store->commit(onMissing));
  EXPECT_EQ(store->query(Query(logs)).size(), 1u);
}

// Two stores on one database, each on a thread of its own, race for the same documents: every
// unique claim and every conditional change goes to exactly one, and no increment is lost.
TEST_P(DocumentStoreTest, RacingStoresNeverBothWin) {
  const auto claims = collection("claims"), pays = collection("wiredPays"), counters = collection("counters");
  constexpr int kRounds = 40;
  for (int i = 0; i < kRounds; ++i) store->set(pays, "p" + std::to_string(i), {{"used", false}});
  store->set(counters, "c", {{"n", 0}});

  // Each racer has its own event loop and its own store, so the two threads share nothing but the
  // database. The vectors and the error are written by one thread and read by the test after the
  // join.
  struct Racer {
    std::string name;
    boost::asio::io_context io;
    std::unique_ptr<DocumentStore> store;
    std::vector<bool> created, applied;
    std::string error;
  };
  Racer racers[2];
  // Holds each thread until both have arrived, so neither can run through its rounds before the
  // other has started.
  std::latch ready(2);
  std::vector<std::thread> threads;
  for (int r = 0; r < 2; ++r) {
    Racer& racer = racers[r];
    racer.name = "racer" + std::to_string(r);
    racer.store = openDocumentStore(url_, dir_, racer.io);
    // Capturing by reference works here because `racer` refers to an element of the array, which
    // outlives the threads. The loop variable `r` is not used inside.
    threads.emplace_back([&] {
      ready.arrive_and_wait();
      // An exception that left the thread function would end the whole program. Its text is kept
      // instead and checked after the join, where an empty text means success.
      try {
        for (int i = 0; i < kRounds; ++i) {
          const std::string n = std::to_string(i);
          racer.created.push_back(racer.store->create(claims, "h" + n, {{"by", racer.name}}));
          racer.applied.push_back(
              racer.store->updateIf(pays, "p" + n, "used", false,
                                    {FieldChange::set("used", true), FieldChange::set("by", racer.name)}));
          // Reads the counter and writes it one higher. If both threads could read the same
          // number, one of the increments would vanish.
          racer.store->modify(counters, "c", [](const Json& current) {
            return std::vector<FieldChange>{FieldChange::set("n", current["n"].get<int>() + 1)};
          });
        }
      } catch (const std::exception& e) {
        racer.error = e.what();
      }
    });
  }
  // The results are read only after both threads have ended, so no lock is needed.
  for (auto& thread : threads) thread.join();
  for (const auto& racer : racers) ASSERT_EQ(racer.error, "") << racer.name;

  for (int i = 0; i < kRounds; ++i) {
    const std::string n = std::to_string(i);
    SCOPED_TRACE("round " + n);
    EXPECT_NE(racers[0].created[i], racers[1].created[i]) << "exactly one create wins";
    // Whoever was told that its create succeeded must also be the one whose document is stored.
    // The returned values alone would not show that.
    EXPECT_EQ(store->get(claims, "h" + n).data()["by"], racers[racers[0].created[i] ? 0 : 1].name);
    EXPECT_NE(racers[0].applied[i], racers[1].applied[i]) << "exactly one conditional update applies";
    EXPECT_EQ(store->get(pays, "p" + n).data()["by"], racers[racers[0].applied[i] ? 0 : 1].name);
  }
  // Two racers with 40 increments each must give 80.
  EXPECT_EQ(store->get(counters, "c").data()["n"], 2 * kRounds) << "no read-modify-write is lost";
}

// PostgreSQL is in the list on each run and skips itself in SetUp when no URL is set. An in-memory
// database could not pass this suite, since some tests open a second store and expect to find the
// same documents. The lambda makes the backend's name part of the test name.
INSTANTIATE_TEST_SUITE_P(Backends, DocumentStoreTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

// Runs `read` on a thread of its own, as the worker pool would, and gives back its result or
// throws what it threw.
template <class Read>
auto onAnotherThread(Read read) {
  // The result is built empty first and filled by the thread, so the type that `read` returns must
  // have a default constructor and allow assignment.
  decltype(read()) result{};
  std::exception_ptr error;
  // The thread is joined in the same statement, so the captured locals stay alive for as long as
  // it runs.
  std::thread([&] {
    try {
      result = read();
    } catch (...) {
      // An exception must not leave the thread. It is stored and thrown again on the calling
      // thread, which lets EXPECT_THROW work around a read made elsewhere.
      error = std::current_exception();
    }
  }).join();
  if (error) std::rethrow_exception(error);
  return result;
}

// Reads through the worker reader, on every backend and on the in-memory database too.
using WorkerReaderTest = DocumentStoreTest;

TEST_P(WorkerReaderTest, AnswersAsQueryDoes) {
  const auto bills = collection("bills");
  const std::vector<std::pair<std::string, Json>> documents = {
      {"b1",
       {{"storeID", "s1"},
        {"total", 300},
        {"status", "open"},
        {"tags", {"bar"}},
        {"by", {{"name", "Wanjiru"}}}}},
      {"b2", {{"storeID", "s1"}, {"total", 120.5}, {"status", "closed"}, {"tags", {"bar", "kitchen"}}}},
      {"b3", {{"storeID", "s1"}, {"total", 150}, {"status", "closed"}}},
      {"b4", {{"storeID", "s2"}, {"total", 90}, {"status", "closed"}, {"by", {{"name", "Otieno"}}}}},
      {"b5", {{"storeID", 7}, {"total", 90}}},
      {"b6", {{"total", 10}, {"status", "open"}}},
      {"b7", {{"storeID", "s1"}, {"status", "open"}}},
  };
  for (const auto& [id, data] : documents) store->set(bills, id, data);

  struct Case {
    Query query;
    std::vector<std::string> expected;
  };
  // By total the order is 10, 90, 90, 120.5, 150, 300. The two bills at 90 are settled by id, and
  // "b7" has no total and drops out. Descending from 100 upwards gives 300, 150, 120.5.
  const std::vector<Case> cases = {
      {Query(bills), {"b1", "b2", "b3", "b4", "b5", "b6", "b7"}},
      {Query(bills).where("storeID", "==", "s1"), {"b1", "b2", "b3", "b7"}},
      {Query(bills).where("storeID", "==", "s1").where("status", "==", "closed"), {"b2", "b3"}},
      {Query(bills).where("status", "==", "closed").where("storeID", "==", "s1"), {"b2", "b3"}},
      {Query(bills).where("storeID", "==", 7), {"b5"}},
      {Query(bills).where("storeID", "==", "s9"), {}},
      {Query(bills).where("tags", "array-contains", "bar"), {"b1", "b2"}},
      {Query(bills).where("by.name", "==", "Otieno"), {"b4"}},
      {Query(bills).order("total"), {"b6", "b4", "b5", "b2", "b3", "b1"}},
      {Query(bills).where("total", ">=", 100).order("total", true), {"b1", "b3", "b2"}},
      {Query(bills).where("storeID", "==", "s1").order("total").take(2), {"b2", "b3"}},
      {Query(bills).order("total", true).take(3), {"b1", "b3", "b2"}},
  };
  // The reader is made on the event thread and used on another one. It is the only object of the
  // store that this test touches there.
  auto reader = store->workerReader();
  const auto read = onAnotherThread([&] {
    std::vector<std::vector<Document>> results;
    for (const auto& test : cases) results.push_back(reader->query(test.query));
    return results;
  });
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    const auto queried = store->query(cases[i].query);
    EXPECT_EQ(idsOf(queried), cases[i].expected);
    // This stops the test on a difference, because the loop below uses positions in one result to
    // index the other and would run past its end if the sizes differed.
    ASSERT_EQ(idsOf(read[i]), idsOf(queried));
    for (std::size_t d = 0; d < queried.size(); ++d) {
      EXPECT_TRUE(read[i][d].exists);
      EXPECT_EQ(read[i][d].data(), queried[d].data()) << queried[d].id;
    }
  }

  // A write made on the event thread is in the next read.
  store->update(bills, "b7", {FieldChange::set("total", 5)});
  EXPECT_EQ(idsOf(onAnotherThread(
                [&] { return reader->query(Query(bills).where("storeID", "==", "s1").order("total")); })),
            (std::vector<std::string>{"b7", "b2", "b3", "b1"}));

  // A bad condition path, a bad ordering path and a bad collection can all be put into a Query.
  // The reader refuses them when it reads, as the store does.
  for (const auto& bad : {Query(bills).where("a..b", "==", 1), Query(bills).order("a b"), Query("a/b")})
    EXPECT_THROW(onAnotherThread([&] { return reader->query(bad); }), StoreError);
}

// The event thread rewrites every bill of a store in one batch, again and again, while two
// worker threads read them: each read holds every bill whole and all of one batch.
TEST_P(WorkerReaderTest, ReadsRacingWritesSeeOneCommittedVersion) {
  const auto bills = collection("bills");
  constexpr int kBills = 20, kLines = 8, kVersions = 40;
  // Everything in a bill follows from the version: for 3 there are eight lines of 3 and a total of
  // 24. A reader can thus tell from the document alone whether its parts belong together.
  auto version = [&](int v) {
    WriteBatch batch;
    for (int b = 0; b < kBills; ++b)
      batch.set(
          bills, "b" + std::to_string(b),
          {{"storeID", "s1"}, {"version", v}, {"lines", std::vector<int>(kLines, v)}, {"total", v * kLines}});
    return batch;
  };
  // The first version is committed before the workers start, so a read that finds no bills is
  // always a fault.
  ASSERT_TRUE(store->commit(version(0)));

  auto reader = store->workerReader();
  std::atomic<bool> written{false};
  // Each worker writes only to its own entry, and the test reads them after the join. The counters
  // and flags are atomic because the event thread looks at them while the workers run.
  std::vector<std::string> faults[2];
  std::atomic<int> reads[2] = {0, 0};
  std::atomic<bool> stopped[2] = {false, false};
  std::vector<std::thread> workers;
  for (int w = 0; w < 2; ++w) {
    // `w` is copied because the loop variable changes and ends while the thread is still running.
    workers.emplace_back([&, w] {
      int last = -1;
      // The condition comes last, so each worker reads at least once even if all the writing is
      // over before it is scheduled.
      do {
        std::vector<Document> result;
        try {
          result = reader->query(Query(bills).where("storeID", "==", "s1"));
        } catch (const std::exception& e) {
          faults[w].push_back(e.what());
          // Leaving the loop still reaches the line that sets `stopped`. Without that the event
          // thread would wait forever for another read from this worker.
          break;
        }
        if (result.size() != kBills) faults[w].push_back("read " + std::to_string(result.size()) + " bills");
        if (!result.empty()) {
          const int v = result.front().data().value("version", -1);
          // The same version may be seen many times, but a later read must never show an older
          // one.
          if (v < last) faults[w].push_back("went back to version " + std::to_string(v));
          last = v;
          for (const auto& bill : result) {
            const Json& data = bill.data();
            // Each bill is compared with the version of the first one. One bill of version 4
            // beside another of version 5 is therefore a fault, even if each is consistent in
            // itself. The defaults turn a missing field into a reported difference instead of an
            // exception.
            if (data.value("version", -1) != v ||
                data.value("lines", Json()) != Json(std::vector<int>(kLines, v)) ||
                data.value("total", -1) != v * kLines)
              faults[w].push_back(bill.id + " torn or of another batch: " + data.dump());
          }
        }
        ++reads[w];
      } while (!written);
      stopped[w] = true;
    });
  }
  // Each worker reads again before the next batch, so that reads keep meeting writes however
  // the threads are scheduled.
  auto readAgain = [&](int w, int before) { return reads[w] > before || stopped[w]; };
  bool committed = true;
  for (int v = 1; v <= kVersions && committed; ++v) {
    // The counts are taken before the commit, and the loop below waits until each worker has
    // passed its own count or has stopped. Each version therefore brings at least one finished
    // read per worker, which is why the final check can ask for at least 40.
    const int before[2] = {reads[0], reads[1]};
    try {
      committed = store->commit(version(v));
    } catch (const StoreError& e) {
      // The exception is caught here because leaving the test while the worker threads are still
      // running would destroy joinable threads and end the program.
      ADD_FAILURE() << e.what();
      committed = false;
    }
    while (!readAgain(0, before[0]) || !readAgain(1, before[1])) std::this_thread::yield();
  }
  // Must be set before the join, since the workers keep reading until they see it.
  written = true;
  for (auto& worker : workers) worker.join();

  EXPECT_TRUE(committed);
  for (int w = 0; w < 2; ++w) {
    EXPECT_EQ(faults[w], std::vector<std::string>{}) << "worker " << w;
    EXPECT_GE(reads[w], kVersions);
  }
  const auto last = onAnotherThread([&] { return reader->query(Query(bills).where("storeID", "==", "s1")); });
  ASSERT_EQ(last.size(), static_cast<std::size_t>(kBills));
  EXPECT_EQ(last.front().data()["version"], kVersions) << "a read after the last write sees it";
}

TEST_P(WorkerReaderTest, ReaderOutlivesItsStore) {
  const auto items = collection("items");
  store->set(items, "soda", {{"storeID", "s1"}, {"name", "Soda"}});
  // The reader has to keep what it needs for reading by itself. The in-memory database is the
  // hardest case, because its documents must live on for the reader after the store is gone.
  auto reader = store->workerReader();
  store.reset();
  const auto read = onAnotherThread([&] { return reader->query(Query(items).where("storeID", "==", "s1")); });
  ASSERT_EQ(idsOf(read), (std::vector<std::string>{"soda"}));
  EXPECT_EQ(read.front().data()["name"], "Soda");
}

TEST_P(WorkerReaderTest, ReaderReconnectsWhenTheServerCutsItsConnection) {
  if (!isPostgres()) GTEST_SKIP() << "only PostgreSQL connections are cut by a server";
  const auto items = collection("items");
  // A name of its own, so that only this reader's connections are cut.
  const std::string name = "vendrika_test_" + suffix_;
  auto named = openDocumentStore(
      url_ + (url_.find('?') == std::string::npos ? "?" : "&") + "application_name=" + name, dir_, io);
  auto reader = named->workerReader();
  named->set(items, "a", {{"n", 1}});
  // This read comes first so that the reader has a connection whose latest statement is its
  // SELECT. The search below recognises the connection by that text.
  ASSERT_EQ(onAnotherThread([&] { return reader->query(Query(items)); }).size(), 1u);

  PostgresConnection admin(url_);
  const auto cut = admin.execute(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = $1::text AND query "
      "LIKE 'SELECT id, data FROM documents%'",
      {name});
  // Exactly one connection must have been cut. With none the test would pass without having tried
  // a lost connection.
  ASSERT_EQ(cut.rows(), 1);
  named->set(items, "b", {{"n", 2}});
  // The caller sees neither an error nor an old result: the read after the cut returns both
  // documents, including the one written since.
  EXPECT_EQ(idsOf(onAnotherThread([&] { return reader->query(Query(items)); })),
            (std::vector<std::string>{"a", "b"}));
}

// The second name for the fixture gives these tests a suite and a list of backends of their own,
// so the in-memory database can take part here.
INSTANTIATE_TEST_SUITE_P(Backends, WorkerReaderTest, ::testing::Values("sqlite", "memory", "postgresql"),
                         [](const auto& info) { return info.param; });

TEST(DocumentStoreFactory, KeepsTheDocumentsOfADatabaseOfTheEarlierLayout) {
  boost::asio::io_context io;
  const fs::path dir = fs::temp_directory_path() / ("vendrika-earlier-" + randomSuffix());
  fs::create_directories(dir);
  const std::string file = (dir / "vendrika.db").string();
  {
    // Builds the file with the plain SQLite interface, without the store. The block ends with the
    // handle closed, before the store opens the same file.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    const char* earlier =
        "CREATE TABLE documents(collection TEXT NOT NULL, id TEXT NOT NULL, data TEXT NOT NULL, "
        "PRIMARY KEY(collection, id));"
        "INSERT INTO documents VALUES('bills', 'b1', '{\"storeID\":\"s1\",\"active\":true}'),"
        "('bills', 'b2', '{\"storeID\":\"s2\",\"active\":true}'), ('stores', 's1', '{\"name\":\"Duka\"}');";
    EXPECT_EQ(sqlite3_exec(db, earlier, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  // The first opening meets the earlier table, and the second meets the file as the first one left
  // it. Both must answer alike, so whatever opening does to the file must also stand being
  // repeated.
  for (int opening = 0; opening < 2; ++opening) {
    auto store = openDocumentStore("sqlite:" + file, dir, io);
    EXPECT_EQ(store->get("stores", "s1").data(), (Json{{"name", "Duka"}}));
    EXPECT_EQ(idsOf(store->query(Query("bills").where("storeID", "==", "s1"))),
              (std::vector<std::string>{"b1"}));
    EXPECT_EQ(idsOf(store->query(Query("bills").where("active", "==", true))),
              (std::vector<std::string>{"b1", "b2"}));
    // The stored "b2" belongs to s2 and the new one would belong to s1, and the id is refused all
    // the same. As nothing is written, the second opening sees the same documents.
    EXPECT_FALSE(store->create("bills", "b2", {{"storeID", "s1"}})) << "ids stay unique in a collection";
  }
  fs::remove_all(dir);
}

TEST(DocumentStoreFactory, OpensMemoryAndDefaultDatabasesAndRefusesUnknownUrls) {
  boost::asio::io_context io;
  // Only the path is made up here and no directory is created, because the test checks who creates
  // it.
  const fs::path dir = fs::temp_directory_path() / ("vendrika-factory-" + randomSuffix());
  {
    auto memory = openDocumentStore("sqlite::memory:", dir, io);
    memory->set("items", "a", {{"n", 1}});
    EXPECT_TRUE(memory->get("items", "a").exists);
    // An in-memory store leaves no trace on disk, not even an empty directory.
    EXPECT_FALSE(fs::exists(dir));

    // An empty URL means a file named vendrika.db in the data directory. Neither that directory
    // nor its parent exists yet, so opening the store has to create both.
    auto byDefault = openDocumentStore("", dir / "data", io);
    byDefault->set("items", "a", {{"n", 1}});
    EXPECT_TRUE(fs::exists(dir / "data" / "vendrika.db"));
  }
  EXPECT_THROW(openDocumentStore("mysql://db", dir, io), StoreError);
  fs::remove_all(dir);
}

TEST(DocumentStoreFactory, EachMemoryDatabaseIsApart) {
  boost::asio::io_context io;
  // The directory can stay empty because an in-memory database does not use it.
  auto first = openDocumentStore("sqlite::memory:", {}, io);
  auto second = openDocumentStore("sqlite::memory:", {}, io);
  first->set("items", "a", {{"n", 1}});
  EXPECT_FALSE(second->get("items", "a").exists);
  // A reader must look into the database of its own store. The first store's document is visible
  // to the first reader and not to the second, although both stores were opened with the same URL.
  EXPECT_TRUE(second->workerReader()->query(Query("items")).empty());
  EXPECT_EQ(first->workerReader()->query(Query("items")).size(), 1u);
}

}  // namespace
}  // namespace vendrika::cloud
