// The items page: the tiles of the root and of a folder, making, renaming and deleting folders
// with every refusal, a folder removed by another device, paging by the window width, the
// search, and the controls a member finds by the rights the store gives them.
#include "tests/ui/app_root_page.h"
#include "tests/unit/xlsx_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

using namespace vendrika;
using namespace vendrika::testing;

namespace {

// Opens the items page at a chosen window width as the owner or as a member, fires the page's
// handlers, and checks both the HTML and the stored documents. Folders are named by their position
// within the level shown, so the meaning of "0" depends on the folders opened before it. Dialogs
// are answered through the overlays, and the page stays the same object while other devices are
// imitated by direct writes to the store. Tests begin by calling open, since the root pointer and
// the folder tree are set there.
constexpr const char* kPage = "root/items";

class ItemsPageTest : public ::testing::Test {
 protected:
  // The page of the owner, or of a member holding `memberRoles`.
  void open(int windowWidth = 1280, const Json& memberRoles = nullptr) {
    root = &startAppRoot(app, "/items", windowWidth);
    if (memberRoles.is_null()) signInToStore(app, *root);
    else signInAsMember(app, *root, memberRoles);
    // Two levels deep at position 0: Drinks holds Soda at "0", which holds Cans, and Sodas at "1".
    // One name being the beginning of the other matters to the rename test.
    app.store().update("stores", kStoreId, {cloud::FieldChange::set("folders", Json::parse(R"([
      {"name": "Drinks", "subFolders": [{"name": "Soda", "subFolders": [{"name": "Cans", "subFolders": []}]},
                                        {"name": "Sodas", "subFolders": []}]}])"))});
    app.settle();
  }
  // The extra fields are merged last, so a test can override a default as well as add to it. An
  // empty folder places the item at the root.
  std::string addItem(const std::string& name, const std::string& folder, Json more = Json::object()) {
    Json item{{"storeID", kStoreId}, {"active", true}, {"name", name}, {"folder", folder}, {"type", "track stock"},
              {"trackStock", true}, {"markedPrice", 100}};
    item.update(more);
    const std::string id = app.store().add("items", item);
    app.settle();
    return id;
  }
  // Reads the folders as stored, so a check does not depend on what the page has drawn.
  Json tree() { return app.store().get("stores", kStoreId).data()["folders"]; }
  // maxItems as the page's endless-scroll trigger carries it.
  bool showsAtMost(int maxItems) {
    // The trigger is only in the HTML while there is more to load, so this is false for a list
    // shown whole.
    return contains(html(), "data-on=\"visible:loadMore\" data-arg=\"" + std::to_string(maxItems) + "\"");
  }
  std::string html() { return app.session.html(); }
  void fire(const std::string& handler, const std::string& arg = "") {
    runtime::Event event;
    event.arg = arg;
    app.session.fireOn(kPage, handler, event);
    app.settle();
  }
  runtime::Overlays& overlays() { return app.session.overlays(); }
  // Types the folder name into the open alert and presses its button.
  void answer(const std::string& name, const std::string& button) {
    // Typing has to come before the press, which hands the entered values to the dialog's handler.
    // A refused name leaves the dialog open, and the next call can answer it again.
    overlays().typeIntoAlert("folderName", name);
    overlays().pressAlertButton(button);
    app.settle();
  }

  AppFixture app;
  shell::AppRoot* root = nullptr;
};

// Returns the labels of the tiles with this class in page order, skipping an icon in front of the
// label. The class goes into the pattern unescaped, so it should hold no characters special to
// regular expressions. No match gives an empty list.
std::vector<std::string> tileTexts(const std::string& html, const std::string& cssClass) {
  const std::regex tile("class=\"" + cssClass + "\"[^>]*>(?:<svg[^>]*>.*?</svg>)?<span>([^<]*)</span>");
  std::vector<std::string> texts;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), tile); it != std::sregex_iterator(); ++it)
    texts.push_back((*it)[1]);
  return texts;
}

}  // namespace

TEST_F(ItemsPageTest, TheRootAndAFolderShowTheirFoldersItemsAndActions) {
  open();
  addItem("Water", "");
  addItem("Fanta", "/Drinks/Soda");
  EXPECT_TRUE(contains(html(), "Select Folder"));
  EXPECT_TRUE(contains(html(), "<span class=\"folder-name\">Drinks</span>"));
  EXPECT_TRUE(contains(html(), "Water"));
  EXPECT_FALSE(contains(html(), "Fanta")) << "items of sub-folders are not shown in the parent";
  // Comparing the whole list also proves what is absent: the root offers neither a new item nor a
  // bulk upload.
  EXPECT_EQ(tileTexts(html(), "action-tile"), (std::vector<std::string>{"New Folder", "download inventory"}));

  fire("openFolder", "0");
  // The second "0" counts within Drinks and so opens Soda.
  fire("openFolder", "0");
  EXPECT_TRUE(contains(html(), ": items /Drinks/Soda"));
  EXPECT_TRUE(contains(html(), "Fanta"));
  EXPECT_EQ(tileTexts(html(), "action-tile"), (std::vector<std::string>{"New Folder", "New Item", "Bulk Upload"}));
  EXPECT_FALSE(contains(html(), "Water"));
  fire("backFolder");
  EXPECT_TRUE(contains(html(), ": items /Drinks"));

  // Another device removes Sodas while this page is inside it: the page shows the level it can.
  fire("openFolder", "1");
  EXPECT_TRUE(contains(html(), ": items /Drinks/Sodas"));
  // The new tree has no Sodas, and Cans comes without a subFolders list, which the page has to
  // cope with too.
  app.store().update("stores", kStoreId, {cloud::FieldChange::set("folders", Json::parse(R"([
    {"name": "Drinks", "subFolders": [{"name": "Soda", "subFolders": [{"name": "Cans"}]}]}])"))});
  app.settle();
  EXPECT_TRUE(contains(html(), ": items /Drinks"));
  // Needed next to the check above, because "/Drinks" is also the beginning of "/Drinks/Sodas" and
  // would be found either way.
  EXPECT_FALSE(contains(html(), ": items /Drinks/Sodas"));
}

TEST_F(ItemsPageTest, NewFoldersAreTrimmedUniqueAndNeverEmpty) {
  open();
  fire("newFolder");
  // The spaces at the ends go and the slash becomes a dash, since a slash separates the levels of
  // a folder path and would make one name look like two.
  answer("  Wines/Spirits ", "Create");
  EXPECT_EQ(tree()[1]["name"], "Wines-Spirits");

  fire("newFolder");
  // Only spaces, so nothing is left after trimming.
  answer("   ", "Create");
  ASSERT_FALSE(overlays().toasts().empty());
  EXPECT_EQ(overlays().toasts().back().options.message, "Folder Name Can't be empty!");
  EXPECT_EQ(overlays().toasts().back().options.color, "danger");
  ASSERT_EQ(overlays().alerts().size(), 1u) << "the dialog stays for another name";
  // Differs from the existing Drinks only in its first letter's case: names are compared without
  // regard to case.
  answer("drinks", "Create");
  ASSERT_EQ(overlays().alerts().size(), 1u);
  EXPECT_EQ(overlays().alerts().back().options.message, "Folder: drinks already exist");
  // Drinks and Wines-Spirits, so neither refused name was written.
  EXPECT_EQ(tree().size(), 2u);

  // Inside a folder the new one goes one level down.
  overlays().pressAlertButton(std::size_t{0});
  fire("openFolder", "0");
  fire("newFolder");
  answer("Juice", "Create");
  // Position 2, behind Soda and Sodas: a new folder is appended to its level.
  EXPECT_EQ(tree()[0]["subFolders"][2]["name"], "Juice");
  EXPECT_TRUE(contains(html(), "<span class=\"folder-name\">Juice</span>"));
}

TEST_F(ItemsPageTest, ARenameMovesTheFolderItsItemsAndItsSubFoldersItemsButNotASibling) {
  open();
  // One item in the folder itself, one in a folder below it, and one in a sibling whose path
  // starts with the same letters.
  const std::string fanta = addItem("Fanta", "/Drinks/Soda");
  const std::string can = addItem("Can", "/Drinks/Soda/Cans");
  const std::string sprite = addItem("Sprite", "/Drinks/Sodas");
  fire("openFolder", "0");
  fire("folderMenu", "1");
  fire("renameFolder", "1");
  // Sodas is being renamed to a name its neighbour Soda already has in another case, so it is
  // refused.
  answer("soda", "rename");
  EXPECT_EQ(overlays().alerts().back().options.message, "Folder: soda already exist") << "a change of case only";
  overlays().pressAlertButton("okay");
  fire("folderMenu", "0");
  fire("renameFolder", "0");
  answer("Pop", "rename");
  EXPECT_EQ(tree()[0]["subFolders"][0]["name"], "Pop");
  // The old path is replaced as a whole level: "/Drinks/Soda" becomes "/Drinks/Pop" and
  // "/Drinks/Soda/Cans" becomes "/Drinks/Pop/Cans". Matching on bare letters would also have
  // turned "/Drinks/Sodas" into "/Drinks/Pops".
  EXPECT_EQ(app.store().get("items", fanta).data()["folder"], "/Drinks/Pop");
  EXPECT_EQ(app.store().get("items", can).data()["folder"], "/Drinks/Pop/Cans");
  EXPECT_EQ(app.store().get("items", sprite).data()["folder"], "/Drinks/Sodas");
}

TEST_F(ItemsPageTest, OnlyAnEmptyFolderIsDeleted) {
  open();
  // The item sits two levels below Drinks, so Soda is refused for its sub-folder and Cans for its
  // item.
  addItem("Fanta", "/Drinks/Soda/Cans");
  fire("openFolder", "0");
  fire("folderMenu", "0");
  fire("deleteFolder", "0");
  ASSERT_EQ(overlays().alerts().size(), 1u);
  EXPECT_EQ(overlays().alerts().back().options.message, "The Folder contains a subfolder");
  overlays().pressAlertButton("ok");
  // Enters Soda, where "0" now means Cans.
  fire("openFolder", "0");
  fire("folderMenu", "0");
  fire("deleteFolder", "0");
  EXPECT_EQ(overlays().alerts().back().options.message, "The Folder contains an item");
  overlays().pressAlertButton("ok");
  fire("backFolder");
  fire("folderMenu", "1");
  // Back in Drinks, "1" is Sodas. An empty folder goes without any further question.
  fire("deleteFolder", "1");
  EXPECT_EQ(tree()[0]["subFolders"].size(), 1u) << "Sodas was empty";
}

TEST_F(ItemsPageTest, ListsGrowByTheWindowWidthInTilesAndByRowsInLists) {
  open(1280);
  for (int i = 0; i < 150; ++i) addItem("Item " + std::to_string(i), "");
  // Counts the tiles by their class in the rendered page. The HTML is fetched anew for each
  // search, and the positions stay valid because nothing changes the page in between.
  auto tiles = [&] {
    std::size_t count = 0;
    for (std::size_t at = html().find("class=\"item-thumbnail\""); at != std::string::npos;
         at = html().find("class=\"item-thumbnail\"", at + 1))
      ++count;
    return count;
  };
  EXPECT_EQ(tiles(), 30u) << "30 when the page opens";
  fire("setItemsView", "all");
  EXPECT_EQ(tiles(), 64u);
  // The end in view grows the list once, 300 ms later, however often the browser says so.
  fire("loadMore");
  fire("loadMore");
  // Two events have arrived and the list has not grown yet: the growth waits for the timer.
  EXPECT_EQ(tiles(), 64u);
  app.advance(300);
  // One step of 64 and not two, so the second event was absorbed by the first one's wait.
  EXPECT_EQ(tiles(), 128u);
  EXPECT_TRUE(showsAtMost(128));
  fire("setGridListView", "list");
  // Switching the view starts the count again with the step for lists, 24, and the next load makes
  // it 48.
  EXPECT_TRUE(showsAtMost(24));
  fire("loadMore");
  app.advance(300);
  EXPECT_TRUE(showsAtMost(48));

  // A list shown whole, and an item's short history, have no trigger to fire again and again.
  fire("setGridListView", "grid");
  // The loop ends when the trigger disappears. The limit of four rounds keeps a trigger that never
  // goes from running on for ever; the checks below would then fail.
  for (int i = 0; i < 4 && contains(html(), "visible:loadMore"); ++i) {
    fire("loadMore");
    app.advance(300);
  }
  // The step would allow more, but there are only 150 items.
  EXPECT_EQ(tiles(), 150u);
  EXPECT_FALSE(contains(html(), "visible:loadMore"));
  // The item is added first and its id passed on; it has no stock or sales, so its history is
  // short.
  fire("openItem", addItem("Soda", ""));
  EXPECT_FALSE(contains(html(), "visible:updateMaxTrans"));
  fire("closeItem");
  fire("setGridListView", "list");

  // The column headings sort; an event naming no sort key changes nothing.
  fire("sortBy", "name");
  fire("sortBy", "passwordHash");
  // Still the key from the event before, and still ascending: the unknown key neither replaced it
  // nor turned the order round.
  EXPECT_EQ(root->store().filterSettings.key, "name");
  EXPECT_FALSE(root->store().filterSettings.desc);
}

TEST_F(ItemsPageTest, TheItemViewAdjustsStockToACountAndFeaturesAtMostTwelveItems) {
  open();
  // Starts with six in stock, the figure the count is compared with.
  const std::string soda = addItem("Soda", "", Json{{"stocks", {{{"quantity", 6}, {"time", 1}, {"buyingPrice", 40}}}}});
  fire("openItem", soda);
  ASSERT_TRUE(contains(html(), "Stock History"));
  fire("itemMenu");
  fire("resetStock");
  // Each answer is tried in the same dialog: below zero, above the limit, then a usable count.
  overlays().typeIntoAlert("counted", "-2");
  overlays().pressAlertButton("Ok");
  app.settle();
  EXPECT_EQ(overlays().alerts().back().options.header, "Adjust Stock") << "a negative count stays in the dialog";
  overlays().typeIntoAlert("counted", "2000000");
  overlays().pressAlertButton("Ok");
  app.settle();
  // The error is kept under the name of the field it belongs to, so the dialog can show it there.
  EXPECT_EQ(overlays().alerts().back().entered.errors.at("counted"), "Enter a quantity of at most 1,000,000")
      << "so does a count no shop makes";
  overlays().typeIntoAlert("counted", "4");
  overlays().pressAlertButton("Ok");
  app.settle();
  // A valid count leads to a second question, and the adjustment is written only when that is
  // answered.
  EXPECT_EQ(overlays().alerts().back().options.message, "Confirm the correct Stock is 4");
  overlays().pressAlertButton("Ok");
  app.settle();
  EXPECT_FALSE(contains(html(), "Stock History")) << "the item view closes";
  const Json stocks = app.store().get("items", soda).data()["stocks"];
  ASSERT_EQ(stocks.size(), 2u);
  // The count is stored as a difference: 4 counted minus 6 on record is -2, added as a new entry
  // behind the first. The earlier record stays, so the history remains complete.
  EXPECT_EQ(stocks[1]["quantity"], -2);
  EXPECT_EQ(stocks[1]["adjustStock"], true);

  // Twelve featured already: the thirteenth asks, then the oldest leaves.
  Json featured = Json::array();
  for (int i = 0; i < 12; ++i)
    featured.push_back(addItem("Featured " + std::to_string(i), "", Json{{"featured", true}}));
  // Being featured is kept in two places, a flag on the item and an ordered list on the store. The
  // setup fills both, as the page has to change both together.
  app.store().update("stores", kStoreId, {cloud::FieldChange::set("featuredItems", featured)});
  app.settle();
  fire("openItem", soda);
  fire("toggleFeaturedItem");
  EXPECT_EQ(overlays().alerts().back().options.header, "you can only feature upto 12 items");
  overlays().pressAlertButton("Ok");
  app.settle();
  const Json list = app.store().get("stores", kStoreId).data()["featuredItems"];
  // The length stays at twelve: the first id left from the front and soda joined at the back, so
  // the former second is now first.
  ASSERT_EQ(list.size(), 12u);
  EXPECT_EQ(list.back(), soda);
  EXPECT_EQ(list.front(), featured[1]);
  EXPECT_EQ(app.store().get("items", soda).data()["featured"], true);
  // The item pushed out also loses its flag, otherwise it would claim a place the store's list no
  // longer gives it.
  EXPECT_EQ(app.store().get("items", featured[0].get<std::string>()).data()["featured"], false);
  fire("toggleFeaturedItem");
  EXPECT_EQ(app.store().get("stores", kStoreId).data()["featuredItems"].size(), 11u) << "a second tap takes it out";
}

// A waiter may sell and count: nothing on the page creates, changes or deletes an item, receives
// stock or sets the threshold, and the hidden controls cannot be fired. What the owner gives
// shows at once.
TEST_F(ItemsPageTest, AMemberFindsOnlyTheControlsOfTheRightsTheStoreGivesThem) {
  open(1280, {{"sale", true}, {"countStock", true}});
  const std::string soda = addItem("Soda", "/Drinks", Json{{"buyingPrice", 40}, {"stocks", {{{"quantity", 6}, {"time", 1}, {"buyingPrice", 40}}}}});
  // The inventory leaves out what items cost.
  fire("downloadExcel");
  ASSERT_EQ(app.session.downloads().size(), 1u);
  const auto header = WrittenWorkbook(app.session.downloads()[0].bytes).rows(1).at(0);
  // Finding a column that must be there shows the header was read, so that the missing buying
  // price below means something.
  EXPECT_NE(std::find(header.begin(), header.end(), "markedPrice"), header.end());
  EXPECT_EQ(std::find(header.begin(), header.end(), "buyingPrice"), header.end());

  // A handler that the drawn page does not offer cannot be fired, and the session throws. This
  // tests the absence of the control itself and not a refusal after the press.
  EXPECT_THROW(fire("newFolder"), std::runtime_error) << "folders are Manage Items work too";
  // The menu may be opened by this member, but the two actions that change the folder are not in
  // it.
  fire("folderMenu", "0");
  EXPECT_THROW(fire("renameFolder", "0"), std::runtime_error);
  EXPECT_THROW(fire("deleteFolder", "0"), std::runtime_error);
  fire("closeFolderMenu");
  fire("openFolder", "0");
  // Inside a folder the owner gets three action tiles; this member gets none.
  EXPECT_EQ(tileTexts(html(), "action-tile"), std::vector<std::string>{});
  EXPECT_THROW(fire("createNewItem"), std::runtime_error);
  EXPECT_THROW(fire("openBulkUpload"), std::runtime_error);

  fire("openItem", soda);
  fire("itemMenu");
  EXPECT_TRUE(contains(html(), " Adjust Stock "));
  EXPECT_TRUE(contains(html(), " Close "));
  // The item menu is open at this point, so a missing handler is due to the rights and not to a
  // closed menu.
  for (const char* hidden : {"editItemFun", "deleteItem", "linkOptionView", "linkItemView", "createSubItem", "moveItem",
                             "toggleFeaturedItem"})
    EXPECT_THROW(fire(hidden), std::runtime_error) << hidden;
  // These two belong to the item component below the page, so the helper, which addresses the
  // page, cannot be used.
  for (const char* hidden : {"addStock", "updateStockAlertLimit"}) {
    runtime::Event event;
    EXPECT_THROW(app.session.fireOn(kPage + std::string("/item"), hidden, event), std::runtime_error) << hidden;
  }
  EXPECT_FALSE(contains(html(), "aria-label=\"featured\""));
  EXPECT_TRUE(contains(html(), "\xF0\x9F\x94\x95")) << "the threshold is still shown";

  // The roles are replaced as a whole, so the two the member already had have to be listed again.
  setMemberRoles(app, {{"sale", true}, {"countStock", true}, {"manageItems", true}, {"addStock", true}});
  app.settle();
  fire("itemMenu");
  for (const char* shown : {" Update ", " Delete ", " Move ", "aria-label=\"featured\"", "Add Stock"})
    EXPECT_TRUE(contains(html(), shown)) << shown;
}

// The right is taken away on another device while the folder dialog is open: the folder is not
// made.
TEST_F(ItemsPageTest, AFolderIsWrittenOnlyWhileTheMemberManagesItemsAsStored) {
  open(1280, {{"sale", true}, {"manageItems", true}});
  // The dialog opens while the member still has the right; the check that counts comes when the
  // answer is given.
  fire("newFolder");
  setMemberRoles(app, {{"sale", true}});
  answer("Wines", "Create");
  // Only Drinks, which was there from the start.
  EXPECT_EQ(tree().size(), 1u);
  ASSERT_FALSE(overlays().alerts().empty());
  EXPECT_EQ(overlays().alerts().back().options.message, "You Don't have permission to perform this action");
}

TEST_F(ItemsPageTest, TheReceiptFormRefusesFiguresNoShopDealsIn) {
  open();
  const std::string soda = addItem("Soda", "", Json{{"stocks", {{{"quantity", 6}, {"time", 1}, {"buyingPrice", 40}}}}});
  fire("openItem", soda);
  // Opens the receipt form once; a refused entry leaves it open, so the loop below can try one row
  // after another in it.
  app.session.fireOn(kPage + std::string("/item"), "addStock", runtime::Event{});
  const struct {
    std::string quantity, buyingPrice, toast;
  } cases[] = {
      {"0", "40", "Enter Quantity!"},
      {"2000000", "40", "Enter a quantity of at most 1,000,000"},
      {"1" + std::string(400, '0'), "40", "Enter a quantity of at most 1,000,000"},
      {"12", "", "Enter Buying Price!"},
      {"12", "900000000", "Enter an amount of at most 100,000,000 Ksh"},
  };
  // Quantity is judged before price: the first three rows have a fine price and fail on quantity,
  // the last two the other way round. A one followed by 400 zeros is beyond the range of a double
  // and must get the same message as 2,000,000.
  for (const auto& c : cases) {
    app.session.type("quantity", c.quantity);
    app.session.type("buyingPrice", c.buyingPrice);
    app.session.fireOn(kPage + std::string("/item"), "saveStoke", runtime::Event{});
    ASSERT_FALSE(overlays().toasts().empty()) << c.quantity;
    EXPECT_EQ(overlays().toasts().back().options.message, c.toast) << c.quantity << " at " << c.buyingPrice;
    EXPECT_TRUE(overlays().alerts().empty()) << "nothing to confirm";
  }
  // Still the one record the item was made with, so no refused receipt was written.
  EXPECT_EQ(app.store().get("items", soda).data()["stocks"].size(), 1u);
}

TEST_F(ItemsPageTest, AnAlertLeftOpenWhenThePageGoesOnlyCloses) {
  open();
  fire("folderMenu", "0");
  fire("renameFolder", "0");
  // The name is typed in, so pressing the button later would have everything it needs for a
  // rename.
  overlays().typeIntoAlert("folderName", "Pop");
  // The back button takes the user elsewhere while the dialog is still up.
  app.session.browse("/activities");
  app.settle();
  overlays().pressAlertButton("rename");
  app.settle();
  // The page that asked is gone, so the press closes the alert and writes nothing.
  EXPECT_EQ(tree()[0]["name"], "Drinks");
  EXPECT_TRUE(overlays().alerts().empty());
}

// The inventory sheet: each item's figures as the page shows them, the values of its records in
// their own columns and its lists as text (never JSON), and buying prices only for a member who
// may read reports.
TEST_F(ItemsPageTest, TheInventoryCarriesTheFiguresAndNoBuyingPriceForAMemberWithoutTheReportRight) {
  open();
  // Ten received and two sold, plus a record, a list with a buying price inside it and an empty
  // list, which cover the ways a value can reach the sheet.
  addItem("Soda", "/Drinks",
          {{"buyingPrice", 60},
           {"creator", {{"by", kOwnerEmail}, {"time", 5}}},
           {"linkedItems", {{{"itemID", "ice"}, {"quantity", 1}, {"buyingPrice", 3}}}},
           {"stockIDs", Json::array()},
           {"stocks", {{{"stockID", "s1"}, {"quantity", 10}, {"buyingPrice", 60}, {"time", 1}}}},
           {"sales", {{{"saleID", "b1"}, {"quantity", 2}, {"time", 2}}}}});
  struct Case {
    const char* name;
    bool reader;
  };
  for (const Case& c : {Case{"the owner", true}, Case{"a cashier without the report right", false}}) {
    SCOPED_TRACE(c.name);
    // Both passes use the same signed-in account. Its own admin entry is rewritten, so the second
    // pass sees it as a member without the report right. In the first pass the owner flag
    // outweighs the same missing right.
    Json admins = app.store().get("storesAdmins", kStoreId).data()["adminsDetails"];
    admins[0]["owner"] = c.reader;
    admins[0]["roles"] = {{"sale", true}, {"readReports", false}};
    app.store().update("storesAdmins", kStoreId, {cloud::FieldChange::set("adminsDetails", admins)});
    app.settle();
    // The workbook may arrive some time after the click, and the first pass leaves one behind;
    // waiting for the number to grow makes sure the newest is read.
    const std::size_t before = app.session.downloads().size();
    fire("downloadExcel");
    ASSERT_TRUE(runUntil(app, [&] { return app.session.downloads().size() > before; }));
    const WrittenWorkbook book(app.session.downloads().back().bytes);
    const auto rows = book.rows(1);
    // The heading row and the one item.
    ASSERT_EQ(rows.size(), 2u);
    // Finds a value by its column heading. A missing column and an empty cell are told apart: the
    // first gives "(no column)", the second an empty string, also when the row is shorter than the
    // heading.
    auto cell = [&](const std::string& name) {
      const auto at = std::find(rows[0].begin(), rows[0].end(), name);
      if (at == rows[0].end()) return std::string("(no column)");
      const std::size_t column = static_cast<std::size_t>(at - rows[0].begin());
      return column < rows[1].size() ? rows[1][column] : std::string();
    };
    // 10 received minus 2 sold.
    EXPECT_EQ(cell("currentStock"), "8");
    EXPECT_EQ(cell("totalSold"), "2");
    EXPECT_EQ(cell("openBills"), "0");
    EXPECT_EQ(cell("creator.by"), kOwnerEmail);
    EXPECT_EQ(cell("stocks"), "(no column)");
    EXPECT_EQ(cell("buyingPrice"), c.reader ? "60" : "(no column)");
    // The cost inside a linked item has to go as well; dropping only the buying price column would
    // still show it here.
    EXPECT_EQ(cell("linkedItems"), c.reader ? "itemID: ice, quantity: 1, buyingPrice: 3" : "itemID: ice, quantity: 1");
    // Goes through every cell, headings included, since a brace or bracket would mean a record or
    // list was written as raw JSON.
    for (const auto& row : rows)
      for (const std::string& value : row) EXPECT_EQ(value.find_first_of("{["), std::string::npos) << value;
  }
}
