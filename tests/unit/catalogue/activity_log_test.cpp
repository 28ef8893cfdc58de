// Every kind of log document: its texts, code, extra fields, and the collection of the mode.
#include "ui/catalogue/activity_log.h"
#include "ui/cloud/store_factory.h"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

using namespace vendrika;

TEST(ActivityLog, EachKindWritesItsTextsIntoTheCollectionOfTheMode) {
  boost::asio::io_context io;
  // The database lives in memory, so the test starts with empty collections and leaves nothing
  // behind.
  auto store = cloud::openDocumentStore("sqlite::memory:", {}, io);
  ActingContext context;
  context.storeId = "s1";
  // With training mode on, the documents have to turn up in `training-logs`, and `logs` has to
  // stay empty.
  context.isTrainingMode = true;
  context.admin = Json{{"details", {{"email", "a@duka.ke"}}}};
  context.clock = [] { return std::int64_t{1715000000000}; };
  const Json bill{{"invoiceNumber", "AB1"}};
  // The logs of bill actions go into the batch of the action.
  cloud::WriteBatch batch;

  struct Case {
    std::string id, action, details;
    int code;
    std::vector<std::string> fields;
  };
  // Each call puts its document into the batch and returns the id it will have, so the ids are
  // known before anything is written. The expected texts are exact, down to doubled and trailing
  // spaces: the stock text names the new figure first, 10 from 12, and the data carries the
  // difference, -2.
  const std::vector<Case> cases = {
      {logAdjustedStock(batch, context, "Soda", 10, 12, Json{{"quantity", -2}}),
       "Adjusted stock to march current status", "Adjusted stock of Soda to 10 from  12  ", 6, {"respondedTo", "data"}},
      {logDeletedSavedItem(batch, context, 2, "Chapati", "AB1", 60, "spilt", bill), "Deleted Saved Item ",
       "Deleted 2 Chapati from invoice: AB1  a total of 60 Reason spilt", 6, {"respondedTo", "data"}},
      {logAddedUniqueItem(batch, context, "Cake"), "Added an unique item", " added Cake", 1, {}},
      {addLogDocument(batch, context, deletedBillRecord(context, "customer left", "bill9")), "Deleted unsettled bill", "customer left",
       9, {"billID", "archivedData"}},
      {logTransferredTableOwnership(batch, context, "a@duka.ke", "b@duka.ke", bill), "Transferred table Ownership",
       "from: a@duka.ke to b@duka.ke", 1, {"respondedTo", "data"}},
      {logArchivedUnsettledBill(batch, context, "AB1", "AB7"), "Archived unsettled bill", "AB1 Billed combined to AB7",
       1, {"archivedData"}},
  };
  // Until this commit the batch is only held in memory; the reads below would find nothing without
  // it.
  EXPECT_TRUE(store->commit(batch));
  for (const auto& c : cases) {
    auto doc = store->get("training-logs", c.id);
    ASSERT_TRUE(doc.exists) << c.action;
    const Json& log = doc.data();
    EXPECT_EQ(log["storeID"], "s1");
    EXPECT_EQ(log["archived"], true);
    EXPECT_EQ(log["active"], false);
    EXPECT_EQ(log["theLog"]["action"], c.action);
    EXPECT_EQ(log["theLog"]["details"], c.details);
    EXPECT_EQ(log["theLog"]["logStatusCode"], c.code);
    EXPECT_EQ(log["theLog"]["admin"], "a@duka.ke");
    // Checks only that the extra fields are present; their content is looked at for one kind
    // below.
    for (const auto& f : c.fields) EXPECT_TRUE(log.contains(f)) << c.action << " " << f;
  }
  // Index 5 is the archived bill, the last entry of the table, so a case inserted before it moves
  // the index.
  auto archived = store->get("training-logs", cases[5].id).data()["archivedData"];
  EXPECT_EQ(archived["action"], "Billed combined");
  EXPECT_EQ(archived["reason"], "AB1 Billed combined to AB7");
  EXPECT_EQ(archived["type"], "bill");
  EXPECT_TRUE(store->query(cloud::Query("logs")).empty());
}
