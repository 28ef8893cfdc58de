/*
 * Runs the selling page: open bills and recent sales while no bill is open, then the item
 * catalogue beside the bill. The open bill is held as a reference and an id; bill() looks it up
 * afresh, with newBill_ standing in until the store has the stored one. Tapped, scanned and linked
 * items meet in itemSelectedFun, which puts up the order dialog. The address mirrors bill, folder
 * and item: methods opening or closing these change their state first and the address after, so
 * followAddress, which also serves links, finds them already in place.
 */
#include "ui/sales/pages/sale_page.h"

#include "ui/catalogue/folder_tree.h"
#include "ui/catalogue/item.h"
#include "ui/catalogue/pages/item_display.h"
#include "ui/common/bill_lines.h"
#include "ui/common/date_string.h"
#include "ui/common/number_format.h"
#include "ui/common/plain_text.h"
#include "ui/kit/alert_text.h"
#include "ui/kit/icons.h"
#include "ui/kit/load_more.h"
#include "ui/kit/lock_chip.h"
#include "ui/context/saved_page_state.h"
#include "ui/kit/page_header.h"
#include "ui/sales/bill.h"
#include "ui/sales/cart_line.h"
#include "ui/sales/pages/mini_bill.h"
#include "ui/sales/wired_payments.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vendrika {

using runtime::Event;
using runtime::Html;

namespace {
// Rows the list view starts with and grows by; the grid's step depends on the window width instead
// (growStep).
constexpr int kListStep = 24;
// Bounds how many folder positions an address may carry, so that an overlong folderIndexes is
// refused instead of walked.
constexpr std::size_t kMaxFolderDepth = 64;

// Copies at most `maxItems` pointers from the front, not the items themselves: 10 items with a
// limit of 24 give 10, 100 items give 24. The limit must not be negative, as it is added to
// begin().
std::vector<const Json*> firstOf(const std::vector<const Json*>& items, int maxItems) {
  return {items.begin(), items.begin() + std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(items.size()), maxItems)};
}

}  // namespace

// Reads a folder path such as "2f0f5" into {2, 0, 5}, one position per folder level. Empty text is
// a valid path, the top level, and gives an empty vector; malformed text gives nullopt, so callers
// can tell the two apart.
std::optional<std::vector<int>> parseFolderIndexes(std::string_view text) {
  std::vector<int> positions;
  while (!text.empty()) {
    const auto cut = text.find('f');
    const std::string_view part = text.substr(0, cut);
    int position = -1;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), position);
    // The whole part must be one number: "2x" stops before its end, "f2" starts with an empty part
    // and "-1" is below zero, so each is refused. The size check comes before the push, so a 65th
    // position is refused too.
    if (part.empty() || error != std::errc() || end != part.data() + part.size() || position < 0 ||
        positions.size() >= kMaxFolderDepth)
      return std::nullopt;
    positions.push_back(position);
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 1);
    // Text ending in the separator, such as "2f", is empty here; without this check the loop would
    // simply end and accept it as {2}.
    if (text.empty()) return std::nullopt;
  }
  return positions;
}

// The inverse of parseFolderIndexes: {2, 0, 5} becomes "2f0f5". The separator goes in front of
// each position but the first, and an empty path gives empty text, which followAddress reads as
// the top level.
std::string folderIndexesText(const std::vector<int>& positions) {
  std::string text;
  for (int position : positions) text += (text.empty() ? "" : "f") + std::to_string(position);
  return text;
}

// Wires the bill panel's callbacks, the event handlers, and the subscriptions to the address, the
// open bills and the idle lock. The callbacks capture `this`, and bill() is passed as a function
// so that the panel asks for the current bill rather than keeping a pointer.
SalePage::SalePage(runtime::Session& session, StoreContext& store)
    : Component(session),
      store_(store),
      orderSlot_(session),
      headerFilter_(session, store, "bottom"),
      footerFilter_(session, store, "top"),
      fullBill_(session, store,
                {[this] { return bill(); },
                 [this](Json stored) { billStored(std::move(stored)); },
                 [this](std::size_t position, const Json& line) {
                   // A picked line is edited in place: its position goes along, so the dialog
                   // knows which pending line it is working on.
                   itemSelectedFun(line, false, PendingLineEdit{position, line});
                 },
                 [this](const Json& line) { itemSelectedFun(selectItemFromBill(line, store_.catalogue()), true); },
                 [this] { closeBill(); },
                 [this](const std::string& invoiceNumber) {
                   // Only the address is changed here. Opening is left to followAddress, which
                   // waits through awaitedInvoice_ when the open bills do not have that bill yet.
                   newBill_ = Json();
                   this->session().router().setQueryParam("invoiceNumber", invoiceNumber);
                 }}) {
  maxItems = growStep();
  // The argument is an invoice number. Open bills are searched before recent sales, and the sheet
  // is raised for a recent sale only if selectBill let it be opened.
  handle("selectBill", [this](const Event& e) {
    if (const Json* found = findOpenBill(e.arg)) selectBill(*found);
    else if (const Json* sale = findRecentSale(e.arg)) {
      if (selectBill(*sale)) showReceipt = true;
    }
  });
  handle("pickItem", [this](const Event& e) {
    // The id comes from the page and is looked up again, so an item that has left the catalogue
    // since the last render is ignored.
    if (const Json* item = store_.findItem(e.arg)) itemSelectedFun(orderLine(*item), true);
  });
  handle("uniqItem", [this](const Event&) {
    if (const Json* open = bill(); open && isSupervisor())
      uniqItem(store_, *open, [this](Json line) { itemSelectedFun(std::move(line), true); });
  });
  // A keyboard-wedge scanner types the barcode into the search and ends with Enter.
  handle("searchKey", [this](const Event& e) {
    // A matching barcode empties the search before the dialog opens, so the next scan does not add
    // to the previous code. Without a match the typed text stays as an ordinary search.
    if (e.key != "Enter" || e.value.empty()) return;
    if (const Json* item = itemWithBarcode(e.value)) {
      searchItem("");
      itemSelectedFun(orderLine(*item), true);
    }
  });
  handle("createNewBill", [this](const Event&) { createNewBill(); });
  handle("closeBill", [this](const Event&) { closeBill(); });
  handle("setBillsView", [this](const Event& e) { billsView = e.arg.empty() ? "viewAllBills" : e.arg; });
  handle("setGridListView", [this](const Event& e) {
    // An unknown view name leaves the view as it is. The item count starts again because the two
    // views grow by different steps.
    if (e.arg == "grid" || e.arg == "list") gridListView = e.arg;
    resetMaxItems();
  });
  handle("openFolder", [this](const Event& e) {
    // Text that is no number leaves -1, and openFolder goes on only when walkFolders could follow
    // the whole path.
    int position = -1;
    std::from_chars(e.arg.data(), e.arg.data() + e.arg.size(), position);
    openFolder(position);
  });
  handle("backFolder", [this](const Event&) { backFolder(); });
  handle("hardRefresh", [this](const Event&) { hardRefresh(); });
  handle("activateSearch", [this](const Event&) {
    searchItemActive = true;
    this->session().focus(".sale-search input");
  });
  // Clearing the term is enough: renderCatalogue reads globalList_ only while there is a term.
  handle("closeSearch", [this](const Event&) { searchTerm.clear(); });
  handle("scanBarcode", [this](const Event&) { scanBarcode(); });
  // Uses the same item list and limit as the LoadMore::render call in renderCatalogue; the two
  // must keep counting alike, or the page would grow at the wrong moment.
  handle("loadMore", [this](const Event&) {
    const std::vector<const Json*> items = folderItems();
    loadMore_.reached(firstOf(items, maxItems).size(), items.size(), [this] { maxItems += growStep(); });
  });
  handle(kit::kLockHandler, [this](const runtime::Event&) { store_.lock(); });
  // The dialog is opened through the address alone; followAddress turns the parameter into
  // isWiredPaysModalOpen.
  handle("openWiredPays", [this](const Event&) { this->session().router().setQueryParam("isWiredPaysModalOpen", "true"); });
  handle("closeWiredPays", [this](const Event&) { this->session().router().setQueryParam("isWiredPaysModalOpen", ""); });
  handle("raiseSheet", [this](const Event&) { showReceipt = true; });
  handle("lowerSheet", [this](const Event&) { showReceipt = false; });
  bindField("searchTerm", [this](const std::string& value) { searchItem(value); });
  bindField("archiveSearchTerm", archiveSearchTerm);
  // The listener holds the flag weakly: once the page and its flag are gone, lock() gives null and
  // `this` is not touched.
  std::weak_ptr<bool> alive = alive_;
  routeListener_ = session.router().listen([this, alive](const runtime::Url& url) {
    if (alive.lock() && url.path == "/sale") followAddress(url);
  });
  // Runs when the open bills change. A bill combined elsewhere is followed first, then a bill that
  // the address named before it had arrived is opened.
  openBillsChanged_ = store_.openBillsChangeObservable.subscribe([this](const std::string&) {
    followCombinedBill();
    if (awaitedInvoice_.empty()) return;
    const Json* found = findOpenBill(awaitedInvoice_);
    if (!found) return;
    // The wait may have been overtaken: the bill is opened only if the address still names it, so
    // a late arrival does not replace what the cashier went on to.
    const auto& query = this->session().router().current().query;
    const auto named = query.find("invoiceNumber");
    const bool stillNamed = named != query.end() && named->second == awaitedInvoice_;
    // The wait ends here whether or not the bill may be opened, so later changes do not try it
    // again. `stillNamed` was worked out before, as it compares with this value.
    awaitedInvoice_.clear();
    if (stillNamed && mayOpen(*found)) {
      openInvoice(text(*found, "invoiceNumber"), text(*found, "id"));
      newBill_ = Json();
    }
  });
  lockSaves_ = store_.corvane.saveUserObservable.subscribe([this](const std::string& url) {
    if (url == "/sale") saveUserState();
  });
  unlockRecovers_ = store_.recoverRequestObservable.subscribe([this](const Json& adminEntry) { recoverUserState(adminEntry); });
  // Applies the address the page was created with, so that a link naming a bill, an item or a
  // folder takes effect without a further change of address.
  followAddress(session.router().current());
}

SalePage::~SalePage() {
  *alive_ = false;
  // The listener captures `this`, so it is taken off the router before the members go.
  session().router().unlisten(routeListener_);
}

// ---- who may see what ----------------------------------------------------------------------

bool SalePage::isSupervisor() const { return flag(field(store_.admin, "roles"), "supervisor"); }

std::string SalePage::viewerEmail() const { return text(field(store_.admin, "details"), "email"); }

bool SalePage::mayOpen(const Json& bill) const { return store_.actingContext().handlesBill(bill); }

// billsView holds either "viewAllBills" or a member's email. Under "viewAllBills" a supervisor
// sees each open bill, while another member sees just those whose tableOwner is their own email.
bool SalePage::showsBill(const Json& bill) const {
  if (billsView == "viewAllBills") return isSupervisor() || text(bill, "tableOwner") == viewerEmail();
  return text(bill, "tableOwner") == billsView;
}

// ---- bills -----------------------------------------------------------------------------------

const Json* SalePage::findOpenBill(const std::string& invoiceNumber) const {
  // No reference means no bill; comparing on would let a bill without an invoice number match.
  if (invoiceNumber.empty()) return nullptr;
  for (const Json& bill : store_.openBills())
    if (text(bill, "invoiceNumber") == invoiceNumber) return &bill;
  return nullptr;
}

const Json* SalePage::findRecentSale(const std::string& invoiceNumber) const {
  if (invoiceNumber.empty()) return nullptr;
  for (const Json& bill : store_.recentSales())
    if (text(bill, "invoiceNumber") == invoiceNumber) return &bill;
  return nullptr;
}

// At the top level this is the whole catalogue. Inside a folder it is the items whose "folder"
// equals the open folder's name; the path finds that name but is not compared itself.
std::vector<const Json*> SalePage::folderItems() const {
  const OpenFolder open = walkFolders(field(store_.operatingStore, "folders"), displayFoldersIndexArray);
  std::vector<const Json*> items;
  for (const Json& item : store_.allItems())
    if (displayFoldersIndexArray.empty() || text(item, "folder") == open.folderName) items.push_back(&item);
  return items;
}

// Looks through open bills, then recent sales, so a bill that is settled while shown is still
// found by its id. The pointer leads into the store's own list, which is why the page keeps the id
// and looks it up again.
const Json* SalePage::findBill(const std::string& billId) const {
  for (const Json& bill : store_.openBills())
    if (text(bill, "id") == billId) return &bill;
  for (const Json& bill : store_.recentSales())
    if (text(bill, "id") == billId) return &bill;
  return nullptr;
}

// Gives the bill the page works on, or null when none is open or the one opened is gone. Callers
// must expect null even while invoiceNumber_ is set, for instance after the bill was removed
// elsewhere.
const Json* SalePage::bill() const {
  if (invoiceNumber_.empty()) return nullptr;
  // A bill this page opened is followed by its id; a new bill is its own until it is stored,
  // even when a bill stored elsewhere shows the same reference meanwhile.
  if (!billId_.empty()) {
    if (const Json* stored = findBill(billId_)) return stored;
    // Bridges the time between a save and its arrival in the store: newBill_ stands in only if it
    // carries the same id, so an unrelated new bill is not shown in its place.
    return text(newBill_, "id") == billId_ ? &newBill_ : nullptr;
  }
  return newBill_.is_object() ? &newBill_ : nullptr;
}

// Finds the open bill that took in the one shown here. It acts only when a stored bill has
// vanished from both open bills and recent sales; a new bill has no id yet and so cannot have been
// combined.
void SalePage::followCombinedBill() {
  if (billId_.empty() || findBill(billId_)) return;
  for (const Json& open : store_.openBills()) {
    if (!flag(open, "isCombined")) continue;
    for (const Json& part : listField(open, "combinedBills")) {
      if (text(part, "id") != billId_) continue;
      // The bill was combined into this one on another device: the page and the lines picked
      // for it follow, so that nothing picked is left behind on a bill that is gone.
      store_.movePendingOrder(invoiceNumber_, text(open, "invoiceNumber"));
      // Comes after movePendingOrder, which needs the old reference still in invoiceNumber_, and
      // switches the pending order to the bill the lines were just moved to.
      openInvoice(text(open, "invoiceNumber"), text(open, "id"));
      newBill_ = Json();
      // The address changes last: followAddress then finds the reference already open and does not
      // look the bill up by number.
      this->session().router().setQueryParam("invoiceNumber", invoiceNumber_);
      return;
    }
  }
}

// Takes over the document a save gave back. From here bill() goes by id, no longer by newBill_
// alone.
void SalePage::billStored(Json stored) {
  // Kept until the open bills bring the stored bill, which then takes over.
  billId_ = text(stored, "id");
  // The id was read on the line above because `stored` is emptied by this move.
  newBill_ = std::move(stored);
  const std::string reference = text(newBill_, "invoiceNumber");
  if (reference == invoiceNumber_) return;
  // Stored under the next free reference, or on the bill this one was combined into.
  openInvoice(reference, billId_);
  // Reached only when the reference changed. newBill_ is kept, unlike in the other methods that
  // open a bill, because bill() needs it until the store lists the stored bill.
  this->session().router().setQueryParam("invoiceNumber", reference);
}

// Returns whether the bill was opened. A refusal shows the alert and leaves the bill, the pending
// order and the address as they were.
bool SalePage::selectBill(const Json& bill) {
  if (!mayOpen(bill)) {
    runtime::AlertOptions alert;
    alert.message = "you don't have permission. Contact your supervisor to manage the table";
    alert.buttons.push_back({"ok", "", nullptr});
    store_.corvane.presentAlert(std::move(alert));
    return false;
  }
  openInvoice(text(bill, "invoiceNumber"), text(bill, "id"));
  newBill_ = Json();
  this->session().router().setQueryParam("invoiceNumber", invoiceNumber_);
  return true;
}

bool SalePage::sells() const { return store_.actingContext().holds("sale"); }

void SalePage::createNewBill() {
  // Confirming the bill's lines checks the right as stored; a member without it is not let
  // start one either.
  if (!sells()) return;
  newBill_ = newBill(store_.actingContext());
  // Opened without an id, so bill() shows newBill_ until billStored supplies one.
  openInvoice(text(newBill_, "invoiceNumber"));
  showReceipt = false;
  this->session().router().setQueryParam("invoiceNumber", invoiceNumber_);
}

// The one place where reference, id and pending order change, so that picked lines stay with the
// bill they were picked for. It leaves newBill_ and the address to the caller; an empty reference
// means no bill is open.
void SalePage::openInvoice(const std::string& invoiceNumber, const std::string& billId) {
  invoiceNumber_ = invoiceNumber;
  billId_ = billId;
  store_.switchPendingOrder(invoiceNumber);
}

void SalePage::closeBill() {
  openInvoice("");
  newBill_ = Json();
  showReceipt = false;
  this->session().router().setQueryParam("invoiceNumber", "");
}

// ---- address -----------------------------------------------------------------------------------

void SalePage::followAddress(const runtime::Url& url) {
  // A missing parameter and an empty one read alike, which is why the page closes things by
  // setting their parameter to empty text.
  const auto param = [&](const char* name) {
    const auto it = url.query.find(name);
    return it == url.query.end() ? std::string() : it->second;
  };
  // While the bill panel takes payments the parameter is its own dialog's, which lets payments
  // be used; the page's list of them stays closed then.
  isWiredPaysModalOpen = !param("isWiredPaysModalOpen").empty() && param("processPaymentReq").empty();
  const std::string invoice = param("invoiceNumber");
  // A new address ends any earlier wait; it is set again below if this address names a bill that
  // is not there yet.
  awaitedInvoice_.clear();
  if (invoice.empty()) {
    openInvoice("");
    newBill_ = Json();
  } else if (invoice != invoiceNumber_) {
    // An address opens a bill only as a tap on its card would: unknown numbers are ignored.
    const Json* found = findOpenBill(invoice);
    if (!found) found = findRecentSale(invoice);
    // A bill that is found but may not be opened changes nothing and is not waited for, as waiting
    // would not alter the permission.
    if (found && mayOpen(*found)) {
      openInvoice(invoice, text(*found, "id"));
      newBill_ = Json();
    } else if (!found) {
      // A bill just written elsewhere (a combined bill) opens once the open bills bring it.
      awaitedInvoice_ = invoice;
    }
  }
  // Handled after the invoice, because an item can be entered only on an open bill.
  const std::string itemID = param("itemID");
  if (itemID.empty() || !bill()) {
    // Moved aside instead of destroyed, since the address may have been changed by a handler of
    // this very dialog; render() frees it.
    if (orderDialog_) closedOrderDialog_ = std::move(orderDialog_);
  } else if (!orderDialog_ || text(orderDialog_->item(), "id") != itemID) {
    // Only an item of the catalogue opens from the address; anything else is ignored.
    if (orderDialog_) closedOrderDialog_ = std::move(orderDialog_);
    if (const Json* item = store_.findItem(itemID)) itemSelectedFun(orderLine(*item), true);
  }
  const std::string folders = param("folderIndexes");
  if (folders.empty()) {
    displayFoldersIndexArray.clear();
  } else if (auto positions = parseFolderIndexes(folders)) {
    // The path is walked through the store's present folders and the positions walkFolders returns
    // are kept, not those asked for. Text that cannot be parsed leaves the open folder as it is.
    const OpenFolder open = walkFolders(field(store_.operatingStore, "folders"), *positions);
    displayFoldersIndexArray = open.positions;
  }
  // Read anew on each address change, so the name agrees with the folders as they are now.
  folderName = walkFolders(field(store_.operatingStore, "folders"), displayFoldersIndexArray).folderName;
}

// ---- page state around the idle lock ----------------------------------------------------------

void SalePage::initializePage() {
  // Puts the page back to its starting state when a saved state has gone stale, closing the bill
  // with it. The address is not changed here.
  showReceipt = false;
  billsView = "viewAllBills";
  gridListView = "grid";
  searchTerm.clear();
  globalList_.clear();
  searchItemActive = false;
  displayFoldersIndexArray.clear();
  folderName.clear();
  archiveSearchTerm.clear();
  isWiredPaysModalOpen = false;
  newBill_ = Json();
  openInvoice("");
  maxItems = 30;
}

// Called as the idle lock asks for the page's state; recoverUserState reads it back after
// unlocking, so the keys of the two must agree.
void SalePage::saveUserState() {
  const runtime::Url& url = session().router().current();
  // Saves only the bare page: an open bill, item or folder is named by a query parameter, and with
  // any parameter present nothing is written.
  if (url.path != "/sale" || !url.query.empty()) return;
  Json searched = Json::array();
  for (const Json* sale : searchedSales()) searched.push_back(*sale);
  // Keys for things this method does not track, such as "bill", "item" and "orderQuantity", are
  // written as null or a fixed value. recoverUserState does not read them.
  savePageState(store_, Json{
      {"page", "/sale"},
      {"itemsView", "folder"},
      {"gridListView", gridListView},
      {"displayFoldersIndexArray", displayFoldersIndexArray},
      {"folderName", folderName},
      {"folderDisplayName", walkFolders(field(store_.operatingStore, "folders"), displayFoldersIndexArray).folderName},
      {"billsView", billsView},
      {"globalList", globalList_},
      {"searchTerm", searchTerm},
      {"archiveSearchTerm", archiveSearchTerm},
      {"searchedResults", std::move(searched)},
      {"bill", nullptr},
      {"item", nullptr},
      {"isItemModalOpen", false},
      {"unsavedItems", store_.unsavedItems},
      {"showReceipt", showReceipt},
      {"orderQuantity", nullptr},
      {"comment", ""},
      {"itemCount", kListStep},
      {"sellingPrice", nullptr},
  });
}

void SalePage::recoverUserState(const Json& savedEntry) {
  const SavedState state = savedStateFor(store_, savedEntry, "/sale");
  // Without a saved state for this page, or without a store to check its folders against, the page
  // stays untouched and the entry is not marked as used.
  if (state == SavedState::none || state == SavedState::otherPage || !store_.hasOperatingStore()) return;
  if (state == SavedState::stale) {
    initializePage();
    return;
  }
  const Json& saved = field(savedEntry, "offlineData");
  const std::string view = text(saved, "gridListView");
  // Anything but "list" becomes "grid", so a damaged entry cannot leave a view that the buttons do
  // not know.
  gridListView = view == "list" ? "list" : "grid";
  billsView = text(saved, "billsView").empty() ? "viewAllBills" : text(saved, "billsView");
  searchTerm = text(saved, "searchTerm");
  archiveSearchTerm = text(saved, "archiveSearchTerm");
  showReceipt = flag(saved, "showReceipt");
  globalList_.clear();
  for (const Json& id : listField(saved, "globalList")) globalList_.push_back(text(id));
  std::vector<int> path;
  for (const Json& position : listField(saved, "displayFoldersIndexArray")) path.push_back(static_cast<int>(num(position)));
  // A folder may have been removed or moved since the save, so the saved path goes through
  // walkFolders before it is used.
  const OpenFolder open = walkFolders(field(store_.operatingStore, "folders"), path);
  displayFoldersIndexArray = open.positions;
  folderName = open.folderName;
  // Lines are replaced only by a saved array that holds some; an empty or missing one would wipe
  // lines still waiting in the store.
  if (const Json& pending = field(saved, "unsavedItems"); pending.is_array() && !pending.empty())
    store_.unsavedItems = pending;
  // Must follow gridListView, as the step depends on the view.
  resetMaxItems();
  markStateUsed_ = markSavedStateUsed(store_, savedEntry);
}

// ---- catalogue -------------------------------------------------------------------------------

void SalePage::openFolder(int position) {
  // The longer path is tried on a copy, so the open folder stays as it is when the new one no
  // longer exists.
  std::vector<int> path = displayFoldersIndexArray;
  path.push_back(position);
  const OpenFolder open = walkFolders(field(store_.operatingStore, "folders"), path);
  if (open.positions.size() != path.size()) return;  // gone meanwhile
  displayFoldersIndexArray = open.positions;
  folderName = open.folderName;
  resetMaxItems();
  this->session().router().setQueryParam("folderIndexes", folderIndexesText(displayFoldersIndexArray));
}

void SalePage::backFolder() {
  // At the top level there is nothing to drop, and pop_back on an empty vector is undefined
  // behaviour.
  if (!displayFoldersIndexArray.empty()) displayFoldersIndexArray.pop_back();
  folderName = walkFolders(field(store_.operatingStore, "folders"), displayFoldersIndexArray).folderName;
  searchItemActive = false;
  this->session().router().setQueryParam("folderIndexes", folderIndexesText(displayFoldersIndexArray));
}

// Fetches nothing: it leaves the open folder and goes back to the top level.
void SalePage::hardRefresh() {
  displayFoldersIndexArray.clear();
  folderName.clear();
  this->session().router().setQueryParam("folderIndexes", "");
}

int SalePage::growStep() const {
  if (gridListView == "list") return kListStep;
  // The grid's step follows the window width, rounded to the nearest whole: 1920 gives 96 items,
  // 375 gives 18.75 and so 19.
  return static_cast<int>(std::lround(session().windowWidth() / 20.0));
}

// Starts a newly shown list from one step again and also puts the narrow search box away.
void SalePage::resetMaxItems() {
  searchItemActive = false;
  maxItems = growStep();
}

void SalePage::searchItem(const std::string& term) {
  searchTerm = term;
  // The former hits stay in globalList_ but are not shown without a term, so there is nothing to
  // clear.
  if (term.empty()) return;
  globalList_.clear();
  // Ids are kept, not pointers, so the hits outlive a change of the catalogue; renderCatalogue
  // looks each up again.
  for (const auto& hit : store_.searchItems(term)) globalList_.push_back(hit.itemId);
}

void SalePage::scanBarcode() {
  const Json* open = bill();
  if (!open || !store_.adminTest(*open)) return;
  // The scan answers later, when the page may be gone. The weak flag is checked before `this` is
  // used, and an empty result ends it quietly.
  std::weak_ptr<bool> alive = alive_;
  store_.corvane.scan([this, alive](std::optional<ScanResult> result) {
    if (!alive.lock() || !result) return;
    store_.corvane.presentToast({result->rawValue, "", "bottom", 2000, ""});
    if (const Json* item = itemWithBarcode(result->rawValue)) {
      // itemSelectedFun asks for the bill again, so a bill closed during the scan takes no item.
      itemSelectedFun(orderLine(*item), true);
      return;
    }
    store_.corvane.presentToast({"Item: " + result->rawValue + " not found", "", "bottom", 2000, "danger"});
  });
}

// Exact comparison; when two items carry the same code, the first in the catalogue wins.
const Json* SalePage::itemWithBarcode(const std::string& code) const {
  for (const Json& item : store_.allItems())
    if (text(item, "barcode") == code) return &item;
  return nullptr;
}

// ---- the order entry dialog --------------------------------------------------------------------

void SalePage::itemSelectedFun(Json line, bool fromCatalogue, std::optional<PendingLineEdit> edited) {
  // Items picked from the catalogue, scanned, linked to or edited on the bill all come through
  // here, so the open bill and the right to enter an order are checked once for them all.
  const Json* open = bill();
  if (!open || !mayOpenOrderDialog(store_, *open, line, fromCatalogue)) return;
  // Read before `line` is moved into the dialog, as the address needs it afterwards.
  const std::string id = text(line, "id");
  closedOrderDialog_ = std::move(orderDialog_);
  orderDialog_ = std::make_unique<OrderDialog>(session(), store_,
                                               OrderDialog::Host{[this] { return bill(); }, [] {}, [this] { closeItem(); }},
                                               std::move(line), std::move(edited));
  // Set once the new dialog is in place: followAddress then sees the same item id and leaves it
  // alone. The other way round it would open a plain catalogue line and lose `edited`.
  this->session().router().setQueryParam("itemID", id);
}

void SalePage::closeItem() {
  // The dialog may be the caller: it is let go after this render.
  closedOrderDialog_ = std::move(orderDialog_);
  this->session().router().setQueryParam("itemID", "");
}

// Finds recent sales that contain at least one of the words, ordered by word: for "tea mug", sales
// with "tea" come first, then those with just "mug". An empty term finds none; renderOverview
// lists the recent sales itself in that case.
std::vector<const Json*> SalePage::searchedSales() const {
  std::vector<const Json*> found;
  std::vector<std::string> words;
  for (std::string_view rest = archiveSearchTerm; !rest.empty();) {
    const auto space = rest.find(' ');
    // Two spaces in a row make an empty word, which is skipped because it would be found in any
    // sale.
    if (std::string word = util::lowerCase(rest.substr(0, space)); !word.empty()) words.push_back(word);
    if (space == std::string_view::npos) break;
    rest.remove_prefix(space + 1);
  }
  for (const std::string& word : words)
    for (const Json& sale : store_.recentSales()) {
      // The pointers are compared, so a sale matching several words is listed once.
      if (std::find(found.begin(), found.end(), &sale) != found.end()) continue;
      // The search covers the sale's whole JSON text, so cart items, emails and amounts match, and
      // field names do too.
      if (util::lowerCase(sale.dump()).find(word) != std::string::npos) found.push_back(&sale);
    }
  return found;
}

// ---- render ----------------------------------------------------------------------------------

void SalePage::render(Html& html) {
  // A closed dialog is let go here, at the start of a render, and not in the handler that closed
  // it, which may belong to the dialog itself.
  closedOrderDialog_.reset();
  // Taken once, so the page, the sheet and the dialog slot agree on whether a bill is open.
  const Json* open = bill();
  html.el("app-sale", {{"class", open ? "page sale-page bill-open" : "page sale-page"}}, [&] {
    renderHeader(html);
    html.el("div", {{"class", "page-content sale-content"}}, [&] {
      if (!store_.hasOperatingStore()) {
        html.el("p", {{"class", "empty-note"}}, "no store selected");
        return;
      }
      if (open) renderCatalogue(html);
      else renderOverview(html);
    });
    renderFooter(html);
    if (open) renderBillSheet(html);
    // The "order" slot is filled while a bill is open, by the dialog or by the empty orderSlot_,
    // so the mount stays in the same place as dialogs come and go.
    if (open) html.mount(orderDialog_ ? static_cast<runtime::Component&>(*orderDialog_) : orderSlot_, "order");
    if (isWiredPaysModalOpen) renderWiredPays(html);
  });
}

void SalePage::renderBillsSwitch(Html& html) {
  if (!isSupervisor()) return;
  html.el("div", {{"class", "segment"}}, [&] {
    const bool all = billsView == "viewAllBills";
    html.el("button", {{"class", all ? "segment-button active" : "segment-button"}, {"type", "button"},
                       runtime::on("click", "setBillsView"), runtime::arg("viewAllBills")},
            "All Bills");
    html.el("button", {{"class", all ? "segment-button" : "segment-button active"}, {"type", "button"},
                       runtime::on("click", "setBillsView"), runtime::arg(viewerEmail())},
            " My Bills ");
  });
}

// Written twice in one render when a bill is open and the sheet is down, in the header and in the
// footer, so each passes its own filter component.
void SalePage::renderCatalogueControls(Html& html, FilterItem& filter) {
  const auto iconButton = [&](const char* label, const char* handler, kit::Icon which) {
    html.el("button", {{"class", "icon-button"}, {"type", "button"}, {"aria-label", label}, runtime::on("click", handler)},
            [&] { kit::icon(html, which); });
  };
  iconButton("scan barcode", "scanBarcode", kit::Icon::barcode);
  if (isSupervisor()) iconButton("add new item", "uniqItem", kit::Icon::add);
  // Offered only inside a folder and outside a search, the one case where going back to the top
  // level changes what is shown.
  if (!displayFoldersIndexArray.empty() && searchTerm.empty()) iconButton("refresh", "hardRefresh", kit::Icon::close);
  html.el("div", {{"class", "segment"}}, [&] {
    for (const char* view : {"grid", "list"})
      html.el("button", {{"class", gridListView == view ? "segment-button active" : "segment-button"}, {"type", "button"},
                         {"aria-label", view}, runtime::on("click", "setGridListView"), runtime::arg(view)},
              [&] { kit::icon(html, std::string_view(view) == "grid" ? kit::Icon::grid : kit::Icon::list); });
  });
  // The filter's address tells the two apart, giving each its own mount key; one key for both
  // would clash within the same render.
  html.mount(filter, &filter == &headerFilter_ ? "headerFilter" : "footerFilter");
}

void SalePage::renderSearchInput(Html& html) {
  // A keyboard-wedge scanner types here too, ending with Enter (searchKey).
  runtime::Attrs attrs = runtime::binding("searchTerm", searchTerm, 200);
  attrs.push_back(runtime::on("keyup", "searchKey"));
  attrs.push_back({"type", "search"});
  attrs.push_back({"class", "searchbar"});
  attrs.push_back({"placeholder", "Search Item"});
  html.el("input", attrs);
}

void SalePage::renderHeader(Html& html) {
  html.el("div", {{"class", "wide-only"}}, [&] {
    kit::pageHeader(html, store_, "SALE", [&] {
      if (!bill()) renderBillsSwitch(html);
      else {
        html.el("div", {{"class", "sale-search"}}, [&] { renderSearchInput(html); });
        renderCatalogueControls(html, headerFilter_);
      }
      renderWiredPaysBadge(html);
      kit::lockChip(html, store_);
    });
  });
}

void SalePage::renderFooter(Html& html) {
  // A raised bill sheet takes the footer's place.
  if (showReceipt) return;
  kit::pageFooter(html, store_, "narrow-only", [&] {
    if (bill()) {
      renderCatalogueControls(html, footerFilter_);
      html.el("button", {{"class", "icon-button"}, {"type", "button"}, {"aria-label", "search"}, runtime::on("click", "activateSearch")},
              [&] { kit::icon(html, kit::Icon::search); });
    } else {
      kit::menuButton(html);
      renderBillsSwitch(html);
      // The same right createNewBill checks, so the button is not shown where it would do nothing.
      if (sells())
        html.el("button", {{"class", "icon-button"}, {"type", "button"}, {"aria-label", "new bill"}, runtime::on("click", "createNewBill")},
                [&] { kit::icon(html, kit::Icon::create); });
    }
    renderWiredPaysBadge(html);
  });
}

void SalePage::renderWiredPaysBadge(Html& html) {
  const std::size_t unused = store_.wiredPays().size();
  html.el("button", {{"class", unused > 0 ? "icon-button wired-pays-badge color-corvane-gold" : "icon-button wired-pays-badge color-corvane-grey"},
                     {"type", "button"}, {"aria-label", "wired payments"}, runtime::on("click", "openWiredPays")},
          [&] {
            kit::icon(html, kit::Icon::cash);
            html.el("span", {{"class", "badge"}}, std::to_string(unused));
          });
}

void SalePage::renderWiredPays(Html& html) {
  html.el("div", {{"class", "modal-backdrop"}, runtime::on("click", "closeWiredPays")});
  html.el("div", {{"class", "modal wired-pays"}, {"role", "dialog"}}, [&] {
    html.el("div", {{"class", "modal-header"}}, [&] {
      html.el("h2", {}, " Wired Payments ");
      html.el("button", {{"class", "icon-button"}, {"type", "button"}, {"aria-label", "close"}, runtime::on("click", "closeWiredPays")},
              [&] { kit::icon(html, kit::Icon::close); });
    });
    // Keyed by transaction id, so a row stays the same one as payments arrive or are used up.
    for (const Json& pay : store_.wiredPays())
      html.keyed(text(pay, "TransID"), [&] {
        html.el("p", {{"class", "card wired-pay"}}, wiredPaymentText(pay));
      });
  });
}

void SalePage::renderOverview(Html& html) {
  // The email decides which bills are the viewer's own and the role what a supervisor may see;
  // both go into the value below that tells whether a card must be written again.
  const BillViewer viewer{viewerEmail(), isSupervisor()};
  html.el("h2", {{"class", "items-title"}}, billsView == "viewAllBills" ? "All Bills" : billsView);
  // A card shows its bill and who looks at it: unchanged, it is written as it was last time.
  const std::uint64_t seenBy = std::hash<std::string>()(viewer.email) * 2 + (viewer.supervisor ? 1 : 0);
  html.el("div", {{"class", "bill-cards"}}, [&] {
    for (const Json& open : store_.openBills()) {
      if (!showsBill(open)) continue;
      // Keyed by document: two bills may share an invoice number (one member, one second).
      const std::string key = "bill-" + text(open, "id");
      const auto card = [&] { miniBill(html, open, viewer, "selectBill"); };
      // Revision 0 means there is none to go by, and the card is written each time. Otherwise the
      // key mixes revision and viewer: multiplying by an odd constant modulo 2^64 maps different
      // revisions to different values, so for one viewer a new revision cannot pass for the old
      // one.
      if (const std::uint64_t revision = store_.openBillRevision(open))
        html.keyed(key, billCards_, revision * 0x9e3779b97f4a7c15ULL ^ seenBy, card);
      else
        html.keyed(key, card);
    }
    if (sells())
      html.el("button", {{"class", "action-tile new-bill"}, {"type", "button"}, runtime::on("click", "createNewBill")}, [&] {
        kit::icon(html, kit::Icon::add);
        html.el("span", {}, "New Bill");
      });
  });
  if (isSupervisor())
    html.el("div", {{"class", "admin-chips"}}, [&] {
      // A chip sets billsView to that member's email, which showsBill compares with each bill's
      // tableOwner.
      for (const Json& member : listField(store_.operatingStore, "adminsDetails")) {
        const std::string email = text(field(member, "details"), "email");
        const std::string name = text(field(member, "details"), "displayName");
        html.el("button", {{"class", billsView == email ? "chip color-corvane" : "chip"}, {"type", "button"},
                           runtime::on("click", "setBillsView"), runtime::arg(email)},
                [&] {
                  const std::string photo = text(field(member, "details"), "photo");
                  if (photo.empty()) kit::icon(html, kit::Icon::person);
                  else html.el("img", {{"class", "avatar chip-avatar"}, {"src", photo}, {"alt", ""}});
                  html.text(name.empty() ? email : name);
                });
      }
    });
  html.el("div", {{"class", "recent-sales"}}, [&] {
    runtime::Attrs attrs = runtime::binding("archiveSearchTerm", archiveSearchTerm, 300);
    attrs.push_back({"type", "search"});
    attrs.push_back({"placeholder", "Search recent sales"});
    html.el("input", attrs);
    std::vector<const Json*> sales;
    // Without a term the sales keep the store's order; with one they come in searchedSales' order,
    // grouped by word. Both are then cut to recentSalesCount.
    if (archiveSearchTerm.empty())
      for (const Json& sale : store_.recentSales()) sales.push_back(&sale);
    else
      sales = searchedSales();
    for (const Json* sale : firstOf(sales, recentSalesCount)) {
      std::string names;
      for (const Json& line : listField(*sale, "cart")) names += text(line, "name") + " , ";
      // Keyed by document, so a sale settled elsewhere arrives as one row.
      html.keyed("sale-" + text(*sale, "id"), [&] {
        html.el("button", {{"class", "recent-sale"}, {"type", "button"}, runtime::on("click", "selectBill"),
                           runtime::arg(text(*sale, "invoiceNumber"))},
                [&] {
                  html.el("span", {}, util::monthDayTime(static_cast<std::int64_t>(num(*sale, "closingTime"))));
                  html.el("span", {{"class", "recent-sale-names"}}, names);
                  html.el("b", {}, util::formatPlain(util::total(*sale)));
                });
      });
    }
    if (isSupervisor())
      html.el("div", {{"class", "archive-chips"}}, [&] {
        html.el("a", {{"class", "chip"}, {"href", "/archives/bills"}}, "Closed Bills");
        html.el("a", {{"class", "chip"}, {"href", "/archives/trash"}}, "Deleted Bills");
      });
  });
}

// Serves folders and search results alike, so maxItems limits both. The index goes to the list row
// as its place in the list.
void SalePage::renderItems(Html& html, const std::vector<const Json*>& items) {
  const auto shown = firstOf(items, maxItems);
  if (gridListView == "list") {
    if (!shown.empty()) itemListTitle(html, store_.filterSettings.key, store_.filterSettings.desc, "");
    for (std::size_t i = 0; i < shown.size(); ++i)
      html.keyed(itemId(*shown[i]), [&] { itemListRow(html, *shown[i], i, "pickItem"); });
  } else {
    for (const Json* item : shown) html.keyed(itemId(*item), [&] { itemThumbnail(html, *item, "pickItem"); });
  }
}

void SalePage::renderCatalogue(Html& html) {
  const bool grid = gridListView == "grid";
  if (searchItemActive)
    html.el("div", {{"class", "sale-search narrow-only"}}, [&] { renderSearchInput(html); });
  // A search replaces the folder view altogether, whichever folder is open; the folder is still
  // there when the term is cleared.
  if (!searchTerm.empty()) {
    html.el("div", {{"class", "items-title"}}, [&] {
      html.text(" Searched Results ");
      html.el("button", {{"class", "icon-button"}, {"type", "button"}, {"aria-label", "close"}, runtime::on("click", "closeSearch")},
              [&] { kit::icon(html, kit::Icon::close); });
    });
    std::vector<const Json*> items;
    // A hit whose item has since left the catalogue is skipped, so the list can be shorter than
    // globalList_, or empty.
    for (const std::string& id : globalList_)
      if (const Json* item = store_.findItem(id)) items.push_back(item);
    if (items.empty()) html.el("p", {{"class", "empty-note"}}, "No item was found with the term " + searchTerm);
    else html.el("div", {{"class", grid ? "items-grid" : "items-list"}}, [&] { renderItems(html, items); });
    return;
  }
  const OpenFolder open = walkFolders(field(store_.operatingStore, "folders"), displayFoldersIndexArray);
  html.el("div", {{"class", "items-title"}}, [&] {
    if (displayFoldersIndexArray.empty()) {
      kit::icon(html, kit::Icon::star);
      html.text(" Quick Access ");
      // Leaves just this title block; the folders and items below are still written.
      return;
    }
    html.el("button", {{"class", "icon-button"}, {"type", "button"}, {"aria-label", "back"}, runtime::on("click", "backFolder")},
            [&] { kit::icon(html, kit::Icon::arrowBack); });
    kit::icon(html, kit::Icon::folderOpen);
    html.text(": items " + open.folderName);
    html.el("button", {{"class", "icon-button"}, {"type", "button"}, {"aria-label", "refresh"}, runtime::on("click", "hardRefresh")},
            [&] { kit::icon(html, kit::Icon::close); });
  });
  const std::vector<const Json*> items = folderItems();
  html.el("div", {{"class", grid ? "items-grid" : "items-list"}}, [&] {
    // The index is the folder's position on this level, the number openFolder adds to the path, so
    // it must count the level as stored, without filtering or sorting.
    for (std::size_t i = 0; i < open.level->size(); ++i)
      html.keyed("folder-" + std::to_string(i), [&] {
        html.el("button", {{"class", grid ? "folder-open" : "item-row folder-row"}, {"type", "button"},
                           runtime::on("click", "openFolder"), runtime::arg(std::to_string(i))},
                [&] {
                  if (grid) folderTile(html, text((*open.level)[i], "name"));
                  else {
                    kit::icon(html, kit::Icon::folder);
                    html.el("span", {{"class", "item-row-name"}}, text((*open.level)[i], "name"));
                  }
                });
      });
    renderItems(html, items);
  });
  // Gets the number shown and the number there are, so it can tell whether more remain; the
  // "loadMore" handler works out the same pair.
  kit::LoadMore::render(html, "loadMore", firstOf(items, maxItems).size(), items.size(), "Fetching More Items...");
}

// Written only while a bill is open. The sheet is there raised or lowered, and showReceipt changes
// just its class and the backdrop behind it.
void SalePage::renderBillSheet(Html& html) {
  if (showReceipt) html.el("div", {{"class", "sheet-backdrop"}, runtime::on("click", "lowerSheet")});
  html.el("aside", {{"class", showReceipt ? "bill-sheet raised" : "bill-sheet"}}, [&] {
    html.el("div", {{"class", "sheet-bar"}, runtime::on("click", "raiseSheet")}, [&] {
      html.el("button", {{"class", "icon-button lower-sheet"}, {"type", "button"}, {"aria-label", "lower bill"},
                         runtime::on("click", "lowerSheet")},
              [&] { kit::icon(html, kit::Icon::arrowDown); });
      html.el("button", {{"class", "icon-button"}, {"type", "button"}, {"aria-label", "close bill"}, runtime::on("click", "closeBill")},
              [&] { kit::icon(html, kit::Icon::close); });
    });
    // The panel is a member of the page, mounted again on each render, so what it holds outlasts
    // raising and lowering the sheet.
    html.mount(fullBill_, "bill");
  });
}

}  // namespace vendrika
