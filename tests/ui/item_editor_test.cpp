// The item editor and the item view's actions on the items page: new items with their starting
// stock, changes that write only what changed, photos made on the worker pool and awaited by
// Save, sub-items sharing their main item's pictures, deleting and moving items.
#include "tests/ui/app_root_page.h"
#include "tests/ui/fixture_file.h"
#include "ui/catalogue/member_rights.h"

#include <gtest/gtest.h>

using namespace vendrika;
using namespace vendrika::testing;

namespace {

// Drives the items page through its event handlers and compares what the page shows with what the
// document and file stores hold afterwards. Each test starts signed in with two root folders,
// Drinks and Soap; handlers go either to the page, which owns folders, the item view and the
// sub-item form, or to the editor nested inside it. The helpers settle the app after each event,
// so a test that needs the moment before the app has caught up fires on the session itself.
// Changes by another device are imitated by writing to the store directly.
constexpr const char* kPage = "root/items";
// The editor is a component below the page with handlers of its own, so an event has to name the
// right one of the two paths.
constexpr const char* kEditor = "root/items/editor";

class ItemEditorTest : public ::testing::Test {
 protected:
  // The page of the owner, or of a member holding these roles.
  virtual Json memberRoles() const { return nullptr; }
  // The test framework calls this after construction, so the override of memberRoles in a derived
  // fixture is already in effect. Null roles mean the owner.
  void SetUp() override {
    // The local has the same name as the method, which is why the call needs "this->".
    const Json memberRoles = this->memberRoles();
    root = &startAppRoot(app, "/items", 1280);
    if (memberRoles.is_null()) signInToStore(app, *root);
    else signInAsMember(app, *root, memberRoles);
    // Folders are addressed by their position in this list: "0" opens Drinks and "1" opens Soap.
    app.store().update("stores", kStoreId, {cloud::FieldChange::set("folders", Json::parse(R"([
      {"name": "Drinks", "subFolders": [{"name": "Soda", "subFolders": []}]}, {"name": "Soap", "subFolders": []}])"))});
    app.settle();
  }
  // Settling here lets background work and store updates reach the page before the next check.
  void fire(const std::string& handler, const std::string& arg = "", const char* component = kPage) {
    runtime::Event event;
    event.arg = arg;
    app.session.fireOn(component, handler, event);
    app.settle();
  }
  void edit(const std::string& handler, const std::string& arg = "") { fire(handler, arg, kEditor); }
  void type(const std::string& name, const std::string& value) {
    app.session.type(name, value);
    app.settle();
  }
  // Opens "New Item" in /Drinks and fills a valid fixed-price tracked item.
  void newSoda() {
    fire("openFolder", "0");
    fire("createNewItem");
    type("name", "Soda");
    type("buyingPrice", "40");
    type("markedPrice", "60");
  }
  // The store and active fields are merged in last and so replace any the caller passed. Settling
  // afterwards lets the page learn of the item before a test opens it.
  std::string addItem(Json item) {
    item.update({{"storeID", kStoreId}, {"active", true}});
    const std::string id = app.store().add("items", item);
    app.settle();
    return id;
  }
  // Reads the stored documents and not the page's copies. The id is added to each returned copy
  // for the tests' use; it is not taken from the document's fields.
  std::vector<Json> items() {
    std::vector<Json> all;
    for (const auto& doc : app.store().query(cloud::Query("items"))) {
      Json item = doc.data();
      item["id"] = doc.id;
      all.push_back(item);
    }
    return all;
  }
  std::vector<Json> ledger() {
    std::vector<Json> all;
    for (const auto& doc : app.store().query(cloud::Query("stocks"))) all.push_back(doc.data());
    return all;
  }
  // A URL counts as stored only if it starts with "/files/" and the file store can open the rest:
  // for "/files/abc" the name after the seven-character prefix is "abc". Other URLs give false
  // without a lookup.
  bool stored(const std::string& url) {
    return url.rfind("/files/", 0) == 0 && app.cloud().files->open(url.substr(7)).has_value();
  }
  // Gives an empty string when there has been no toast, so a comparison fails cleanly instead of
  // reading from an empty list.
  std::string lastToast() {
    return overlays().toasts().empty() ? "" : overlays().toasts().back().options.message;
  }
  bool editorOpen() { return contains(app.session.html(), "item-editor"); }
  runtime::Overlays& overlays() { return app.session.overlays(); }

  AppFixture app;
  shell::AppRoot* root = nullptr;
};

// A member who manages items but is not the owner.
class ItemEditorMemberTest : public ItemEditorTest {
 protected:
  // Roles not listed here are left out, so this member may sell and manage items and holds no
  // other right by name.
  Json memberRoles() const override { return {{"sale", true}, {"manageItems", true}}; }
};

}  // namespace

TEST_F(ItemEditorTest, ANewTrackedItemIsWrittenWithItsStartingStockAndACleanDescription) {
  newSoda();
  EXPECT_TRUE(contains(app.session.html(), "<h2>Soda</h2>"));
  type("startingStock", "24");
  // Mixes formatting that may stay with an event attribute and a script element that may not. The
  // plain description is derived from the same input and keeps only the visible words.
  type("descriptionHTML", R"html(<p>Cold <b>soda</b><img src="x" onerror="alert(1)"></p><script>steal()</script>)html");
  edit("saveItem");
  EXPECT_FALSE(editorOpen());
  const auto all = items();
  ASSERT_EQ(all.size(), 1u);
  const Json& soda = all[0];
  EXPECT_EQ(soda["name"], "Soda");
  EXPECT_EQ(soda["folder"], "/Drinks");
  EXPECT_EQ(soda["markedPrice"], 60);
  EXPECT_EQ(soda["type"], "track stock");
  EXPECT_EQ(soda["creator"]["by"], kOwnerEmail);
  EXPECT_EQ(soda["description"], "Cold soda");
  EXPECT_EQ(soda["descriptionHTML"].get<std::string>().find("script"), std::string::npos);
  EXPECT_EQ(soda["descriptionHTML"].get<std::string>().find("onerror"), std::string::npos);
  EXPECT_FALSE(soda.contains("currentStock")) << "no figure that is only shown is stored";
  // The starting stock is recorded twice: as an entry inside the item and as a document of its own
  // in the stocks collection. The checks cover both, since a save that wrote one alone would leave
  // them disagreeing.
  ASSERT_EQ(soda["stocks"].size(), 1u);
  EXPECT_EQ(soda["stocks"][0]["quantity"], 24);
  ASSERT_EQ(ledger().size(), 1u);
  EXPECT_EQ(ledger()[0]["buyingPrice"], 40);

  // The next new item starts with an empty description and starting stock.
  fire("createNewItem");
  const std::string html = app.session.html();
  // An attribute without a value, directly followed by the next one, is how an empty field is
  // rendered; text left from the saved item would appear here.
  EXPECT_TRUE(contains(html, "data-bind=\"descriptionHTML\" data-value data-placeholder"));
  EXPECT_TRUE(contains(html, "data-bind=\"startingStock\" value id"));
}

TEST_F(ItemEditorTest, ARefusalSaysWhyAndPutsTheCursorInItsField) {
  newSoda();
  // Clears the price newSoda filled in, leaving it as the one invalid field.
  type("markedPrice", "");
  edit("saveItem");
  EXPECT_EQ(lastToast(), "Enter Marked price correctly!");
  EXPECT_EQ(overlays().toasts().back().options.position, "top");
  // The newest command sent to the browser targets the refused field by its selector.
  EXPECT_EQ(app.session.commands().back()["selector"], "#item-editor-markedPrice");
  EXPECT_TRUE(editorOpen());
  EXPECT_TRUE(items().empty());
  // A finite number that a double can still hold, so it gets past a check for being numeric and is
  // stopped by the upper limit.
  type("markedPrice", "1e308");
  edit("saveItem");
  EXPECT_EQ(lastToast(), "Enter an amount of at most 100,000,000 Ksh");
  EXPECT_EQ(app.session.commands().back()["selector"], "#item-editor-markedPrice");
  EXPECT_TRUE(items().empty());

  // An untracked item needs its type; a single item then starts with one in stock.
  type("markedPrice", "60");
  // Turning tracking off takes away the type the item had by default, and the save is refused
  // until one is picked.
  type("trackStock", "false");
  edit("saveItem");
  EXPECT_EQ(lastToast(), "Select item type!");
  edit("setType", "individual item");
  edit("saveItem");
  const auto all = items();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]["trackStock"], false);
  EXPECT_EQ(all[0]["type"], "individual item");
  ASSERT_EQ(all[0]["stocks"].size(), 1u);
  // skip
  EXPECT_EQ(all[0]["stocks"][0]["quantity"], 1);
}

TEST_F(ItemEditorTest, AnUpdateWritesOnlyWhatChangedAndKeepsOtherDevicesChanges) {
  // Its description came in plain, as a bulk upload brings it.
  const std::string id = addItem({{"name", "Soda"}, {"folder", "/Drinks"}, {"trackStock", true}, {"type", "track stock"},
                                  {"markedPrice", 60}, {"buyingPrice", 40}, {"barcode", "123"},
                                  {"description", "Cold and sweet"}, {"stocks", {{{"quantity", 6}, {"time", 1}}}}});
  fire("openFolder", "0");
  fire("openItem", id);
  fire("itemMenu");
  fire("editItemFun");
  // The choice is offered for new items only, so its label must be missing when a stored one is
  // edited.
  EXPECT_FALSE(contains(app.session.html(), "Track Stock")) << "a stored item keeps how it counts stock";
  // Meanwhile another till links the item and sells one.
  app.store().update("items", id, {cloud::FieldChange::arrayUnion("linkedItems", Json::array({{{"itemID", "x"}, {"quantity", 1}}})),
                                   cloud::FieldChange::arrayUnion("sales", Json::array({{{"quantity", 1}, {"time", 2}}}))});
  app.settle();
  // From here the editor holds a state older than the store's. Writing the whole item back would
  // drop the link and the sale that were just added.
  type("name", "Soda 500ml");
  type("barcode", "");
  edit("saveItem");
  EXPECT_FALSE(editorOpen());
  const Json soda = app.store().get("items", id).data();
  EXPECT_EQ(soda["name"], "Soda 500ml");
  EXPECT_EQ(soda["barcode"], "") << "an emptied field is cleared";
  EXPECT_EQ(soda["description"], "Cold and sweet") << "a description left alone stays";
  // These three lists were not touched in the editor; their sizes show that the other till's
  // entries and the first stock record survived the save.
  EXPECT_EQ(soda["linkedItems"].size(), 1u);
  EXPECT_EQ(soda["sales"].size(), 1u);
  EXPECT_EQ(soda["stocks"].size(), 1u);
  EXPECT_FALSE(soda.contains("currentStock"));
  EXPECT_FALSE(contains(app.session.html(), "Stock History")) << "the item view closes with the editor";
}

// The owner takes "Manage Items" away on another device while the member's editor is open:
// the save is refused at the store, nothing changes, and the editor stays for the member to
// discard.
TEST_F(ItemEditorMemberTest, ASaveAfterTheRightWasTakenAwayIsRefusedAndChangesNothing) {
  const std::string id = addItem({{"name", "Soda"}, {"folder", "/Drinks"}, {"trackStock", true}, {"type", "track stock"},
                                  {"markedPrice", 60}, {"buyingPrice", 40}});
  fire("openFolder", "0");
  fire("openItem", id);
  fire("itemMenu");
  fire("editItemFun");
  type("markedPrice", "45");
  // The roles change at the store without settling the app, which keeps the member's page on the
  // old rights.
  setMemberRoles(app, {{"sale", true}});
  // This device has not heard of the change yet: the editor is still shown as it was drawn.
  app.session.fireOn(kEditor, "saveItem", runtime::Event{});
  ASSERT_FALSE(overlays().alerts().empty());
  EXPECT_EQ(overlays().alerts().back().options.message, kNoPermission.message);
  // Reads the store: the typed 45 must not have arrived there.
  EXPECT_EQ(app.store().get("items", id).data()["markedPrice"], 60);
  app.settle();
  EXPECT_TRUE(editorOpen());
  EXPECT_FALSE(contains(app.session.html(), " Update ")) << "the item menu follows the right";
}

TEST_F(ItemEditorTest, SaveWaitsForAPhotoAndDiscardTakesAwayOnlyItsOwnUploads) {
  newSoda();
  edit("addPhoto");
  EXPECT_TRUE(root->store().preventLockScreen()) << "the device stays unlocked while the file is chosen";
  // Not followed by a settle on purpose of the next step: the photo must still be in work when
  // Save is pressed.
  app.session.chooseFile(fixture("shelf.jpg"), "image/jpeg");
  // Save pressed while the photo is still being made: the item waits for it.
  edit("saveItem");
  EXPECT_FALSE(root->store().preventLockScreen()) << "the hold ends with the save";
  const auto all = items();
  ASSERT_EQ(all.size(), 1u) << "written once the photo was stored";
  const Json& photo = all[0]["photos"][0];
  EXPECT_EQ(photo["uploaded"], true);
  // Each photo is kept in three sizes, each a file of its own, and the save must wait for all of
  // them.
  for (const char* size : {"original", "compressed", "thumbnail"}) EXPECT_TRUE(stored(photo[size])) << size;

  // A photo added and then discarded leaves nothing behind; the saved item's photos stay.
  fire("openItem", all[0]["id"]);
  fire("itemMenu");
  fire("editItemFun");
  edit("addPhoto");
  app.session.chooseFile(fixture("shelf.jpg"), "image/jpeg");
  app.settle();
  // Taken before the discard, while the new photo's URLs are still on the page.
  const std::string html = app.session.html();
  std::vector<std::string> added;
  // Collects each file URL in the HTML from "/files/" up to the closing quote. Searching on from
  // one past the last hit keeps the loop moving.
  for (std::size_t at = html.find("/files/"); at != std::string::npos; at = html.find("/files/", at + 1))
    added.push_back(html.substr(at, html.find('"', at) - at));
  edit("discard");
  // The page showed the saved photo next to the new one, so the collected URLs are mixed: only the
  // saved photo's compressed file may still exist, and the others must be gone.
  for (const std::string& url : added)
    EXPECT_EQ(stored(url), url == photo["compressed"]) << url;
  // Checked on its own because the loop only covers files whose URLs were on the page.
  EXPECT_TRUE(stored(photo["original"]));

  // Not a picture: the photo is refused, and the item may still be saved.
  fire("itemMenu");
  // The item was not opened again before this, as discarding returns to the item view, whereas
  // saving closes it.
  fire("editItemFun");
  edit("addPhoto");
  app.session.chooseFile("plain text", "text/plain");
  app.settle();
  EXPECT_EQ(overlays().alerts().back().options.subHeader, "Error in getting image");
}

TEST_F(ItemEditorTest, ASubItemSharesItsMainItemsPicturesWhichGoOnlyWithTheLastItemNamingThem) {
  newSoda();
  edit("addPhoto");
  app.session.chooseFile(fixture("shelf.jpg"), "image/jpeg");
  app.settle();
  edit("saveItem");
  const std::string mainId = items()[0]["id"];
  // Gives the main item two fields that belong to it alone, so that a sub-item made by copying has
  // something to leave out.
  app.store().update("items", mainId, {cloud::FieldChange::set("barcode", "6001"), cloud::FieldChange::set("featured", true)});
  app.settle();
  const Json photo = app.store().get("items", mainId).data()["photos"][0];

  fire("openItem", mainId);
  fire("itemMenu");
  fire("createSubItem");
  EXPECT_TRUE(contains(app.session.html(), "Item Can be Divided"));
  // Zero units would leave nothing to divide the cost by, so the form refuses it and stays open
  // for a better number.
  type("subItem.splitInto", "0");
  fire("saveSubItem");
  EXPECT_EQ(lastToast(), "Enter how many units one item makes");
  type("subItem.splitInto", "8");
  type("subItem.splitIntoType", "glass");
  fire("saveSubItem");
  ASSERT_TRUE(editorOpen());
  // The main item cost 40 and makes 8 glasses, so the editor proposes 40 / 8 = 5.
  EXPECT_TRUE(contains(app.session.html(), "data-bind=\"buyingPrice\" value=\"5\"")) << "the main item's cost over its units";
  edit("saveItem");
  Json sub;
  // With two items stored, the one whose id differs from the main item's is the new one.
  for (const Json& item : items())
    if (item["id"] != mainId) sub = item;
  ASSERT_TRUE(sub.is_object());
  EXPECT_EQ(sub["subItem"], true);
  EXPECT_EQ(sub["mamaItem"], mainId);
  EXPECT_EQ(sub["splitInto"], 8);
  EXPECT_FALSE(sub.contains("barcode"));
  EXPECT_FALSE(sub.contains("featured"));
  EXPECT_TRUE(sub["stocks"].empty()) << "its stock comes only from splitting the main item";
  // The same URL and not a copy: both items point at one file, which is why deleting one of them
  // must not remove it.
  EXPECT_EQ(sub["photos"][0]["original"], photo["original"]);

  // Opens the item, confirms the question and checks the closing message, so a deletion that was
  // refused fails here and not in a later check.
  auto deleteItem = [&](const std::string& id) {
    fire("openItem", id);
    fire("itemMenu");
    fire("deleteItem");
    EXPECT_EQ(overlays().alerts().back().options.subHeader, "Deleting  item");
    overlays().pressAlertButton("Delete");
    app.settle();
    EXPECT_EQ(overlays().alerts().back().options.message, "Item successfully deleted");
  };
  // The sub-item goes first, while the main item still names the files; the second deletion
  // removes the last reference and with it all three sizes.
  deleteItem(sub["id"]);
  EXPECT_FALSE(app.store().get("items", sub["id"]).exists);
  EXPECT_TRUE(stored(photo["original"])) << "the main item still shows it";
  deleteItem(mainId);
  for (const char* size : {"original", "compressed", "thumbnail"}) EXPECT_FALSE(stored(photo[size])) << size;
}

TEST_F(ItemEditorTest, AnItemMovesOnlyIntoAnotherFolder) {
  const std::string id = addItem({{"name", "Soda"}, {"folder", "/Drinks"}, {"trackStock", true}, {"markedPrice", 60}});
  fire("openFolder", "0");
  fire("openItem", id);
  fire("itemMenu");
  fire("moveItem");
  EXPECT_TRUE(contains(app.session.html(), " Folder: /Drinks"));
  // The move view starts in the item's own folder, so confirming at once names the same place.
  fire("moveItemConfirmed");
  EXPECT_EQ(overlays().alerts().back().options.message, "You have selected the same folder");
  overlays().pressAlertButton("okay");
  // Back from Drinks is the root, which does not count as a chosen folder for a move.
  fire("backFolder");
  fire("moveItemConfirmed");
  EXPECT_EQ(overlays().alerts().back().options.message, "Select folder first");
  overlays().pressAlertButton("okay");
  fire("openFolder", "1");
  fire("moveItemConfirmed");
  EXPECT_EQ(overlays().alerts().back().options.message, "from /Drinks to /Soap");
  // Until this button is pressed the alert only describes the move; the store is read after it.
  overlays().pressAlertButton("Ok");
  app.settle();
  EXPECT_EQ(app.store().get("items", id).data()["folder"], "/Soap");
  EXPECT_FALSE(contains(app.session.html(), " Folder: ")) << "the move view closes";
}
