#pragma once
// app-sale: where the store sells. Without an open bill: the open bills as cards, "New Bill" and
// the recent sales. With a bill open: the catalogue (quick access, folders, search, barcode)
// beside the bill panel. What is open is mirrored in the address (`invoiceNumber`, `itemID`,
// `folderIndexes`), so the back button closes it and a shared address opens it again — after
// the same permission check a tap makes.
#include "ui/context/store_context.h"
#include "ui/catalogue/pages/filter_item.h"
#include "ui/sales/pages/full_bill.h"
#include "ui/sales/pages/order_dialog.h"
#include "ui/kit/load_more.h"
#include "ui/runtime/component.h"
#include "ui/runtime/clock.h"
#include "ui/runtime/empty_slot.h"
#include "ui/runtime/event_stream.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vendrika {

class SalePage : public runtime::Component {
 public:
  SalePage(runtime::Session& session, StoreContext& store);
  ~SalePage() override;
  void render(runtime::Html& html) override;

  // ---- page state (names as the page uses them) ----
  bool showReceipt = false;
  std::string billsView = "viewAllBills";
  std::string gridListView = "grid";
  std::string searchTerm;
  bool searchItemActive = false;
  std::vector<int> displayFoldersIndexArray;
  std::string folderName;
  int maxItems = 30;
  std::string archiveSearchTerm;
  int recentSalesCount = 5;
  bool isWiredPaysModalOpen = false;

  // ---- operations ----
  // Opens a bill after the owner-or-supervisor check; false (with the permission alert) when
  // the viewer may not.
  bool selectBill(const Json& bill);
  void createNewBill();
  void closeBill();
  void openFolder(int position);
  void backFolder();
  void hardRefresh();
  void resetMaxItems();
  void searchItem(const std::string& term);
  void scanBarcode();
  // Opens the order entry dialog for a working copy of a line, after its opening checks;
  // `edited` when it is a pending line being changed.
  void itemSelectedFun(Json line, bool fromCatalogue, std::optional<PendingLineEdit> edited = std::nullopt);
  void closeItem();
  // Page state around the idle lock: written into the acting admin's offline entry when the lock
  // comes while the page shows nothing open; taken back once, within a day, on unlock.
  void saveUserState();
  void recoverUserState(const Json& adminEntry);
  // Every property of the page back to where a first visit starts.
  void initializePage();
  // The open bill as it is now: the live stored one, or the new one not yet stored; null when
  // none is open.
  const Json* bill() const;

 private:
  bool isSupervisor() const;
  // The acting member may open and confirm bills.
  bool sells() const;
  std::string viewerEmail() const;
  bool mayOpen(const Json& bill) const;
  bool showsBill(const Json& bill) const;
  // Makes this the open bill, with the pending order picked for it.
  // Opens the bill of this reference (stored under `billId`; empty for a new bill).
  void openInvoice(const std::string& invoiceNumber, const std::string& billId = "");
  void billStored(Json stored);
  // The bill open here was combined into another on another device: follow it there.
  void followCombinedBill();
  // Follows the address: opens or closes the bill, the item dialog and the folder path.
  void followAddress(const runtime::Url& url);
  const Json* findOpenBill(const std::string& invoiceNumber) const;
  // The catalogue items of the folder open (all of them at the top), in the session's order.
  std::vector<const Json*> folderItems() const;
  // The open bill or recent sale stored under this id.
  const Json* findBill(const std::string& billId) const;
  const Json* findRecentSale(const std::string& invoiceNumber) const;
  std::vector<const Json*> searchedSales() const;
  const Json* itemWithBarcode(const std::string& code) const;
  int growStep() const;

  void renderHeader(runtime::Html& html);
  void renderFooter(runtime::Html& html);
  void renderSearchInput(runtime::Html& html);
  void renderBillsSwitch(runtime::Html& html);
  // Barcode, ad-hoc line, refresh, grid/list and sort: the header's on wide screens, the
  // footer's on narrow ones.
  void renderCatalogueControls(runtime::Html& html, FilterItem& filter);
  void renderOverview(runtime::Html& html);
  void renderCatalogue(runtime::Html& html);
  void renderItems(runtime::Html& html, const std::vector<const Json*>& items);
  void renderBillSheet(runtime::Html& html);
  void renderWiredPaysBadge(runtime::Html& html);
  void renderWiredPays(runtime::Html& html);

  StoreContext& store_;
  // The bill being shown: its invoice number, and the bill itself while it is not yet stored
  // (a stored one is read live from the open bills or recent sales).
  std::string invoiceNumber_;
  std::string billId_;  // the stored bill opened; empty for a new one
  kit::LoadMore loadMore_{session()};
  Json newBill_;
  std::vector<std::string> globalList_;
  runtime::EmptySlot orderSlot_;  // the order dialog's place while none is open
  FilterItem headerFilter_;
  FilterItem footerFilter_;
  FullBill fullBill_;
  runtime::RowCache billCards_;  // the overview's bill cards as last written
  std::unique_ptr<OrderDialog> orderDialog_;
  std::unique_ptr<OrderDialog> closedOrderDialog_;  // let go at the next render
  runtime::Timer markStateUsed_;
  std::string awaitedInvoice_;  // named by the address, not yet among the open bills
  runtime::StreamSubscription openBillsChanged_;
  runtime::StreamSubscription lockSaves_;
  runtime::StreamSubscription unlockRecovers_;
  int routeListener_ = -1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The folder path of the address ("0f3" → {0, 3}); nothing for anything else.
std::optional<std::vector<int>> parseFolderIndexes(std::string_view text);
std::string folderIndexesText(const std::vector<int>& positions);

}  // namespace vendrika
