// Reading every listener again after the database was away: what changed elsewhere meanwhile
// reaches each listener once, what stayed reaches nobody, and a listener opened meanwhile gets
// its first result then. The table underneath can be made unreachable, and written "from
// another process" behind the store's back, so that no change reaches the listeners on its own.
#include "ui/cloud/live_document_store.h"
#include "ui/cloud/sqlite_document_table.h"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace vendrika::cloud {
namespace {

// Stands between the store and the real table. Each operation runs check() before it touches the
// inner table, so while away is set a call throws and leaves the data as it was; once away is
// cleared, the same calls pass straight through.
class OutageTable final : public DocumentTable {
 public:
  // Keeps a reference, not ownership: the inner table has to outlive this wrapper.
  explicit OutageTable(DocumentTable& inner) : inner_(inner) {}
  bool away = false;

  std::optional<std::string> read(const std::string& collection, const std::string& id) override {
    check();
    return inner_.read(collection, id);
  }
  void scan(const std::string& collection, const Narrowing& narrowing,
            const std::function<void(const std::string& id, std::string_view text)>& row) override {
    // Checked before the first row, so an outage set beforehand gives no rows at all rather than
    // some of them.
    check();
    inner_.scan(collection, narrowing, row);
  }
  bool insert(const std::string& collection, const std::string& id, std::string_view text) override {
    check();
    return inner_.insert(collection, id, text);
  }
  void write(const std::string& collection, const std::string& id, std::string_view text) override {
    check();
    inner_.write(collection, id, text);
  }
  void erase(const std::string& collection, const std::string& id) override {
    check();
    inner_.erase(collection, id);
  }
  void transaction(const std::function<void()>& body) override {
    // Checked once, before the body starts. Calls the body makes through this wrapper are checked
    // again one by one.
    check();
    inner_.transaction(body);
  }

 private:
  void check() const {
    if (away) throw StoreUnavailable();
  }
  DocumentTable& inner_;
};

// The using-declaration makes refreshListeners callable from the tests, which decide themselves
// when the listeners are read again.
class CatchingUpStore final : public LiveDocumentStore {
 public:
  using LiveDocumentStore::LiveDocumentStore;
  using LiveDocumentStore::refreshListeners;
};

class ListenerRefreshTest : public ::testing::Test {
 protected:
  // The raw pointer from new goes to the store in the very next initialiser, and the store then
  // owns it. The fixture keeps a copy of the pointer just to switch the outage on and off.
  ListenerRefreshTest()
      : database(openSqliteDocumentDatabase(":memory:")),
        table(new OutageTable(*database.table)),
        store(std::unique_ptr<DocumentTable>(table), database.openReadingTable, io) {}

  // Another process's write: the store hears nothing of it.
  void writeElsewhere(const std::string& collection, const std::string& id, const Json& fields) {
    // Goes to the inner table directly, past the outage check as well, so it works while away is
    // set.
    database.table->write(collection, id, fields.dump());
  }
  void settle() {
    // A poll that runs out of work leaves the io_context stopped; without the restart the next
    // poll would return at once and deliver nothing.
    io.restart();
    io.poll();
  }

  // Members are built in this order and destroyed in reverse: the wrapper needs the database, the
  // store needs the wrapper and the loop, so the store has to come last and go first.
  boost::asio::io_context io;
  SqliteDocumentDatabase database;
  OutageTable* table;  // owned by the store
  CatchingUpStore store;
};

// Each delivery of a listener of changes, as "+id", "~id" or "-id".
struct Deliveries {
  // One inner list per delivery, so the outer size counts deliveries and back() is the latest one.
  std::vector<std::vector<std::string>> changes;
  std::vector<std::string> errors;

  // The callback holds this, so the Deliveries object must stay where it is and outlive its
  // subscription; the tests declare it before the subscription for that reason.
  QueryChangesCallback onNext() {
    return [this](const QuerySnapshot& snapshot) {
      std::vector<std::string> named;
      for (const auto& change : snapshot.changes)
        named.push_back((change.kind == DocumentChange::Kind::Added      ? "+"
                         : change.kind == DocumentChange::Kind::Modified ? "~"
                                                                         : "-") +
                        change.document.id);
      // Makes the comparison independent of the order of changes. In ASCII '+' sorts before '-'
      // and '-' before '~', which is the order expected lists must be written in.
      std::sort(named.begin(), named.end());
      changes.push_back(named);
    };
  }
  ErrorCallback onError() {
    return [this](const std::string& message) { errors.push_back(message); };
  }
};

TEST_F(ListenerRefreshTest, ChangesMadeWhileAwayReachEachListenerOnceAndNothingElseIsDelivered) {
  // The documents are named for what will happen to them. Store s1 has one bill that stays, one
  // that changes and one that goes; everything belonging to s2 stays as it is, to show that its
  // listeners are left alone.
  store.set("bills", "kept", {{"storeID", "s1"}, {"n", 1}});
  store.set("bills", "changed", {{"storeID", "s1"}, {"n", 2}});
  store.set("bills", "gone", {{"storeID", "s1"}, {"n", 3}});
  store.set("bills", "other", {{"storeID", "s2"}, {"n", 4}});
  store.set("stores", "s1", {{"name", "Corner shop"}});
  store.set("stores", "s2", {{"name", "Other shop"}});
  Deliveries s1Bills, s1BillsAgain, s2Bills;
  auto s1 = store.listenChanges(Query("bills").where("storeID", "==", "s1"), s1Bills.onNext(), s1Bills.onError());
  // Same query as the listener before: both must get the later changes, not just one on behalf of
  // the query.
  auto s1Again =
      store.listenChanges(Query("bills").where("storeID", "==", "s1"), s1BillsAgain.onNext(), s1BillsAgain.onError());
  auto s2 = store.listenChanges(Query("bills").where("storeID", "==", "s2"), s2Bills.onNext(), s2Bills.onError());
  std::vector<std::vector<std::string>> s2Plain;
  // A listener of whole results instead of changes; a needless delivery would show as a second
  // list of ids.
  auto s2PlainSubscription = store.listen(Query("bills").where("storeID", "==", "s2"),
                                          [&](const std::vector<Document>& documents) {
                                            std::vector<std::string> ids;
                                            for (const auto& d : documents) ids.push_back(d.id);
                                            s2Plain.push_back(ids);
                                          });
  std::vector<std::string> names1, names2;
  auto store1 = store.listenDocument("stores", "s1", [&](const Document& d) { names1.push_back(text(d.data(), "name")); });
  auto store2 = store.listenDocument("stores", "s2", [&](const Document& d) { names2.push_back(text(d.data(), "name")); });
  // Delivers the first results, so that everything counted from here on comes from the refresh.
  settle();
  ASSERT_EQ(s1Bills.changes.size(), 1u);
  ASSERT_EQ(s2Plain.size(), 1u);

  table->away = true;
  // The failed attempt must not use up anything: the listeners still have to get the full
  // difference from the successful call below.
  EXPECT_THROW(store.refreshListeners(), StoreUnavailable) << "still away: a later call reads them all";
  writeElsewhere("bills", "changed", {{"storeID", "s1"}, {"n", 20}});
  database.table->erase("bills", "gone");
  writeElsewhere("bills", "new", {{"storeID", "s1"}, {"n", 5}});
  writeElsewhere("stores", "s1", {{"name", "Corner shop 2"}});
  table->away = false;

  store.refreshListeners();
  settle();
  // Written in the sorted order that onNext produces. The bill "kept" is absent because its
  // content is the same as before.
  const std::vector<std::string> expected{"+new", "-gone", "~changed"};
  // Two deliveries: the first result and one for the refresh, with all three changes in it
  // together.
  ASSERT_EQ(s1Bills.changes.size(), 2u);
  EXPECT_EQ(s1Bills.changes.back(), expected);
  ASSERT_EQ(s1BillsAgain.changes.size(), 2u);
  EXPECT_EQ(s1BillsAgain.changes.back(), expected);
  EXPECT_EQ(names1, (std::vector<std::string>{"Corner shop", "Corner shop 2"}));
  EXPECT_EQ(s2Bills.changes.size(), 1u) << "nothing changed in it";
  EXPECT_EQ(s2Plain.size(), 1u) << "nothing changed in it";
  EXPECT_EQ(names2.size(), 1u) << "nothing changed in it";

  // Kept up to date as before.
  store.update("bills", "new", {FieldChange::set("n", 6)});
  settle();
  // Reported as modified, not added: the refresh has made "new" part of what the listener already
  // knows.
  EXPECT_EQ(s1Bills.changes.back(), (std::vector<std::string>{"~new"}));
  EXPECT_TRUE(s1Bills.errors.empty());
  EXPECT_TRUE(s2Bills.errors.empty());
}

TEST_F(ListenerRefreshTest, ListenerOpenedWhileAwayWaitsForItsFirstResult) {
  // Stored before the outage, so there is something to find once the table is back.
  store.set("bills", "b1", {{"storeID", "s1"}, {"n", 1}});
  table->away = true;
  Deliveries bills;
  // Opening a listener during the outage must neither throw nor report an error; it just stays
  // without a result.
  auto billsSubscription =
      store.listenChanges(Query("bills").where("storeID", "==", "s1"), bills.onNext(), bills.onError());
  std::vector<Document> present, missing;
  std::vector<std::string> documentErrors;
  auto presentSubscription = store.listenDocument(
      "bills", "b1", [&](const Document& d) { present.push_back(d); },
      [&](const std::string& e) { documentErrors.push_back(e); });
  // This document is not written anywhere in the test.
  auto missingSubscription = store.listenDocument(
      "stores", "none", [&](const Document& d) { missing.push_back(d); },
      [&](const std::string& e) { documentErrors.push_back(e); });
  settle();
  EXPECT_TRUE(bills.changes.empty());
  EXPECT_TRUE(present.empty());
  EXPECT_TRUE(missing.empty());

  table->away = false;
  store.refreshListeners();
  settle();
  ASSERT_EQ(bills.changes.size(), 1u);
  // The bill is older than the listener, yet it counts as added, since a first result reports what
  // it finds as new.
  EXPECT_EQ(bills.changes.back(), (std::vector<std::string>{"+b1"}));
  ASSERT_EQ(present.size(), 1u);
  EXPECT_TRUE(present.back().exists);
  ASSERT_EQ(missing.size(), 1u) << "a missing document is a first result too";
  EXPECT_FALSE(missing.back().exists);
  EXPECT_TRUE(bills.errors.empty());
  EXPECT_TRUE(documentErrors.empty());

  // A second refresh with nothing changed must stay silent, also for the missing document, whose
  // absence has already been delivered.
  store.refreshListeners();
  settle();
  EXPECT_EQ(bills.changes.size(), 1u);
  EXPECT_EQ(present.size(), 1u);
  EXPECT_EQ(missing.size(), 1u);
}

}  // namespace
}  // namespace vendrika::cloud
