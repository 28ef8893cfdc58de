// The bulk upload view: a file's rows become items of the open folder with their starting stock,
// read off the event thread and written in batches with the progress shown, and one alert sums
// up what was created, refused and not saved.
#include "tests/ui/app_root_page.h"
#include "ui/catalogue/member_rights.h"
#include "ui/catalogue/pages/bulk_upload_component.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace vendrika;
using namespace vendrika::testing;

namespace {

// Exercises the bulk upload view from the text of a CSV file to the stored items, stocks and
// closing message. The fixture starts the app, signs in to a store and builds the component
// directly for the folder "/Drinks". Tests call uploadFile and then either settle, which carries
// the work to its end, or readFile, which stops once the rows have been handed over so that a test
// can change something before the batches run. Results are checked in three places: the
// component's HTML, the stored collections, and the session's alerts and toasts.
class BulkUploadPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = &startAppRoot(app, "/items");
    signInToStore(app, *root);
    upload = std::make_unique<BulkUploadComponent>(app.session.session(), root->store(), "/Drinks");
  }
  std::string html() {
    runtime::Html html;
    html.mount(*upload, "bulk");
    return html.str();
  }
  // Lets the worker read the file and hands its rows to the view, without running its batches.
  void readFile() {
    // The wait must come before the poll: the rows have to be queued by the worker before the loop
    // is turned, or there is nothing to hand over. The restart lets a loop that has already run
    // out of work be polled again.
    app.cloud().workers->waitIdle();
    app.io.restart();
    app.io.poll();
  }
  std::vector<cloud::Document> stored(const std::string& collection) {
    return app.store().query(cloud::Query(collection).where("storeID", "==", kStoreId));
  }
  // The result points into a document held by `items`, so it is valid only while that vector
  // lives. The first match wins, and null means that no item has the name.
  const Json* itemNamed(const std::vector<cloud::Document>& items, const std::string& name) {
    for (const auto& item : items)
      if (item.data()["name"] == name) return &item.data();
    return nullptr;
  }
  runtime::Overlays& overlays() { return app.session.overlays(); }
  // A file of `rows` valid rows, line 2 onwards.
  static std::string itemsFile(int rows, const std::string& descriptionOfLine250 = "") {
    std::string file = "name,markedPrice,trackStock,startingStock,buyingPrice,description\r\n";
    for (int i = 0; i < rows; ++i)
      file += "Item " + std::to_string(i) + ",100,TRUE,12,60," + (i + 2 == 250 ? descriptionOfLine250 : "") + "\r\n";
    return file;
  }

  AppFixture app;
  shell::AppRoot* root = nullptr;
  // The component is built on the session and store of `app`, so it is declared after it: members
  // are destroyed in reverse order, and the view goes first.
  std::unique_ptr<BulkUploadComponent> upload;
};

}  // namespace

TEST_F(BulkUploadPageTest, RowsBecomeItemsOfTheFolderWithTheirStockAndOneSummary) {
  EXPECT_TRUE(contains(html(), " Make Sure you Title March Items key "));
  EXPECT_TRUE(contains(html(), ">Items:</label>"));
  EXPECT_TRUE(contains(html(), "data-on=\"click:handleFileSelect\""));
  EXPECT_TRUE(contains(html(), "select your items .csv file"));

  upload->uploadFile(
      "name,markedPrice,trackStock,startingStock,buyingPrice,type,id\r\n"
      "Soap,120,TRUE,10,80,,x1\r\n"
      ",50,TRUE,1,1,,\r\n"
      "Wash,300,FALSE,,80,service,\r\n"
      "Tea,45,true,5,30,,\r\n"
      "\r\n");
  EXPECT_TRUE(upload->uploading());
  EXPECT_TRUE(contains(html(), "Reading the file..."));
  EXPECT_FALSE(contains(html(), "handleFileSelect")) << "no second file while one uploads";
  readFile();
  EXPECT_TRUE(contains(html(), "Uploading 0/3"));
  EXPECT_TRUE(stored("items").empty()) << "the batches wait for the event loop";

  app.settle();
  EXPECT_FALSE(upload->uploading());
  EXPECT_FALSE(contains(html(), "Uploading"));
  const auto items = stored("items");
  ASSERT_EQ(items.size(), 3u);
  for (const auto& item : items) {
    EXPECT_EQ(item.data()["folder"], "/Drinks");
    EXPECT_EQ(item.data()["bulkUpload"], true);
    EXPECT_EQ(item.data()["creator"]["by"], kOwnerEmail);
    EXPECT_FALSE(item.data().contains("id"));
  }
  // Wash does not track stock and gives no quantity, yet it gets one stock entry with quantity 1,
  // which carries its buying price.
  const struct {
    const char* name;
    int quantity;
    int buyingPrice;
  } starting[] = {{"Soap", 10, 80}, {"Wash", 1, 80}, {"Tea", 5, 30}};
  for (const auto& s : starting) {
    const Json* item = itemNamed(items, s.name);
    ASSERT_TRUE(item) << s.name;
    ASSERT_EQ((*item)["stocks"].size(), 1u) << s.name;
    EXPECT_EQ((*item)["stocks"][0]["quantity"], s.quantity) << s.name;
    EXPECT_EQ((*item)["stocks"][0]["buyingPrice"], s.buyingPrice) << s.name;
    EXPECT_EQ((*item)["buyingPrice"], s.buyingPrice) << s.name << ": the item keeps its cost";
  }
  EXPECT_EQ(stored("stocks").size(), 3u);
  EXPECT_EQ(root->store().allItems().size(), 3u) << "the live list has them";

  ASSERT_EQ(overlays().alerts().size(), 1u);
  EXPECT_EQ(overlays().alerts()[0].options.header, "Files Uploaded");
  EXPECT_EQ(overlays().alerts()[0].options.message, "3 created, 1 refused: line 3 Enter Item Name!. Columns not taken: id");
  EXPECT_TRUE(overlays().toasts().empty()) << "refusals are in the summary, not one toast each";
  EXPECT_TRUE(contains(html(), "data-on=\"click:handleFileSelect\"")) << "ready for another file";
}

TEST_F(BulkUploadPageTest, ARowTheStoreRefusesIsReportedAndTheOtherBatchesAreWritten) {
  upload->uploadFile(itemsFile(450, std::string(cloud::kMaxDocumentBytes, 'x')));
  app.settle();
  EXPECT_EQ(stored("items").size(), 449u);
  EXPECT_EQ(stored("stocks").size(), 449u);
  ASSERT_EQ(overlays().alerts().size(), 1u);
  EXPECT_EQ(overlays().alerts()[0].options.message,
            "449 created, 0 refused. 1 not saved: line 250 (The document is larger than 1 MiB)");
}

TEST_F(BulkUploadPageTest, ClosingTheViewStopsTheUploadAndNamesTheRowsNotSaved) {
  upload->uploadFile(itemsFile(450));
  readFile();
  // Destroyed after the rows were handed over but before a batch was written, so all 450 are
  // reported. The alert belongs to the session and can therefore still appear when the component
  // is gone.
  upload.reset();
  app.settle();
  EXPECT_TRUE(stored("items").empty());
  ASSERT_EQ(overlays().alerts().size(), 1u);
  EXPECT_EQ(overlays().alerts()[0].options.message,
            "0 created, 0 refused. 450 not saved: lines 2 to 451 (the upload was closed before they were saved)");
}

// The store is handed over while the file is read: its former owner, now a member without
// "Manage Items", makes no item, and the summary says why.
TEST_F(BulkUploadPageTest, AnUploaderWhoMayNoLongerMakeItemsSavesNoRow) {
  upload->uploadFile(itemsFile(250));
  readFile();
  // Comes after the read and before the batches, so the right must be checked when the rows are
  // written, not just when the upload starts. The whole array is replaced by one entry that keeps
  // the same email but has no ownership and just the sale role.
  app.store().update("storesAdmins", kStoreId,
                     {cloud::FieldChange::set("adminsDetails", Json::array({{{"id", 0}, {"owner", false},
                                                                              {"details", {{"email", kOwnerEmail}}},
                                                                              {"roles", {{"sale", true}}}}}))});
  app.settle();
  EXPECT_TRUE(stored("items").empty());
  EXPECT_TRUE(stored("stocks").empty());
  ASSERT_EQ(overlays().alerts().size(), 1u);
  EXPECT_EQ(overlays().alerts()[0].options.message,
            "0 created, 0 refused. 250 not saved: lines 2 to 251 (" + kNoPermission.message + ")");
}

TEST_F(BulkUploadPageTest, AFileThatIsNotTextIsRefusedWithItsLine) {
  upload->uploadFile("name,markedPrice\r\nSoap,120\r\nSalt\xFF,30\r\n");
  app.settle();
  EXPECT_TRUE(stored("items").empty());
  ASSERT_EQ(overlays().alerts().size(), 1u);
  EXPECT_EQ(overlays().alerts()[0].options.header, "The file could not be read");
  // Searching backwards from position 0 can match only at the start, so this checks that the
  // message begins with the line.
  EXPECT_EQ(overlays().alerts()[0].options.message.rfind("line 3", 0), 0u) << overlays().alerts()[0].options.message;
  EXPECT_FALSE(upload->uploading());
}

TEST_F(BulkUploadPageTest, AFileOfMoreRowsThanAllowedIsRefusedWholeAndWritesNothing) {
  upload->uploadFile(itemsFile(static_cast<int>(kMaxUploadRows) + 1));
  app.settle();
  EXPECT_TRUE(stored("items").empty());
  EXPECT_TRUE(stored("stocks").empty());
  ASSERT_EQ(overlays().toasts().size(), 1u);
  EXPECT_EQ(overlays().toasts()[0].options.message, "Upload at most 5,000 items per file!");
  EXPECT_EQ(overlays().toasts()[0].options.position, "top");
  EXPECT_EQ(overlays().toasts()[0].options.color, "danger");
  EXPECT_TRUE(overlays().alerts().empty()) << "no summary: no row was taken";
  EXPECT_FALSE(upload->uploading());
  EXPECT_TRUE(contains(html(), "data-on=\"click:handleFileSelect\"")) << "ready for another file";
}

// Other work waiting on the event thread runs between two batches: a turn of it, queued behind
// each batch, finds one batch more written and shown each time, until the file is written whole.
TEST_F(BulkUploadPageTest, AFileAtTheLimitIsWrittenWholeBatchByBatchWithTheEventLoopTurningBetween) {
  const std::size_t rows = kMaxUploadRows;
  upload->uploadFile(itemsFile(static_cast<int>(rows)));
  readFile();
  std::vector<std::size_t> written;
  std::vector<std::string> shown;
  runtime::Timer turn;
  // The callback refers to itself and to the locals above, so they must outlive the settle below.
  // It queues itself again only while the upload runs; otherwise the loop would never come to
  // rest. Keeping the timer in `turn` holds on to the pending turn.
  std::function<void()> otherWork = [&] {
    written.push_back(stored("items").size());
    const std::string page = html();
    const auto progress = page.find("Uploading ");
    shown.push_back(progress == std::string::npos ? "" : page.substr(progress, page.find('<', progress) - progress));
    if (upload->uploading()) turn = app.session.session().setTimeout(0, otherWork);
  };
  turn = app.session.session().setTimeout(0, otherWork);
  app.settle();

  std::vector<std::size_t> batches;
  std::vector<std::string> progress;
  // Expects one entry per full batch. This relies on the row limit being a multiple of the batch
  // size, as a shorter last batch would not be listed. With batches of 500, for example, it would
  // give 500, 1000 and so on to 5000, and an empty text for the last, when the progress is gone.
  for (std::size_t done = kUploadBatchRows; done <= rows; done += kUploadBatchRows) {
    batches.push_back(done);
    progress.push_back(done < rows ? "Uploading " + std::to_string(done) + "/" + std::to_string(rows) : "");
  }
  EXPECT_EQ(written, batches);
  EXPECT_EQ(shown, progress);
  EXPECT_EQ(stored("stocks").size(), rows);
  ASSERT_EQ(overlays().alerts().size(), 1u);
  EXPECT_EQ(overlays().alerts()[0].options.message, "5000 created, 0 refused");
}
