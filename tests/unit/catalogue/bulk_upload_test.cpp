// The bulk upload's rules: each row's checks in the editor's order with its messages, the item a
// row makes, what the file reader leaves out, the batches written with their starting stock,
// and the one summary.
#include "ui/catalogue/bulk_upload.h"

#include "tests/unit/catalogue/catalogue_store_fixture.h"
#include "ui/catalogue/member_rights.h"

#include <map>

namespace vendrika {
namespace {

// The store, the acting context and the clock's `now` come from the base fixture; this class adds
// the settings of an upload and shortcuts for reading a file and looking at what was written.
class BulkUploadTest : public testing::CatalogueStoreTest {
 protected:
  // The open folder, then whether prices are negotiated; off by default, so a row needs no
  // discount.
  UploadSettings settings{"/Drinks/Soda", false};

  // Takes the file's text, not its path, and writes nothing: the rows reach the store only when a
  // test hands the plan's items on.
  UploadPlan plan(const std::string& file) { return parseCSV(file, settings, context); }
  // The collection is named as it is stored, so the training twins have to be asked for by their
  // own names.
  std::vector<cloud::Document> all(const std::string& collection) {
    return store->query(cloud::Query(collection).where("storeID", "==", "store-1"));
  }
};

// A valid tracked row with a fixed price; each case changes some cells ("" empties a cell).
using Cells = std::map<std::string, std::string>;
// Passes as it stands with the default settings, so a refused case owes its refusal to the cells
// it changes, or to the settings it names.
const Cells kSoap = {{"name", "Soap"}, {"markedPrice", "120"}, {"trackStock", "TRUE"}, {"startingStock", "10"}, {"buyingPrice", "80"}};

// Lays the changes over the valid row, so {"markedPrice", ""} first replaces "120" and is then
// dropped: the field is absent, not an empty text. The line is always 4, the number the refusals
// are expected to carry.
util::CsvRecord rowOf(const Cells& changes) {
  Cells cells = kSoap;
  for (const auto& [name, cell] : changes) cells[name] = cell;
  util::CsvRecord row{4, Json::object()};
  for (const auto& [name, cell] : cells)
    if (!cell.empty()) row.fields[name] = cell;  // as the reader leaves empty cells out
  return row;
}

TEST_F(BulkUploadTest, RowsAreCheckedInTheEditorsOrderWithItsMessages) {
  // Each refused row carries a single reason, that of the first check it fails: without a name and
  // a price it is told of the name. The digit after the marked price message tells cases apart: 0
  // for a missing, zero or unreadable price, 1 for one below zero. Bounds are inclusive: a
  // discount of 120 on a price of 120 passes and 121 does not. Prices compare as numbers, so 9 to
  // 10 is a range although "9" sorts after "10" as text.
  const struct {
    const char* why;
    Cells changes;
    const char* reason;  // "" for a row that passes
    // Some messages serve several cells: "Enter Item Name!" is also the answer to a missing
    // `splitInto`. The column then tells which cell is meant, and it stays empty where the refusal
    // names none.
    const char* column = "";
    // The defaults of this and the next member let most cases end after the reason; a case that
    // sets the folder has to spell out the members before it.
    bool negotiatePrice = false;
    const char* folder = "/Drinks/Soda";
  } cases[] = {
      {"no name", {{"name", ""}}, "Enter Item Name!"},
      {"the name comes first", {{"name", ""}, {"markedPrice", ""}}, "Enter Item Name!"},
      {"outside a folder", {}, "Enter Item Folder!", "", false, ""},
      // varying price
      {"no From", {{"priceVary", "TRUE"}, {"markedPriceTo", "100"}}, "Enter From price correctly!"},
      {"From 0", {{"priceVary", "TRUE"}, {"markedPriceFrom", "0"}, {"markedPriceTo", "100"}}, "Enter From price correctly!"},
      {"From below 0", {{"priceVary", "TRUE"}, {"markedPriceFrom", "-5"}, {"markedPriceTo", "100"}}, "Enter From price correctly!"},
      {"From no number", {{"priceVary", "TRUE"}, {"markedPriceFrom", "fifty"}, {"markedPriceTo", "100"}}, "Enter From price correctly!"},
      {"no To", {{"priceVary", "TRUE"}, {"markedPriceFrom", "50"}}, "Enter To price correctly!"},
      {"From above To", {{"priceVary", "TRUE"}, {"markedPriceFrom", "100"}, {"markedPriceTo", "50"}},
       "To is greater that from in varying price section!"},
      {"From equal to To", {{"priceVary", "TRUE"}, {"markedPriceFrom", "50"}, {"markedPriceTo", "50"}},
       "To is greater that from in varying price section!"},
      {"From below To as numbers, not as text", {{"priceVary", "TRUE"}, {"markedPriceFrom", "9"}, {"markedPriceTo", "10"}}, ""},
      {"a range needs no marked price", {{"priceVary", "TRUE"}, {"markedPriceFrom", "50"}, {"markedPriceTo", "100"}, {"markedPrice", ""}}, ""},
      // fixed price
      {"no marked price", {{"markedPrice", ""}}, "Enter Marked price correctly!0"},
      {"marked price 0", {{"markedPrice", "0"}}, "Enter Marked price correctly!0"},
      {"marked price no number", {{"markedPrice", "12O"}}, "Enter Marked price correctly!0"},
      {"marked price below 0", {{"markedPrice", "-1"}}, "Enter Marked price correctly!1"},
      {"negotiated price without a discount", {}, "enter Maximum Discount and marked price correctly", "", true},
      {"negotiated price with discount 0", {{"maximumDiscount", "0"}}, "enter Maximum Discount and marked price correctly", "", true},
      {"negotiated price with a discount", {{"maximumDiscount", "20"}}, "", "", true},
      {"discount below 0", {{"maximumDiscount", "-5"}}, "enter Maximum Discount and marked price correctly"},
      {"discount no number", {{"maximumDiscount", "some"}}, "enter Maximum Discount and marked price correctly"},
      {"discount over the price", {{"maximumDiscount", "121"}}, "Maximum Discount should be less than marked price"},
      {"discount equal to the price", {{"maximumDiscount", "120"}}, ""},
      // stock and type
      {"tracked without starting stock", {{"startingStock", ""}}, "Enter starting Stock!"},
      {"starting stock 0", {{"startingStock", "0"}}, "Enter starting Stock!"},
      {"starting stock below 0", {{"startingStock", "-3"}}, "Enter starting Stock!"},
      {"starting stock no number", {{"startingStock", "ten"}}, "Enter starting Stock!"},
      {"an id cell does not spare the starting stock", {{"id", "abc"}, {"startingStock", ""}}, "Enter starting Stock!"},
      {"no trackStock cell: tracked, as a new item is", {{"trackStock", ""}, {"startingStock", ""}}, "Enter starting Stock!"},
      {"untracked without a type", {{"trackStock", "FALSE"}}, "Select item type!"},
      {"untracked typed as tracked", {{"trackStock", "FALSE"}, {"type", "track stock"}}, "Select item type!"},
      {"untracked of an unknown type", {{"trackStock", "FALSE"}, {"type", "gift"}}, "Select item type!"},
      {"untracked needs no starting stock", {{"trackStock", "FALSE"}, {"type", "on demand"}, {"startingStock", ""}}, ""},
      // a divisible item
      {"split without splitInto", {{"split", "TRUE"}, {"splitIntoType", "tot"}}, "Enter Item Name!", "splitInto"},
      {"split into 0", {{"split", "TRUE"}, {"splitInto", "0"}, {"splitIntoType", "tot"}}, "Enter Item Name!", "splitInto"},
      {"split without a unit name", {{"split", "TRUE"}, {"splitInto", "24"}}, "Enter Item Name!", "splitIntoType"},
      {"sub-unit without a price", {{"split", "TRUE"}, {"splitInto", "24"}, {"splitIntoType", "tot"}},
       "Enter Marked price correctly!", "childMarkedPrice"},
      {"sub-unit without a discount, even unnegotiated",
       {{"split", "TRUE"}, {"splitInto", "24"}, {"splitIntoType", "tot"}, {"childMarkedPrice", "10"}},
       "enter Maximum Discount and marked price correctly", "childMaximumDiscount"},
      {"sub-unit discount over its price",
       {{"split", "TRUE"}, {"splitInto", "24"}, {"splitIntoType", "tot"}, {"childMarkedPrice", "10"}, {"childMaximumDiscount", "12"}},
       "Maximum Discount should be less than marked price", "childMaximumDiscount"},
      {"a whole divisible item",
       {{"split", "TRUE"}, {"splitInto", "24"}, {"splitIntoType", "tot"}, {"childMarkedPrice", "10"}, {"childMaximumDiscount", "2"}}, ""},
      {"sub-unit range without From",
       {{"split", "TRUE"}, {"splitInto", "24"}, {"splitIntoType", "tot"}, {"priceVary", "TRUE"}, {"markedPriceFrom", "50"},
        {"markedPriceTo", "100"}, {"childMarkedPriceTo", "5"}},
       "Enter From price correctly!", "childMarkedPriceFrom"},
      {"sub-unit range without To",
       {{"split", "TRUE"}, {"splitInto", "24"}, {"splitIntoType", "tot"}, {"priceVary", "TRUE"}, {"markedPriceFrom", "50"},
        {"markedPriceTo", "100"}, {"childMarkedPriceFrom", "5"}},
       "Enter To price correctly!", "childMarkedPriceTo"},
      {"sub-unit range upside down",
       {{"split", "TRUE"}, {"splitInto", "24"}, {"splitIntoType", "tot"}, {"priceVary", "TRUE"}, {"markedPriceFrom", "50"},
        {"markedPriceTo", "100"}, {"childMarkedPriceFrom", "5"}, {"childMarkedPriceTo", "4"}},
       "To is greater that from in varying price section!", "childMarkedPriceFrom"},
      // numbers no check of the row's kind reads are still numbers of 0 or more
      {"buying price below 0", {{"buyingPrice", "-80"}}, "Enter buying price correctly!"},
      {"buying price no number", {{"buyingPrice", "80/="}}, "Enter buying price correctly!"},
      {"a range's bound on a fixed price", {{"markedPriceFrom", "-5"}}, "Enter From price correctly!"},
      {"a marked price beside a range",
       {{"priceVary", "TRUE"}, {"markedPriceFrom", "50"}, {"markedPriceTo", "100"}, {"markedPrice", "-1"}},
       "Enter Marked price correctly!1"},
      {"a sub-unit price on an item that is not divisible", {{"childMarkedPrice", "x"}}, "Enter Marked price correctly!", "childMarkedPrice"},
      {"an infinite price", {{"markedPrice", "Infinity"}}, "Enter Marked price correctly!0"},
      // figures no shop deals in
      {"a price of 1e308", {{"markedPrice", "1e308"}}, "Enter an amount of at most 100,000,000 Ksh", "markedPrice"},
      {"a buying price over the limit", {{"buyingPrice", "100000001"}}, "Enter an amount of at most 100,000,000 Ksh", "buyingPrice"},
      {"a price at the limit", {{"markedPrice", "100000000"}}, ""},
      {"a starting stock over the limit", {{"startingStock", "1000001"}}, "Enter a quantity of at most 1,000,000", "startingStock"},
      {"a starting stock at the limit", {{"startingStock", "1000000"}}, ""},
      {"split into too many",
       {{"split", "TRUE"}, {"splitInto", "2000000"}, {"splitIntoType", "tot"}, {"childMarkedPrice", "10"}, {"childMaximumDiscount", "2"}},
       "Enter a quantity of at most 1,000,000", "splitInto"},
      // TRUE and FALSE in any letter case, nothing else
      {"lower-case true", {{"trackStock", "true"}}, ""},
      {"lower-case false", {{"trackStock", "false"}, {"type", "service"}}, ""},
      {"yes is no boolean", {{"trackStock", "yes"}}, "trackStock must be TRUE or FALSE"},
      {"1 is no boolean", {{"priceVary", "1"}}, "priceVary must be TRUE or FALSE"},
  };
  for (const auto& c : cases) {
    // Set anew for each case, so a negotiated price or an empty folder does not carry over into
    // the next.
    settings = {c.folder, c.negotiatePrice};
    const auto cleaned = cleanItem(rowOf(c.changes), settings, context);
    if (*c.reason == '\0') {
      // The text after << is evaluated only when the check fails, that is, when the row was
      // refused; on an accepted row this std::get would throw.
      EXPECT_TRUE(std::holds_alternative<UploadItem>(cleaned)) << c.why << ": " << std::get<RowRefusal>(cleaned).reason;
    } else {
      // An ASSERT, because reading a refusal out of an accepted row on the next line would throw.
      ASSERT_TRUE(std::holds_alternative<RowRefusal>(cleaned)) << c.why;
      // Line, reason and column are compared together, so the right message against another cell
      // still fails.
      EXPECT_EQ(std::get<RowRefusal>(cleaned), (RowRefusal{4, c.reason, c.column})) << c.why;
    }
  }
}

TEST_F(BulkUploadTest, ARowMakesANewItemOfTheOpenFolderWithItsCellsAsNumbersAndFlags) {
  // Set before the row is cleaned, because the new item takes over the device it was made on.
  context.device = {{"name", "till 1"}};
  // Several cells test what a row may decide. The type "service" gives way to "track stock"
  // because the row is tracked, while `id` and `colour` are dropped. The barcode stays text, so
  // its leading zeros survive, whereas "5.5" and "20" become numbers.
  const auto cleaned = cleanItem(rowOf({{"brand", "Menengai"},
                                        {"barcode", "0061611"},
                                        {"maximumDiscount", "20"},
                                        {"split", "TRUE"},
                                        {"splitInto", "4"},
                                        {"splitIntoType", "bar"},
                                        {"childMarkedPrice", "35"},
                                        {"childMaximumDiscount", "5.5"},
                                        {"type", "service"},
                                        {"id", "old-id"},
                                        {"colour", "green"}}),
                                 settings, context);
  ASSERT_TRUE(std::holds_alternative<UploadItem>(cleaned));
  const UploadItem& upload = std::get<UploadItem>(cleaned);
  EXPECT_EQ(upload.line, 4u);
  // The quantity and the cost travel beside the item, for the stock entry made when it is written.
  // The cost also stays on the item, but the starting stock does not appear in it.
  EXPECT_EQ(upload.startingQuantity, 10);
  EXPECT_EQ(upload.buyingPrice, 80);
  // The new item's fields in their order, then the row's others in file order.
  EXPECT_EQ(upload.item, Json::parse(R"({
    "storeID": "store-1", "name": "Soap", "brand": "Menengai", "barcode": "0061611", "photos": [], "folder": "/Drinks/Soda",
    "trackStock": true, "type": "track stock", "active": true, "public": true, "priceVary": false, "sales": [], "stocks": [],
    "stockAlertOn": false, "split": true, "stockIDs": [], "log": [], "creator": {"by": "amina@duka.ke", "time": 1700000000000},
    "device": {"name": "till 1"}, "buyingPrice": 80, "childMarkedPrice": 35, "childMaximumDiscount": 5.5, "markedPrice": 120,
    "maximumDiscount": 20, "splitInto": 4, "splitIntoType": "bar", "bulkUpload": true})"));
}

// A rich description in the file is stored cleaned: a script in it never reaches the store.
TEST_F(BulkUploadTest, ARowsRichDescriptionIsStoredCleaned) {
  const auto cleaned = cleanItem(rowOf({{"descriptionHTML", "<p onclick=\"steal()\">Cold<script>steal()</script></p>"}}),
                                 settings, context);
  ASSERT_TRUE(std::holds_alternative<UploadItem>(cleaned));
  const std::string stored = text(std::get<UploadItem>(cleaned).item, "descriptionHTML");
  // The words have to survive, so a cleaner that simply emptied the description would not pass.
  // The script element and the click handler are gone from what is stored.
  EXPECT_NE(stored.find("Cold"), std::string::npos);
  EXPECT_EQ(stored.find("script"), std::string::npos);
  EXPECT_EQ(stored.find("onclick"), std::string::npos);
}

TEST_F(BulkUploadTest, TheFileGivesRowsByLineWithQuotedCommasBlankLinesSkippedAndUnusedColumnsNamed) {
  const UploadPlan read = plan(
      "\xEF\xBB\xBFname,id,markedPrice,trackStock,startingStock,buyingPrice,folder,colour\r\n"
      "\"Soap, bar\",abc,120,TRUE,10,80,/Other,green\r\n"
      "\r\n"
      ",,50,TRUE,1,1,,\r\n"
      "Salt,,30,FALSE,,20,,\r\n"
      "Tea,,45,TRUE,5,30,,\r\n"
      "\r\n");
  ASSERT_EQ(read.items.size(), 2u);
  EXPECT_EQ(read.items[0].line, 2u);
  EXPECT_EQ(read.items[0].item["name"], "Soap, bar");
  EXPECT_EQ(read.items[0].item["folder"], "/Drinks/Soda") << "every row goes to the open folder";
  EXPECT_FALSE(read.items[0].item.contains("id"));
  EXPECT_FALSE(read.items[0].item.contains("colour"));
  EXPECT_EQ(read.items[1].line, 6u);
  EXPECT_EQ(read.refused, (std::vector<RowRefusal>{{4, "Enter Item Name!", ""}, {5, "Select item type!", ""}}))
      << "blank lines are neither rows nor refusals";
  // Listed in header order. `folder` is among them although the items have one, because that comes
  // from the settings and not from the file.
  EXPECT_EQ(read.columnsNotTaken, (std::vector<std::string>{"id", "folder", "colour"}));

  // A file with a header alone and an empty file are both valid plans without items; a quote left
  // open throws instead of giving back a partial plan.
  EXPECT_TRUE(plan("name,markedPrice\r\n").items.empty());
  EXPECT_TRUE(plan("").columnsNotTaken.empty());
  EXPECT_THROW(plan("name\r\n\"Soap\r\n"), util::CsvError);
}

// A file of valid rows, `rows` of them, line 2 onwards.
std::string rowsFile(std::size_t rows) {
  // There is no `trackStock` column, so the rows count as tracked and need the starting stock
  // given here.
  std::string file = "name,markedPrice,startingStock\n";
  for (std::size_t i = 0; i < rows; ++i) file += "Item " + std::to_string(i) + ",100,5\n";
  return file;
}

TEST_F(BulkUploadTest, AFileOfMoreRowsThanAllowedIsRefusedWholeWithoutReadingThemAll) {
  // The two line ends added after the last allowed row must not push the file over the limit.
  const UploadPlan atTheLimit = plan(rowsFile(kMaxUploadRows) + "\n\n");
  EXPECT_EQ(atTheLimit.refusal, std::nullopt) << "blank lines are no rows";
  EXPECT_EQ(atTheLimit.items.size(), kMaxUploadRows);

  // What follows the row after the last allowed is not read: a quote never closed there is not
  // found, and the rows past it are never held.
  for (const std::string& over : {rowsFile(kMaxUploadRows + 1), rowsFile(kMaxUploadRows + 1) + "\"never closed\n",
                                  rowsFile(20 * kMaxUploadRows)}) {
    // The second file would throw a CsvError if it were read to its end, so getting a plan back at
    // all shows that reading stopped in time.
    const UploadPlan refused = plan(over);
    EXPECT_EQ(refused.refusal, "Upload at most 5,000 items per file!");
    // Neither items nor row refusals are left in the plan, so a caller cannot upload the first
    // part of a file that was refused as a whole.
    EXPECT_TRUE(refused.items.empty());
    EXPECT_TRUE(refused.refused.empty());
  }
  EXPECT_EQ(tooManyRowsMessage(), "Upload at most 5,000 items per file!");
}

TEST_F(BulkUploadTest, ABatchTakesFiftyRowsOrFewerLongOnes) {
  // Only the byte count is filled in: the batch size follows from it and from the number of rows,
  // so the items themselves can stay empty.
  auto rowsOf = [](std::vector<std::size_t> bytes) {
    std::vector<UploadItem> rows(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) rows[i].bytes = bytes[i];
    return rows;
  };
  const struct {
    const char* what;
    std::vector<UploadItem> rows;
    std::size_t batch;
  } cases[] = {
      {"short rows", rowsOf(std::vector<std::size_t>(250, 80)), kUploadBatchRows},
      {"the last rows", rowsOf(std::vector<std::size_t>(30, 80)), 30},
      {"rows whose text fills a batch before fifty", rowsOf(std::vector<std::size_t>(250, 8192)), 32},
      {"a row longer than a batch holds goes alone", rowsOf({kUploadBatchBytes + 1, 10, 10}), 1},
      {"no rows", {}, 0},
  };
  // Whichever limit is met first ends the batch. Rows of 8192 bytes stop at 32, which is 262144
  // bytes, because a 33rd would go over. A row too long for any batch still gives 1 and not 0, so
  // a caller that removes what it has written keeps moving on.
  for (const auto& c : cases) EXPECT_EQ(nextBatchSize(c.rows), c.batch) << c.what;
  // "Soap", "120", "10" and "Duka" are 4 + 3 + 2 + 4 = 13 bytes; the commas and the header are not
  // counted.
  EXPECT_EQ(plan("name,markedPrice,startingStock,brand\nSoap,120,10,Duka\n").items[0].bytes, 13u)
      << "a row's text is its cells'";
}

// A tracked row and an untracked one, each with its starting stock at the row's buying price.
TEST_F(BulkUploadTest, ABatchWritesEachItemWithItsStartingStock) {
  // Soap leaves its type empty and gets one from being tracked. Wash is untracked and has no
  // starting stock, but it has a cost that must not be lost.
  const UploadPlan read = plan("name,markedPrice,trackStock,startingStock,buyingPrice,type\n"
                               "Soap,120,TRUE,10,80,\n"
                               "Wash,300,FALSE,,80,service\n");
  ASSERT_EQ(read.items.size(), 2u);
  // The clock moves between reading and writing, so the two times can be told apart: the item
  // keeps 1700000000000 as its creation, while its stock is dated 1700000005000.
  now += 5000;
  const UploadedItems uploaded = uploadToFirebase(*store, context, read.items);
  EXPECT_EQ(uploaded.refusal, std::nullopt);
  // The ids come back in the order of the rows, which the loop relies on when it expects 10 for
  // the first and 1 for the second.
  const std::vector<std::string>& ids = uploaded.ids;
  ASSERT_EQ(ids.size(), 2u);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const Json item = store->get("items", ids[i]).data();
    EXPECT_FALSE(item.contains("startingStock"));
    EXPECT_EQ(item["buyingPrice"], 80) << "the cost a line falls back to once the first lot no longer fits the stock";
    EXPECT_EQ(item["bulkUpload"], true);
    EXPECT_EQ(item["creator"]["time"], 1700000000000) << "created when the file was read";
    const auto ledger = store->query(cloud::Query("stocks").where("itemID", "==", ids[i]));
    // One entry per item: the check guards the index below and would also catch a stock written
    // twice.
    ASSERT_EQ(ledger.size(), 1u);
    const double quantity = i == 0 ? 10 : 1;  // an untracked item records its cost with one unit
    EXPECT_EQ(ledger[0].data(), (Json{{"quantity", quantity}, {"itemID", ids[i]}, {"storeID", "store-1"},
                                      {"adminEmail", "amina@duka.ke"}, {"buyingPrice", 80},
                                      {"supplier", {{"name", nullptr}, {"phone", nullptr}}}, {"time", now}}));
    // The item repeats its ledger entry under that document's id, so quantity, cost and time have
    // to agree in both places.
    EXPECT_EQ(item["stocks"], (Json::array({{{"stockID", ledger[0].id}, {"quantity", quantity}, {"buyingPrice", 80}, {"time", now}}})));
  }
  EXPECT_EQ(store->get("items", ids[0]).data()["type"], "track stock");
  EXPECT_EQ(store->get("items", ids[1]).data()["trackStock"], false);
  EXPECT_EQ(store->get("items", ids[1]).data()["type"], "service");
}

TEST_F(BulkUploadTest, TrainingModeWritesOnlyTheTrainingTwins) {
  // Set before the file is read and written, since both steps are given this context.
  context.isTrainingMode = true;
  uploadToFirebase(*store, context, plan("name,markedPrice,startingStock\nSoap,120,10\n").items);
  EXPECT_EQ(all("training-items").size(), 1u);
  EXPECT_EQ(all("training-stocks").size(), 1u);
  // The real collections are checked as well, because a write to both places would satisfy the two
  // counts above.
  EXPECT_TRUE(all("items").empty());
  EXPECT_TRUE(all("stocks").empty());
}

// A document over the store's size limit sinks its batch; the batch is then tried row by row, so
// only that row is lost, and it is reported with the store's error.
TEST_F(BulkUploadTest, ARefusedBatchCostsOnlyTheRowsTheStoreRefuses) {
  // The description alone is one byte over the limit, so its document is too large whatever the
  // other fields take up.
  const std::string huge(cloud::kMaxDocumentBytes + 1, 'x');
  const UploadPlan read = plan("name,markedPrice,startingStock,description\n"
                               "Soap,120,10,\n"
                               "Salt,30,5," + huge + "\n"
                               "Tea,45,5,\n");
  ASSERT_EQ(read.items.size(), 3u);
  // The store's refusal comes out as an exception here, unlike a missing right, which is returned
  // in the result. Soap and Tea are lost with Salt, since the three share one batch.
  EXPECT_THROW(uploadToFirebase(*store, context, read.items), cloud::StoreError);
  EXPECT_TRUE(all("items").empty()) << "a batch is written whole or not at all";
  EXPECT_TRUE(all("stocks").empty());

  UploadOutcome outcome;
  // The same rows again, still unwritten after the failed batch. The results are added to
  // `outcome`, which the caller passes in.
  saveBatch(*store, context, read.items, outcome);
  EXPECT_EQ(outcome.created, 2u);
  ASSERT_EQ(outcome.unsaved.size(), 1u);
  EXPECT_EQ(outcome.unsaved[0].firstLine, 3u);
  EXPECT_EQ(outcome.unsaved[0].rows, 1u);
  EXPECT_EQ(outcome.unsaved[0].error, "The document is larger than 1 MiB");
  EXPECT_EQ(all("items").size(), 2u);
  // Two items and two stock entries: the lost row leaves no stock behind without its item.
  EXPECT_EQ(all("stocks").size(), 2u);
}

// A member whose "Manage Items" was taken away makes no items, and the rows are not tried one by
// one: each would be refused alike.
TEST_F(BulkUploadTest, AMemberWhoMayNotMakeItemsWritesNoRow) {
  // The clerk is given two stock rights but not the one for making items. Reading the file below
  // still works, as the right matters only when rows are written.
  storeClerk({"addStock", "countStock"});
  const UploadPlan read = plan("name,markedPrice,startingStock\nSoap,120,10\nSalt,30,5\n");
  UploadOutcome outcome;
  saveBatch(*store, context, read.items, outcome);
  // The refusal concerns the batch and not a row, so it is kept apart from `unsaved`, and nothing
  // is counted as created.
  EXPECT_EQ(outcome.refusal, kNoPermission);
  EXPECT_EQ(outcome.created, 0u);
  EXPECT_TRUE(outcome.unsaved.empty()) << "the caller counts the rows it gives up";
  EXPECT_TRUE(all("items").empty());
  EXPECT_TRUE(all("stocks").empty());
}

TEST_F(BulkUploadTest, OneSummaryNamesRefusedLinesUnsavedRowsAndColumnsNotTaken) {
  UploadOutcome outcome;
  outcome.created = 3;
  // With nothing refused, unsaved or left out, the message is the count alone, without any of the
  // later parts.
  EXPECT_EQ(uploadSummary(outcome), (AlertText{"Files Uploaded", "", "3 created, 0 refused", {"OK"}}));

  // Two refusals with the same message: the second names its column, which the summary adds in
  // brackets, while the first gets none.
  outcome.refused = {{4, "Enter Item Name!", ""}, {7, "Enter Item Name!", "splitInto"}};
  outcome.unsaved = {{202, 401, 200, "database is locked"}, {405, 405, 1, "The document is larger than 1 MiB"}};
  outcome.columnsNotTaken = {"id", "colour"};
  EXPECT_EQ(uploadSummary(outcome).message,
            "3 created, 2 refused: line 4 Enter Item Name!, line 7 Enter Item Name! (splitInto). "
            "201 not saved: lines 202 to 401 (database is locked), line 405 (The document is larger than 1 MiB). "
            "Columns not taken: id, colour");

  // Started afresh, so that the counts and columns from above do not show up in this message.
  outcome = UploadOutcome{};
  for (std::size_t line = 2; line < 2 + kSummaryEntries + 5; ++line) outcome.refused.push_back({line, "Enter starting Stock!", ""});
  const std::string message = uploadSummary(outcome).message;
  // rfind with position 0 matches only at the start of the message. The count there is the full
  // 15, although fewer lines are named.
  EXPECT_EQ(message.rfind("0 created, 15 refused: line 2 Enter starting Stock!, ", 0), 0u) << message;
  EXPECT_NE(message.find("line 11 Enter starting Stock!, …"), std::string::npos) << message;
  EXPECT_EQ(message.find("line 12"), std::string::npos) << message;
}

}  // namespace
}  // namespace vendrika
