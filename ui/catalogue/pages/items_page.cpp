/*
 * Runs the catalogue page: it walks the store's folder tree, lists and searches items, and opens
 * the views that show, edit, link, move and bulk-load them. The constructor ties event names to
 * methods; these change page state or write through the store's documents, and render() draws the
 * page again from that state. The open folder is held as positions in displayFoldersIndexArray,
 * and refreshPage() turns them into folderName, the path that items carry in their "folder" field,
 * so it has to follow a change of the positions or the tree. Item actions start from the id in
 * itemView_, and a move keeps that id in moveItemId_ while the user walks to the target folder. An
 * editor or link view that closes itself is parked in a member and destroyed at the next render.
 */
#include "ui/catalogue/pages/items_page.h"

#include "ui/catalogue/folder_tree.h"
#include "ui/catalogue/item.h"
#include "ui/catalogue/item_checks.h"
#include "ui/catalogue/item_details.h"
#include "ui/catalogue/item_operations.h"
#include "ui/catalogue/item_photos.h"
#include "ui/catalogue/member_rights.h"
#include "ui/catalogue/stock_movements.h"
#include "ui/catalogue/pages/item_display.h"
#include "ui/common/amount_limits.h"
#include "ui/common/date_string.h"
#include "ui/common/spreadsheet_file.h"
#include "ui/common/spreadsheet_rows.h"
#include "ui/kit/alert_text.h"
#include "ui/kit/load_more.h"
#include "ui/kit/form_fields.h"
#include "ui/kit/icons.h"
#include "ui/kit/page_header.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <exception>

namespace vendrika {

using runtime::Event;
using runtime::Html;

namespace {
// How many more items the list view shows at a time; the grid works out its own step from the
// window width in growStep().
constexpr int kListStep = 24;
// Holds until the first resetMaxItems(), which replaces it with growStep(): in the list view the
// limit then goes from 30 to 24.
constexpr int kStartingMaxItems = 30;
const Json kNoFolder = Json::object();

// Shared by the header field and the collapsible one. Both bind "searchTerm", so typing in either
// runs searchItem(); they differ in the debounce time and the attributes appended after the
// binding.
runtime::Attrs searchInput(const std::string& value, int debounceMs, runtime::Attrs more) {
  runtime::Attrs attrs = runtime::binding("searchTerm", value, debounceMs);
  attrs.insert(attrs.end(), more.begin(), more.end());
  return attrs;
}

// Gives at most maxItems of the pointers, without copying the items: 10 items with a limit of 24
// give all 10. maxItems must not be negative, as the end of the range would then lie before its
// beginning.
std::vector<const Json*> firstOf(const std::vector<const Json*>& items, int maxItems) {
  return {items.begin(), items.begin() + std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(items.size()), maxItems)};
}
}  // namespace

// The names registered here are the strings that the render methods pass to runtime::on and
// runtime::binding, so a name has to change on both sides together. There are two filter
// components because the header and the footer each mount their own.
ItemsPage::ItemsPage(runtime::Session& session, StoreContext& store)
    : Component(session),
      store_(store),
      headerFilter_(session, store, "bottom"),
      footerFilter_(session, store, "top") {
  maxItems = kStartingMaxItems;
  // An argument other than the two known values leaves the view as it is, because render() treats
  // whatever is not "all" as the folder view. Paging starts over in either case.
  handle("setItemsView", [this](const Event& e) {
    if (e.arg == "folder" || e.arg == "all") itemsView = e.arg;
    resetMaxItems();
  });
  // The view has to be set before resetMaxItems(), which takes its step from gridListView.
  handle("setGridListView", [this](const Event& e) {
    if (e.arg == "grid" || e.arg == "list") gridListView = e.arg;
    resetMaxItems();
  });
  bindField("searchTerm", [this](const std::string& value) { searchItem(value); });
  // Clearing the term is enough: viewItems() reads searchedResults_ only while there is a term, so
  // the old results no longer show.
  handle("closeSearch", [this](const Event&) { searchTerm.clear(); });
  // resetMaxItems() also closes the search field, so the flag has to be raised after it; the other
  // way round the field would not open.
  handle("activateSearch", [this](const Event&) {
    resetMaxItems();
    searchItemActive = true;
  });
  handle("openFolder", [this](const Event& e) { openFolder(std::atoi(e.arg.c_str())); });
  handle("backFolder", [this](const Event&) { backFolder(); });
  // folderMenu_ is the position of the folder whose menu is open, and -1 means that no menu is
  // open.
  handle("folderMenu", [this](const Event& e) { folderMenu_ = std::atoi(e.arg.c_str()); });
  handle("closeFolderMenu", [this](const Event&) { folderMenu_ = -1; });
  handle("renameFolder", [this](const Event& e) { renameFolder(std::atoi(e.arg.c_str())); });
  handle("deleteFolder", [this](const Event& e) { deleteFolder(std::atoi(e.arg.c_str())); });
  handle("newFolder", [this](const Event&) { newFolder(); });
  handle("sortBy", [this](const Event& e) { store_.updateFilter(e.arg); });
  handle("loadMore", [this](const Event&) { onIonInfinite(); });
  handle("openItem", [this](const Event& e) { openItem(e.arg); });
  handle("closeItem", [this](const Event&) { closeItem(); });
  handle("downloadExcel", [this](const Event&) { downloadExcel(); });
  handle("itemMenu", [this](const Event&) { itemMenuOpen_ = true; });
  handle("closeItemMenu", [this](const Event&) { itemMenuOpen_ = false; });
  handle("resetStock", [this](const Event&) {
    itemMenuOpen_ = false;
    resetStock();
  });
  handle("toggleFeaturedItem", [this](const Event&) { toggleFeaturedItem(); });
  handle("createNewItem", [this](const Event&) { createNewItem(); });
  // Wraps a method without arguments so that the item menu closes before the action runs;
  // otherwise the menu would still be drawn under the dialog or view the action opens. The link
  // entries below do the same by hand because openLinkView() takes an argument.
  auto menuEntry = [this](const char* name, void (ItemsPage::*action)()) {
    handle(name, [this, action](const Event&) {
      itemMenuOpen_ = false;
      (this->*action)();
    });
  };
  menuEntry("editItemFun", &ItemsPage::editItemFun);
  menuEntry("deleteItem", &ItemsPage::deleteItem);
  menuEntry("createSubItem", &ItemsPage::createSubItem);
  menuEntry("moveItem", &ItemsPage::moveItem);
  handle("linkItemView", [this](const Event&) {
    itemMenuOpen_ = false;
    openLinkView(false);
  });
  handle("linkOptionView", [this](const Event&) {
    itemMenuOpen_ = false;
    openLinkView(true);
  });
  handle("closeSubItem", [this](const Event&) { isCanSubItemPopoverOpen = false; });
  handle("saveSubItem", [this](const Event&) { saveSubItem(); });
  // The "subItem." prefix matches the field names in renderSubItemDialog(). Capturing name as a
  // pointer is enough, since it points to a string literal that outlives the loop. Each value is
  // converted as it is typed, so saveSubItem() can read numbers from subItem_.
  for (const char* name : {"splitInto", "markedPrice", "markedPriceFrom", "markedPriceTo", "maximumDiscount"})
    bindField(std::string("subItem.") + name, [this, name](const std::string& value) { subItem_[name] = typedNumber(value); });
  // The unit name is text, so it skips the number conversion of the fields above.
  bindField("subItem.splitIntoType", [this](const std::string& value) { subItem_["splitIntoType"] = value; });
  handle("cancelMove", [this](const Event&) { isMoveModalOpen = false; });
  handle("openBulkUpload", [this](const Event&) {
    if (displayFoldersIndexArray.empty()) return;  // items live in folders
    // The component is made anew at each opening with the folder open at that moment.
    // renderBulkUpload() needs both this object and the flag, so they are set together here and
    // cleared together on closing.
    bulkUpload_ = std::make_unique<BulkUploadComponent>(this->session(), store_, folderName);
    isBulkUploadModalOpen = true;
  });
  handle("closeBulkUpload", [this](const Event&) {
    isBulkUploadModalOpen = false;
    bulkUpload_.reset();
  });
  handle("moveItemConfirmed", [this](const Event&) { moveItemConfirmed(); });
  refreshPage();
}

// Asks the acting context on each call, so a changed right shows at the next render. It decides
// which controls are drawn; folder writes name the same right again in updateFirebaseFolder().
bool ItemsPage::mayManageItems() const { return store_.actingContext().holds(right::manageItems); }

// ---- folders ---------------------------------------------------------------------------------

Json ItemsPage::folderTree() const { return field(store_.operatingStore, "folders"); }

// Refers into the store's own tree, so the result must not be used after updateFirebaseFolder()
// has replaced that tree. Code that means to edit works on the copy from folderTree(), and a
// dialog callback asks for the level again.
const Json& ItemsPage::displayFolders() const {
  return *walkFolders(field(store_.operatingStore, "folders"), displayFoldersIndexArray).level;
}

// Takes the positions and the name from one walk, so the two always describe the same folder. If
// the positions are {1, 4} and folder 1 no longer has a fifth subfolder, {1} is kept and
// folderName becomes the path of that folder.
void ItemsPage::refreshPage() {
  // A folder another device removed ends the walk where it stood.
  const OpenFolder open = walkFolders(field(store_.operatingStore, "folders"), displayFoldersIndexArray);
  displayFoldersIndexArray = open.positions;
  folderName = open.folderName;
}

// The position is added without a range check because refreshPage() drops it again when the tree
// has no such folder. The move view uses this method too, so walking there also changes the page's
// open folder.
void ItemsPage::openFolder(int position) {
  displayFoldersIndexArray.push_back(position);
  refreshPage();
  folderMenu_ = -1;
  resetMaxItems();
}

// At the top level there is nothing to take off, and the call just refreshes. Unlike openFolder(),
// it leaves maxItems as far as it has grown.
void ItemsPage::backFolder() {
  if (!displayFoldersIndexArray.empty()) displayFoldersIndexArray.pop_back();
  refreshPage();
  searchItemActive = false;
}

// Asks for a name and creates the folder in the level that is open when Create is pressed, since
// the callback calls displayFolders() itself instead of holding a reference from the time the
// dialog opened.
void ItemsPage::newFolder() {
  runtime::AlertOptions alert;
  alert.inputs.push_back(kit::alertInput("folderName", "text", "Folder Name"));
  alert.buttons.push_back({"Cancel", "cancel", nullptr});
  alert.buttons.push_back({"Create", "", [this](runtime::AlertResponse& response) {
                             const std::string name = cleanFolderName(response.values["folderName"]);
                             if (name.empty()) {
                               store_.corvane.presentToast({"Folder Name Can't be empty!", "", "top", 2000, "danger"});
                               return false;  // the dialog stays for another name
                             }
                             // A name already taken closes the dialog and shows a message, while
                             // an empty name keeps the dialog open.
                             if (hasFolderNamed(displayFolders(), name)) {
                               kit::presentMessage(store_.corvane, folderExistsMessage(name));
                               return true;
                             }
                             createNewFolder(name);
                             return true;
                           }});
  store_.corvane.presentAlert(std::move(alert));
}

// Works on a copy, so a refused or failed write leaves the page's tree as it was. The new folder
// goes to the end of the level, which keeps the positions of its siblings, and so the ones held in
// displayFoldersIndexArray, pointing at the same folders.
void ItemsPage::createNewFolder(const std::string& name) {
  Json tree = folderTree();
  levelToEdit(tree, displayFoldersIndexArray).push_back(Json{{"name", name}, {"subFolders", Json::array()}});
  updateFirebaseFolder(std::move(tree));
}

// A position alone does not identify a folder once the tree can change, so the old name is
// captured with it and both are compared again when the dialog is confirmed. If they no longer
// match, nothing is written.
void ItemsPage::renameFolder(int position) {
  folderMenu_ = -1;
  const Json& level = displayFolders();
  // The position comes from the browser as text and may be out of date, so it is checked before it
  // is used as an index.
  if (position < 0 || static_cast<std::size_t>(position) >= level.size()) return;
  const std::string oldName = text(level[static_cast<std::size_t>(position)], "name");
  runtime::AlertOptions alert;
  alert.inputs.push_back(kit::alertInput("folderName", "text", "Folder Name", oldName));
  alert.buttons.push_back({"Cancel", "cancel", nullptr});
  alert.buttons.push_back({"rename", "", [this, position, oldName](runtime::AlertResponse& response) {
                             const std::string name = cleanFolderName(response.values["folderName"]);
                             if (name.empty()) {
                               store_.corvane.presentToast({"Folder Name Can't be empty!", "", "top", 2000, "danger"});
                               // Here an empty name closes the dialog, where newFolder() keeps it
                               // open.
                               return true;
                             }
                             if (hasFolderNamed(displayFolders(), name)) {
                               kit::presentMessage(store_.corvane, folderExistsMessage(name));
                               return true;
                             }
                             Json tree = folderTree();
                             Json& level = levelToEdit(tree, displayFoldersIndexArray);
                             // The tree may have changed while the dialog was open.
                             if (static_cast<std::size_t>(position) >= level.size() ||
                                 text(level[static_cast<std::size_t>(position)], "name") != oldName)
                               return true;
                             // The copy gets the new name now, but the store's tree keeps the old
                             // one until the write has gone through.
                             level[static_cast<std::size_t>(position)]["name"] = name;
                             // Items name their folder by its full path, so a rename has to
                             // rewrite them too. With "Drinks" open, renaming "Soda" to "Juice"
                             // makes the old path "Drinks/Soda" and the new one "Drinks/Juice".
                             // Items for which renamedFolderPath() gives no value are left out of
                             // the write.
                             const std::string oldPath = folderName + "/" + oldName;
                             const std::string newPath = folderName + "/" + name;
                             std::vector<std::pair<std::string, std::string>> moved;
                             for (const Json& item : store_.allItems())
                               if (auto path = renamedFolderPath(text(item, "folder"), oldPath, newPath))
                                 moved.emplace_back(itemId(item), *path);
                             updateFirebaseFolder(std::move(tree), std::move(moved));
                             return true;
                           }});
  store_.corvane.presentAlert(std::move(alert));
}

// Leaves the decision to folderDeleteRefusal(), which gets the folder with its subfolders and the
// number of items directly in it. No confirmation is asked for: without a refusal the folder is
// written away at once.
void ItemsPage::deleteFolder(int position) {
  folderMenu_ = -1;
  const Json& level = displayFolders();
  if (position < 0 || static_cast<std::size_t>(position) >= level.size()) return;
  const Json& folder = level[static_cast<std::size_t>(position)];
  const std::string path = folderName + "/" + text(folder, "name");
  std::size_t itemsInFolder = 0;
  // Each comparison adds 0 or 1. The path must match exactly, so an item in "Drinks/Soda/Diet"
  // does not count towards "Drinks/Soda".
  for (const Json& item : store_.allItems()) itemsInFolder += text(item, "folder") == path;
  if (auto refusal = folderDeleteRefusal(folder, itemsInFolder)) {
    kit::presentAlertText(store_.corvane, *refusal);
    return;
  }
  // The copy is taken from the same tree in the same call, so the position checked above is still
  // valid for it.
  Json tree = folderTree();
  Json& editable = levelToEdit(tree, displayFoldersIndexArray);
  editable.erase(editable.begin() + position);
  updateFirebaseFolder(std::move(tree));
}

// Shared end of creating, renaming and deleting a folder; movedItems pairs an item id with its new
// path and is filled by a rename. Without a store id it returns without writing.
void ItemsPage::updateFirebaseFolder(Json tree, std::vector<std::pair<std::string, std::string>> movedItems) {
  const std::string storeId = store_.storeId();
  if (storeId.empty()) return;
  // The tree and the paths of the items it moves are written together: a rename never leaves
  // items under a folder the tree no longer has.
  // The folders are "Manage Items" work, as the store holds the member's rights now.
  const std::string items = store_.collection("items");
  try {
    // The lambda passes tree to the batch without moving it, so it is still whole when the page
    // takes it over below. A refusal or an exception returns before that point, and the page keeps
    // showing the old tree.
    const auto refusal = commitWithRight(store_.documents(), store_.actingContext(), right::manageItems, "folders",
                                         [&](StoredBatch& stored) -> std::optional<AlertText> {
                                           stored.batch.update("stores", storeId, {cloud::FieldChange::set("folders", tree)});
                                           for (const auto& [id, path] : movedItems)
                                             stored.batch.update(items, id, {cloud::FieldChange::set("folder", path)});
                                           return std::nullopt;
                                         });
    if (refusal) {
      kit::presentAlertText(store_.corvane, *refusal);
      return;
    }
  } catch (const std::exception& e) {
    store_.corvane.presentToast({e.what(), "", "top", 3000, "danger"});
    return;
  }
  // The page shows the tree at once; the store's listener brings the same.
  store_.operatingStore["folders"] = std::move(tree);
  // The positions may no longer fit the new tree, so they are walked again before the next
  // drawing.
  refreshPage();
}

// An id the store does not know is ignored, so a click on an item that has since gone opens
// nothing.
void ItemsPage::openItem(const std::string& itemId) {
  if (!store_.findItem(itemId)) return;
  // While the move view is open, clicking one of its items also makes that item the one to move,
  // in place of the one the move began with.
  if (isMoveModalOpen) moveItemId_ = itemId;
  itemView_ = std::make_unique<ItemComponent>(session(), store_, itemId);
}

// The menu flag has to be cleared with the view; left set, the next item would open with its menu
// already showing. The last call brings folderName up to date with the tree.
void ItemsPage::closeItem() {
  itemView_.reset();
  itemMenuOpen_ = false;
  refreshPage();
}

// Takes the count in one dialog and asks for confirmation in a second one. Nothing is written
// until confirmResetStock() runs from the second dialog's Ok.
void ItemsPage::resetStock() {
  if (!itemView_) return;
  runtime::AlertOptions alert;
  alert.header = "Adjust Stock";
  alert.message = "Kindly input the correct current stock";
  alert.inputs.push_back(kit::alertInput("counted", "number", ""));
  alert.buttons.push_back({"Cancel", "cancel", nullptr});
  alert.buttons.push_back({"Ok", "", [this](runtime::AlertResponse& response) {
                             const std::string typed = response.values["counted"];
                             // A count is a number of 0 or more (empty reads 0): anything else
                             // stays in the dialog.
                             const double counted = typed.empty() ? 0 : numberFromText(typed).value_or(-1);
                             // Written as a negated comparison so that NaN is refused along with
                             // negative numbers; counted < 0 would let NaN through.
                             if (!(counted >= 0)) {
                               response.showUnder("counted", "Enter 0 or more");
                               return false;
                             }
                             if (!util::withinLimit(counted, util::kQuantityLimit)) {
                               response.showUnder("counted", util::limitMessage(util::kQuantityLimit));
                               return false;
                             }
                             runtime::AlertOptions confirm;
                             confirm.header = "Adjust Stock";
                             confirm.message = "Confirm the correct Stock is " + jsNumber(counted);
                             confirm.buttons.push_back({"Cancel", "cancel", nullptr});
                             // The count is captured by value because the first dialog, and the
                             // variable with it, has ended by the time this button is pressed.
                             confirm.buttons.push_back({"Ok", "", [this, counted](runtime::AlertResponse&) {
                                                          confirmResetStock(counted);
                                                          return true;
                                                        }});
                             store_.corvane.presentAlert(std::move(confirm));
                             return true;
                           }});
  store_.corvane.presentAlert(std::move(alert));
}

// Uses the item that is open when the confirmation is pressed, and does nothing if the view has
// been closed meanwhile.
void ItemsPage::confirmResetStock(double counted) {
  if (!itemView_) return;
  try {
    // The namespace is spelled out because the method has the same name as the free function and
    // would hide it.
    const auto refusal = vendrika::confirmResetStock(store_.documents(), store_.actingContext(), itemView_->itemId(),
                                                     counted, store_.reservations());
    if (refusal) {
      kit::presentAlertText(store_.corvane, *refusal);
      return;
    }
  } catch (const std::exception& e) {
    kit::presentAlertText(store_.corvane, {"\xF0\x9F\x98\x94", "Error adjusting Stock", e.what(), {"OK"}});
    return;
  }
  // Reached after a successful write only: a refusal or an error returns earlier and leaves the
  // item open for another try.
  closeItem();
}

// Unfeaturing, and featuring while there is room, happen at once. Featuring asks first when the
// store's list already holds kMaxFeaturedItems entries.
void ItemsPage::toggleFeaturedItem() {
  if (!itemView_) return;
  const std::string id = itemView_->itemId();
  const Json* item = store_.findItem(id);
  if (!item) return;
  // Only a stored true counts as featured; a missing field or another value reads as not featured.
  const bool featured = field(*item, "featured") == Json(true);
  if (!featured && asList(field(store_.operatingStore, "featuredItems")).size() >= kMaxFeaturedItems) {
    runtime::AlertOptions alert;
    alert.header = "you can only feature upto 12 items";
    alert.message = "old featured items will be removed";
    alert.buttons.push_back({"Cancel", "cancel", nullptr});
    // Captures the id and not the item pointer, which may no longer be valid when the button is
    // pressed. It passes true outright, so the answer does not depend on the item's state at that
    // later moment.
    alert.buttons.push_back({"Ok", "", [this, id](runtime::AlertResponse&) {
                               setFeatured(id, true);
                               return true;
                             }});
    store_.corvane.presentAlert(std::move(alert));
    return;
  }
  setFeatured(id, !featured);
}

// Changes nothing on the page itself: the star in renderItemView() is read from the stored item at
// each drawing.
void ItemsPage::setFeatured(const std::string& itemId, bool featured) {
  try {
    if (auto refusal = featureItem(store_.documents(), store_.actingContext(), itemId, featured))
      kit::presentAlertText(store_.corvane, *refusal);
  } catch (const std::exception& e) {
    store_.corvane.presentToast({e.what(), "", "top", 3000, "danger"});
  }
}

// ---- editor and item actions ------------------------------------------------------------------

void ItemsPage::openEditor(Json editItem) {
  // The editor takes its own Json, so typing in it does not change the store's item. Its closing
  // callback leads to closeEditor().
  editor_ = std::make_unique<ItemEditor>(session(), store_, std::move(editItem), [this](bool saved) { closeEditor(saved); });
}

// Moving the pointer leaves editor_ empty, so the editor is no longer mounted although it still
// exists. After a save the item view closes as well; after a discard it stays open behind the
// editor.
void ItemsPage::closeEditor(bool saved) {
  // The editor is still running the call that closes it: it goes at the next render.
  closedEditor_ = std::move(editor_);
  if (saved) closeItem();
}

void ItemsPage::createNewItem() {
  if (displayFoldersIndexArray.empty()) return;  // items live in folders
  openEditor(newItem(folderName, store_.actingContext()));
}

// Looks the item up again, so the editor starts from what the store holds now, and does nothing if
// the item is gone.
void ItemsPage::editItemFun() {
  if (!itemView_) return;
  const Json* item = store_.findItem(itemView_->itemId());
  if (!item) return;
  openEditor(*item);
}

// Deletes the record first and the picture files after it. A refusal or an error therefore leaves
// the item with its pictures, where the opposite order could leave an item naming files that are
// gone.
void ItemsPage::deleteItem() {
  if (!itemView_) return;
  const std::string id = itemView_->itemId();
  runtime::AlertOptions alert;
  alert.header = "Warning \xE2\x9A\xA0\xEF\xB8\x8F";
  alert.subHeader = "Deleting  item";
  alert.message = "Deleted item can't be recovered!";
  alert.buttons.push_back({"Cancel", "cancel", nullptr});
  alert.buttons.push_back({"Delete", "", [this, id](runtime::AlertResponse&) {
                             const Json* item = store_.findItem(id);
                             if (!item) return true;
                             // Copied before the delete, because item points into the store's list
                             // and may not outlive the record.
                             const Json photos = field(*item, "photos");
                             // The loading notice has to be dismissed by hand on each way out:
                             // refused, failed and done.
                             const int loading = store_.corvane.presentLoading({"Deleting.....", 0, ""});
                             try {
                               if (auto refusal = vendrika::deleteItem(store_.documents(), store_.actingContext(), id)) {
                                 store_.corvane.dismissLoading(loading);
                                 kit::presentAlertText(store_.corvane, *refusal);
                                 return true;
                               }
                             } catch (const std::exception& e) {
                               store_.corvane.dismissLoading(loading);
                               kit::presentMessage(store_.corvane, std::string("error: ") + e.what());
                               return true;
                             }
                             kit::presentMessage(store_.corvane, "Item successfully deleted");
                             // A sub-item shares its main item's pictures: those stay.
                             for (const Json& photo : asList(photos))
                               for (const std::string& url : photoFiles(photo))
                                 if (!fileNamedByOtherItem(store_.allItems(), url, id)) store_.deleteImage(url);
                             store_.corvane.dismissLoading(loading);
                             closeItem();
                             return true;
                           }});
  store_.corvane.presentAlert(std::move(alert));
}

// Prepares a copy of the main item in subItem_ and opens the dialog for its units and price.
// Nothing is stored here; saveSubItem() hands the copy to the editor. An item whose stock is not
// tracked cannot be divided.
void ItemsPage::createSubItem() {
  if (!itemView_) return;
  const Json* item = store_.findItem(itemView_->itemId());
  if (!item || !tracksStock(*item)) return;
  subItem_ = *item;
  removeItemDetails(subItem_);
  // Without an id the editor treats the copy as a new item; with the id kept, it would take it for
  // a change to the main item.
  subItem_.erase("id");
  subItem_["subItem"] = true;
  // The link is read from the original item, since the copy has already lost its id. The histories
  // below start empty because they belong to the main item.
  subItem_["mamaItem"] = itemId(*item);
  for (const char* history : {"sales", "stocks", "log"}) subItem_[history] = Json::array();
  // A barcode names one product and the featured list names the main item.
  subItem_.erase("barcode");
  subItem_.erase("featured");
  isCanSubItemPopoverOpen = true;
}

// Checks the division, works out the cost of one unit and passes the copy on to the editor. A
// failed check leaves the dialog open and puts the cursor in the field.
void ItemsPage::saveSubItem() {
  const auto splitInto = numberValue(field(subItem_, "splitInto"));
  // The value is used as a divisor below, so it has to be above zero. The negated comparison
  // refuses NaN as well.
  if (!splitInto || !(*splitInto > 0)) {
    store_.corvane.presentToast({"Enter how many units one item makes", "", "top", 2000, "danger"});
    session().focus("#sub-item-splitInto");
    return;
  }
  if (!util::withinLimit(*splitInto, util::kQuantityLimit)) {
    store_.corvane.presentToast({util::limitMessage(util::kQuantityLimit), "", "top", 2000, "danger"});
    session().focus("#sub-item-splitInto");
    return;
  }
  // The main item's unit cost shared among its units; no cost stays empty, for the editor to ask.
  const auto mainBuyingPrice = numberValue(field(subItem_, "buyingPrice"));
  // A main item bought at 1000 and split into 25 gives a unit cost of 40. The price is still the
  // main item's at this point, because createSubItem() copied it and the dialog has no field for
  // it.
  if (mainBuyingPrice && !std::isnan(*mainBuyingPrice)) subItem_["buyingPrice"] = number(*mainBuyingPrice / *splitInto);
  else subItem_["buyingPrice"] = nullptr;
  isCanSubItemPopoverOpen = false;
  openEditor(std::move(subItem_));
  // The copy has been moved into the editor, so the member is set back to null and the next
  // sub-item starts from a fresh copy.
  subItem_ = Json();
}

// Opens one of two views through the same member, so opening one replaces the other. Both get the
// open item's id and the same closing callback.
void ItemsPage::openLinkView(bool options) {
  if (!itemView_) return;
  // The view is still running the call that closes it: it goes at the next render.
  auto onClose = [this] { closedLinkView_ = std::move(linkView_); };
  if (options) linkView_ = std::make_unique<LinkOptionView>(session(), store_, itemView_->itemId(), onClose);
  else linkView_ = std::make_unique<LinkItemView>(session(), store_, itemView_->itemId(), onClose);
  // The view starts with the page's layout and item limit, as they are at this moment.
  linkView_->gridListView = gridListView;
  linkView_->maxItems = maxItems;
}

// The id is kept apart from itemView_ because the item view closes before the move is confirmed.
// The target is then chosen by walking the page's own folders in the move view.
void ItemsPage::moveItem() {
  if (!itemView_) return;
  moveItemId_ = itemView_->itemId();
  isMoveModalOpen = true;
}

// The target is the folder open when the button is pressed. The top level is refused because items
// live in folders, and so is the folder the item is already in.
void ItemsPage::moveItemConfirmed() {
  if (displayFoldersIndexArray.empty()) {
    kit::presentMessage(store_.corvane, "Select folder first");
    return;
  }
  const Json* item = store_.findItem(moveItemId_);
  if (!item) return;
  const std::string from = text(*item, "folder");
  if (from == folderName) {
    kit::presentMessage(store_.corvane, "You have selected the same folder");
    return;
  }
  // Both values are copied for the dialog, so the move that gets written is the one its message
  // describes, even if the open folder or moveItemId_ changes before Ok is pressed.
  const std::string id = moveItemId_;
  const std::string to = folderName;
  runtime::AlertOptions alert;
  alert.header = "move item ";
  alert.message = "from " + from + " to " + to;
  alert.buttons.push_back({"Cancel", "cancel", nullptr});
  alert.buttons.push_back({"Ok", "", [this, id, to](runtime::AlertResponse&) {
                             try {
                               if (auto refusal = vendrika::moveItem(store_.documents(), store_.actingContext(), id, to)) {
                                 kit::presentAlertText(store_.corvane, *refusal);
                                 return true;
                               }
                             } catch (const std::exception& e) {
                               store_.corvane.presentToast({e.what(), "", "top", 3000, "danger"});
                               return true;
                             }
                             // Only a successful move closes the move view; after a refusal or an
                             // error it stays open, so another folder can be chosen.
                             isMoveModalOpen = false;
                             refreshPage();
                             return true;
                           }});
  store_.corvane.presentAlert(std::move(alert));
  // Runs as soon as the question is shown, not after the answer. It closes the item view but
  // leaves moveItemId_ and the move view as they are, so Cancel returns to choosing a folder.
  closeItem();
}

// Copies the items with the fields the sheet may have, then builds the spreadsheet on a worker and
// starts the download when the result comes back.
void ItemsPage::downloadExcel() {
  // What the sheet leaves out: histories, pictures and what is shown only on screen.
  static const char* const kLeftOut[] = {"stocks", "sales", "itemsTransactions", "readableFolderName", "photos", "stockColor"};
  // Buying prices are the store's: only a member who manages items and reads reports gets them.
  const bool showsCosts = mayManageItems() && store_.actingContext().holds(right::readReports);
  // The worker gets its own copies, so it does not read the store's items while the page may be
  // changing them.
  Json copies = Json::array();
  for (const Json& item : store_.allItems()) {
    Json copy = Json::object();
    for (auto it = item.begin(); it != item.end(); ++it)
      if (std::find(std::begin(kLeftOut), std::end(kLeftOut), it.key()) == std::end(kLeftOut)) copy[it.key()] = it.value();
    // Missing stock and a stock of 0 both become an empty text, so the sheet shows a blank cell
    // for either.
    if (!copy.contains("currentStock") || copy["currentStock"] == Json(0)) copy["currentStock"] = "";
    copies.push_back(showsCosts ? std::move(copy) : util::withoutCostFields(copy));
  }
  const std::string fileName = "Inventory as at " + util::dateString(store_.now()) + ".xlsx";
  const int loading = store_.corvane.presentLoading({"Preparing the inventory...", 0, ""});
  // The page can be gone before the worker is done. The callback tests this pointer before it
  // touches any member, because this would then point to a destroyed page.
  std::weak_ptr<bool> alive = alive_;
  store_.services().cloud.workers->run<std::string>(
      store_.workOwner(), runtime::WorkKind::Long,
      [copies = std::move(copies)] {
        // An empty catalogue is one empty sheet.
        Json rows = copies.empty() ? Json::array() : util::flattenArrayOfJson(copies);
        return util::spreadsheetFile({{"all_products", std::move(rows)}});
      },
      [this, alive, loading, fileName](runtime::WorkResult<std::string> result) {
        if (!alive.lock()) return;
        store_.corvane.dismissLoading(loading);
        // result.value() is read inside the try, so an exception from it becomes a message just
        // like a failure of the download itself.
        try {
          session().download(result.value(), fileName,
                             "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
        } catch (const std::exception& e) {
          store_.corvane.presentToast({std::string("The inventory could not be made: ") + e.what(), "", "top", 3000, "danger"});
        }
        // The result arrives long after the click was handled, so the page has to ask for a redraw
        // itself.
        session().invalidate();
      });
}

// ---- paging and search -----------------------------------------------------------------------

int ItemsPage::growStep() const {
  if (gridListView == "list") return kListStep;
  return static_cast<int>(std::lround(session().windowWidth() / 20.0));
}

// Called when the view or the folder changes, to start again with one step of items. It also
// closes the collapsible search field, so code that wants the field open must set searchItemActive
// afterwards.
void ItemsPage::resetMaxItems() {
  maxItems = growStep();
  searchItemActive = false;
}

// Tells loadMore_ how many items are shown and how many there are, and passes the step to run when
// more are wanted. With a limit of 60 and 50 items, shown and total are both 50. The lower bound
// of 0 keeps a negative limit from turning into a huge unsigned number.
void ItemsPage::onIonInfinite() {
  const std::size_t total = viewItems().size();
  loadMore_.reached(std::min<std::size_t>(total, std::max(maxItems, 0)), total, [this] { maxItems += growStep(); });
}

// Chooses what the page lists: a search term overrides both views, then "all" takes every item and
// the folder view those of the open folder. The pointers lead into the store's items, so the list
// is built anew for each use and not kept.
std::vector<const Json*> ItemsPage::viewItems() const {
  std::vector<const Json*> items;
  if (!searchTerm.empty()) {
    // Results are held as ids and looked up here, so an item deleted since the search drops out of
    // the list.
    for (const std::string& id : searchedResults_)
      if (const Json* item = store_.findItem(id)) items.push_back(item);
  } else {
    // The folder is compared by its full path, so items in subfolders do not appear in their
    // parent.
    for (const Json& item : store_.allItems())
      if (itemsView == "all" || text(item, "folder") == folderName) items.push_back(&item);
  }
  return items;
}

// The search runs once for each new term and not at each render, so an item added later joins the
// results when the term is next entered.
void ItemsPage::searchItem(const std::string& term) {
  searchTerm = term;
  if (term.empty()) return;  // the last results stay; the view returns to folders or items
  searchedResults_.clear();
  for (const auto& hit : store_.searchItems(term)) searchedResults_.push_back(hit.itemId);
}

// ---- render ----------------------------------------------------------------------------------

void ItemsPage::render(Html& html) {
  // The calls that closed these views have returned by now, so the objects can be destroyed
  // without pulling them away from under running code.
  closedEditor_.reset();
  closedLinkView_.reset();
  refreshPage();  // the open folder as the tree now stands: another device may have changed it
  html.el("app-items", {{"class", "page items-page"}}, [&] {
    renderHeader(html);
    if (searchItemActive)
      html.el("div", {{"class", "collapsible-search"}}, [&] {
        html.el("input", searchInput(searchTerm, 200, {{"type", "search"}, {"placeholder", "Search Items"}, {"autofocus", ""}}));
      });
    html.el("div", {{"class", "page-content items-content"}}, [&] {
      if (!store_.hasOperatingStore()) {
        html.el("p", {{"class", "empty-note"}}, "no store selected");
        return;
      }
      // A term shows the results whichever view is chosen; clearing it returns to that view,
      // because itemsView is not changed by a search.
      if (!searchTerm.empty()) renderSearchResults(html);
      else if (itemsView == "all") renderAllItems(html);
      else renderFolderView(html);
      // Counted over the same list and with the same bound as in onIonInfinite(), so the control
      // drawn here and its handler agree on whether more items remain.
      const std::size_t total = viewItems().size();
      kit::LoadMore::render(html, "loadMore", std::min<std::size_t>(total, std::max(maxItems, 0)), total, "");
    });
    renderFooter(html);
    renderFolderMenu(html);
    renderItemView(html);
    renderMoveView(html);
    renderBulkUpload(html);
    // These backdrops carry no click handler, unlike the one of the item view, so a click beside
    // the link view or the editor does not close it and lose what was entered.
    if (linkView_) {
      html.el("div", {{"class", "modal-backdrop"}});
      html.mount(*linkView_, "link");
    }
    if (editor_) {
      html.el("div", {{"class", "modal-backdrop"}});
      html.mount(*editor_, "editor");
    }
  });
}

// Drawn for wide windows; renderFooter() gives narrow ones the same switches as icons. Both send
// the same events and read the same state, so they stay in step.
void ItemsPage::renderHeader(Html& html) {
  html.el("div", {{"class", "wide-only"}}, [&] {
    kit::pageHeader(html, store_, "ITEMS", [&] {
      html.mount(headerFilter_, "headerFilter");
      // The value marks the active button and is also the argument sent on a click, so it has to
      // be one of the words the handler accepts.
      auto segment = [&](const char* handler, const std::string& current, const char* value, const char* label) {
        html.el("button", {{"class", current == value ? "segment-button active" : "segment-button"}, {"type", "button"},
                           runtime::on("click", handler), runtime::arg(value)}, label);
      };
      html.el("div", {{"class", "segment"}}, [&] {
        segment("setItemsView", itemsView, "folder", " Folders ");
        segment("setItemsView", itemsView, "all", " All ");
      });
      html.el("div", {{"class", "segment"}}, [&] {
        segment("setGridListView", gridListView, "grid", " Grid ");
        segment("setGridListView", gridListView, "list", " List ");
      });
      html.el("input", searchInput(searchTerm, 500, {{"type", "search"}, {"class", "searchbar"}, {"placeholder", "Search Items"}}));
    });
  });
}

// There is no room for a search field here, so the search button sends "activateSearch", and
// render() then draws the collapsible field under the header.
void ItemsPage::renderFooter(Html& html) {
  kit::pageFooter(html, store_, "narrow-only", [&] {
    kit::menuButton(html);
    auto iconSegment = [&](const char* handler, const std::string& current, const char* value, kit::Icon which) {
      html.el("button", {{"class", current == value ? "segment-button active" : "segment-button"}, {"type", "button"},
                         {"aria-label", value}, runtime::on("click", handler), runtime::arg(value)},
              [&] { kit::icon(html, which); });
    };
    html.el("div", {{"class", "segment"}}, [&] {
      iconSegment("setItemsView", itemsView, "folder", kit::Icon::folder);
      iconSegment("setItemsView", itemsView, "all", kit::Icon::cube);
    });
    html.el("div", {{"class", "segment"}}, [&] {
      iconSegment("setGridListView", gridListView, "grid", kit::Icon::grid);
      iconSegment("setGridListView", gridListView, "list", kit::Icon::list);
    });
    html.mount(footerFilter_, "footerFilter");
    html.el("button", {{"class", "icon-button"}, {"type", "button"}, {"aria-label", "search"}, runtime::on("click", "activateSearch")},
            [&] { kit::icon(html, kit::Icon::search); });
  });
}

// Cuts the list to maxItems itself, so callers pass the full list. Keys are item ids, which lets
// an element follow its item when the order changes. Only the list layout has the title row with
// the sort controls.
void ItemsPage::renderItems(Html& html, const std::vector<const Json*>& items) {
  const auto shown = firstOf(items, maxItems);
  if (gridListView == "list") {
    if (!shown.empty()) itemListTitle(html, store_.filterSettings.key, store_.filterSettings.desc, "sortBy");
    for (std::size_t i = 0; i < shown.size(); ++i)
      html.keyed(itemId(*shown[i]), [&] { itemListRow(html, *shown[i], i, "openItem"); });
  } else {
    for (const Json* item : shown) html.keyed(itemId(*item), [&] { itemThumbnail(html, *item, "openItem"); });
  }
}

// Draws the folders of the open level first, then its items, then the action tiles. The limit
// applies to the items alone: folders are all drawn.
void ItemsPage::renderFolderView(Html& html) {
  const Json& level = displayFolders();
  html.el("div", {{"class", "items-title"}}, [&] {
    if (!displayFoldersIndexArray.empty()) {
      html.el("button", {{"class", "icon-button"}, {"type", "button"}, {"aria-label", "back"}, runtime::on("click", "backFolder")},
              [&] { kit::icon(html, kit::Icon::arrowBack); });
      kit::icon(html, kit::Icon::folderOpen);
      html.el("span", {}, ": items " + folderName);
    } else {
      html.el("span", {}, level.empty() ? "Create Folder" : "Select Folder");
    }
  });
  const std::vector<const Json*> displayItems = viewItems();
  const bool grid = gridListView == "grid";
  html.el("div", {{"class", grid ? "items-grid" : "items-list"}}, [&] {
    for (std::size_t i = 0; i < level.size(); ++i) {
      const std::string position = std::to_string(i);
      const std::string name = text(level[i], "name");
      // The prefix keeps a folder's key, which is just its position, apart from the item ids used
      // as keys in the same container.
      html.keyed("folder-" + position, [&] {
        html.el("div", {{"class", grid ? "folder-cell" : "item-row folder-row"}}, [&] {
          html.el("button", {{"class", "folder-open"}, {"type", "button"}, runtime::on("click", "openFolder"), runtime::arg(position)},
                  [&] {
                    if (grid) folderTile(html, name);
                    else {
                      kit::icon(html, kit::Icon::folder);
                      html.el("span", {{"class", "item-row-name"}}, name);
                    }
                  });
          html.el("button", {{"class", "icon-button folder-more"}, {"type", "button"}, {"aria-label", "more"},
                             runtime::on("click", "folderMenu"), runtime::arg(position)},
                  [&] { kit::icon(html, kit::Icon::ellipsis); });
        });
      });
    }
    renderItems(html, displayItems);
    auto actionTile = [&](const char* handler, kit::Icon which, const char* label) {
      html.el("button", {{"class", grid ? "action-tile" : "item-row action-row"}, {"type", "button"}, runtime::on("click", handler)},
              [&] {
                kit::icon(html, which);
                html.el("span", {}, label);
              });
    };
    // A folder can be made at any level, while new items and bulk upload need an open folder. Bulk
    // upload and the download appear in the grid only. The download shows at the top level without
    // the right to manage items, because downloadExcel() itself leaves out the costs.
    if (mayManageItems()) actionTile("newFolder", kit::Icon::add, "New Folder");
    const bool inFolder = !displayFoldersIndexArray.empty();
    if (inFolder && mayManageItems()) actionTile("createNewItem", kit::Icon::pricetags, "New Item");
    if (grid && inFolder && mayManageItems()) actionTile("openBulkUpload", kit::Icon::cloudUpload, "Bulk Upload");
    if (grid && displayFoldersIndexArray.empty()) actionTile("downloadExcel", kit::Icon::download, "download inventory");
  });
}

void ItemsPage::renderAllItems(Html& html) {
  html.el("div", {{"class", "items-title"}}, " All Items ");
  const std::vector<const Json*> items = viewItems();
  html.el("div", {{"class", gridListView == "grid" ? "items-grid" : "items-list"}}, [&] { renderItems(html, items); });
}

// The close button is left out while the collapsible field is open, since the term can be cleared
// in that field. An empty result names the term, and the grid is not drawn.
void ItemsPage::renderSearchResults(Html& html) {
  html.el("div", {{"class", "items-title"}}, [&] {
    html.text(" Searched Results ");
    if (!searchItemActive)
      html.el("button", {{"class", "icon-button"}, {"type", "button"}, {"aria-label", "close"}, runtime::on("click", "closeSearch")},
              [&] { kit::icon(html, kit::Icon::close); });
  });
  const std::vector<const Json*> items = viewItems();
  if (items.empty()) {
    html.el("p", {{"class", "empty-note"}}, "No item was found with the term " + searchTerm);
    return;
  }
  html.el("div", {{"class", gridListView == "grid" ? "items-grid" : "items-list"}}, [&] { renderItems(html, items); });
}

void ItemsPage::renderItemView(Html& html) {
  if (!itemView_) return;
  html.el("div", {{"class", "modal-backdrop"}, runtime::on("click", "closeItem")});
  html.el("section", {{"class", "modal item-modal"}, {"role", "dialog"}}, [&] {
    // The item may have been deleted while its view is open. Then featured and tracked are false,
    // the stock entries disappear, and actions such as editItemFun() return when they find no
    // item.
    const Json* item = store_.findItem(itemView_->itemId());
    const bool featured = item && field(*item, "featured") == Json(true);
    const bool manages = mayManageItems();
    html.el("div", {{"class", "modal-bar"}}, [&] {
      if (manages)
        html.el("button", {{"class", featured ? "icon-button star color-warning featured" : "icon-button star"}, {"type", "button"},
                           {"aria-label", "featured"}, runtime::on("click", "toggleFeaturedItem")},
                [&] { kit::icon(html, kit::Icon::star); });
      html.el("button", {{"class", "icon-button"}, {"type", "button"}, {"aria-label", "more"}, runtime::on("click", "itemMenu")},
              [&] { kit::icon(html, kit::Icon::ellipsis); });
      if (itemMenuOpen_) {
        html.el("div", {{"class", "popover-backdrop"}, runtime::on("click", "closeItemMenu")});
        html.el("div", {{"class", "popover popover-bottom"}, {"role", "menu"}}, [&] {
          auto entry = [&](const char* handler, const char* label) {
            html.el("button", {{"class", "popover-entry"}, {"type", "button"}, runtime::on("click", handler)}, label);
          };
          // Adjusting stock needs the right to count stock and not the one to manage items, so a
          // member may see that entry without the others. A sub-item needs tracked stock and the
          // right to manage, matching the check in createSubItem().
          const bool tracked = item && tracksStock(*item);
          if (manages) entry("editItemFun", " Update ");
          if (tracked && store_.actingContext().holds(right::countStock)) entry("resetStock", " Adjust Stock ");
          if (manages) {
            entry("deleteItem", " Delete ");
            entry("linkOptionView", " Link Option");
            entry("linkItemView", " Link Item");
          }
          if (tracked && manages) entry("createSubItem", " subItem ");
          if (manages) entry("moveItem", " Move ");
          entry("closeItem", " Close ");
        });
      }
    });
    html.mount(*itemView_, "item");
    // Drawn inside the item's window, so it disappears together with the item view.
    renderSubItemDialog(html);
  });
}

// Fills in subItem_ through the fields bound in the constructor. Nothing is checked here;
// saveSubItem() does that when the tick is pressed.
void ItemsPage::renderSubItemDialog(Html& html) {
  if (!isCanSubItemPopoverOpen) return;
  auto numberInput = [&](const char* name, const char* label, const char* placeholder) {
    // The last argument gives "sub-item-splitInto" for the first field, the id that saveSubItem()
    // moves the cursor to after a failed check.
    kit::numberField(html, std::string("subItem.") + name, label, field(subItem_, name), placeholder, std::string("sub-item-") + name);
  };
  html.el("div", {{"class", "popover popover-center sub-item-dialog"}, {"role", "dialog"}}, [&] {
    html.el("p", {{"class", "popover-header"}}, "Item Can be Divided");
    numberInput("splitInto", "Into:", "25");
    kit::formField(html, "subItem.splitIntoType", "Type:", text(subItem_, "splitIntoType"), "", {{"placeholder", "tots"}});
    // An item with a varying price asks for a range, another for a single price; the discount is
    // added only where the store allows prices to be negotiated.
    if (flag(subItem_, "priceVary")) {
      numberInput("markedPriceFrom", "@From*", "");
      numberInput("markedPriceTo", "To*", "");
    } else {
      numberInput("markedPrice", "@Marked Price:", "");
      if (flag(store_.operatingStore, "negotiatePrice")) numberInput("maximumDiscount", "@Max Discount:", "");
    }
    html.el("div", {{"class", "form-buttons"}}, [&] {
      html.el("button", {{"class", "icon-button"}, {"type", "button"}, {"aria-label", "close"}, runtime::on("click", "closeSubItem")},
              [&] { kit::icon(html, kit::Icon::close); });
      html.el("button", {{"class", "icon-button color-corvane"}, {"type", "button"}, {"aria-label", "divide"},
                         runtime::on("click", "saveSubItem")},
              [&] { kit::icon(html, kit::Icon::checkmark); });
    });
  });
}

void ItemsPage::renderBulkUpload(Html& html) {
  if (!isBulkUploadModalOpen || !bulkUpload_) return;
  html.el("div", {{"class", "modal-backdrop"}, runtime::on("click", "closeBulkUpload")});
  html.el("section", {{"class", "modal bulk-upload-modal"}, {"role", "dialog"}}, [&] {
    html.el("div", {{"class", "modal-bar link-bar"}}, [&] {
      html.el("h2", {{"class", "link-title"}}, " Upload Bulk Files ");
      html.el("button", {{"class", "icon-button"}, {"type", "button"}, {"aria-label", "close"}, runtime::on("click", "closeBulkUpload")},
              [&] { kit::icon(html, kit::Icon::close); });
    });
    html.mount(*bulkUpload_, "bulk");
  });
}

// Walks folders with the page's own events, so the page follows along, and after Cancel it stays
// in the folder reached here.
void ItemsPage::renderMoveView(Html& html) {
  if (!isMoveModalOpen) return;
  html.el("div", {{"class", "modal-backdrop"}});
  html.el("section", {{"class", "modal move-view"}, {"role", "dialog"}}, [&] {
    html.el("div", {{"class", "modal-bar"}}, [&] {
      if (!displayFoldersIndexArray.empty())
        html.el("button", {{"class", "icon-button"}, {"type", "button"}, {"aria-label", "back"}, runtime::on("click", "backFolder")},
                [&] { kit::icon(html, kit::Icon::arrowBack); });
      html.el("h2", {}, " Folder: " + folderName);
    });
    html.el("div", {{"class", "modal-content items-grid"}}, [&] {
      const Json& level = displayFolders();
      for (std::size_t i = 0; i < level.size(); ++i)
        html.el("button", {{"class", "folder-open"}, {"type", "button"}, runtime::on("click", "openFolder"), runtime::arg(std::to_string(i))},
                [&] { folderTile(html, text(level[i], "name")); });
      // Filtered here and not through viewItems(), because a search term or the "all" view would
      // otherwise bring in items from outside the folder shown.
      std::vector<const Json*> items;
      for (const Json& item : store_.allItems())
        if (text(item, "folder") == folderName) items.push_back(&item);
      for (const Json* item : firstOf(items, maxItems))
        html.keyed("move-" + itemId(*item), [&] { itemThumbnail(html, *item, "openItem"); });
    });
    html.el("div", {{"class", "form-buttons modal-footer"}}, [&] {
      html.el("button", {{"type", "button"}, {"class", "color-danger"}, runtime::on("click", "cancelMove")}, " Cancel ");
      html.el("button", {{"type", "button"}, {"class", "color-corvane"}, runtime::on("click", "moveItemConfirmed")}, " Move Here ");
    });
  });
}

// The tree can shrink while the menu is open. A position that no longer exists draws nothing, and
// so does the -1 of a closed menu.
void ItemsPage::renderFolderMenu(Html& html) {
  const Json& level = displayFolders();
  if (folderMenu_ < 0 || static_cast<std::size_t>(folderMenu_) >= level.size()) return;
  const std::string position = std::to_string(folderMenu_);
  html.el("div", {{"class", "popover-backdrop"}, runtime::on("click", "closeFolderMenu")});
  html.el("div", {{"class", "popover popover-center"}, {"role", "menu"}}, [&] {
    html.el("p", {{"class", "popover-header"}}, text(level[static_cast<std::size_t>(folderMenu_)], "name"));
    html.el("button", {{"class", "popover-entry"}, {"type", "button"}, runtime::on("click", "openFolder"), runtime::arg(position)}, " Open ");
    // Leaves only the function that fills the menu: Open stays for everyone, while Delete and
    // Rename are added for members who manage items.
    if (!mayManageItems()) return;
    html.el("button", {{"class", "popover-entry"}, {"type", "button"}, runtime::on("click", "deleteFolder"), runtime::arg(position)}, " Delete ");
    html.el("button", {{"class", "popover-entry"}, {"type", "button"}, runtime::on("click", "renameFolder"), runtime::arg(position)}, " Rename ");
  });
}

}  // namespace vendrika
