#pragma once
// app-archives: the store's settled bills ("bills") or its deleted bills (any other view, or
// none), as rows or bill cards, newest first, with a search of the settled ones. A tapped bill
// opens in the bill panel, which decides what may be done with it; the page itself changes no
// bill. The end of the list fetches 50 more bills of both lists.
//
// A bill is shown only to a supervisor or to the member who owned it (`tableOwner`). A
// supervisor reads the store's own lists; any other member has a list of their own bills read
// for them, so that their bills show however many newer bills others settled or deleted.
#include "ui/backoffice/sales_search.h"
#include "ui/context/live_list.h"
#include "ui/context/store_context.h"
#include "ui/runtime/component.h"
#include "ui/runtime/event_stream.h"
#include "ui/sales/pages/full_bill.h"
#include "ui/sales/pages/mini_bill.h"

#include <memory>
#include <string>
#include <vector>

namespace vendrika {

class ArchivesPage : public runtime::Component {
 public:
  // `viewPoint`: the route's parameter, "" when the address has none.
  ArchivesPage(runtime::Session& session, StoreContext& store, std::string viewPoint);
  ~ArchivesPage() override;
  void render(runtime::Html& html) override;

  // ---- page state (names as the page uses them) ----
  const std::string viewPoint;
  std::string gridListView = "list";
  std::string archiveSearchTerm;
  std::vector<std::string> searchedResults;  // bill ids, in the order found
  bool showReceipt = false;                  // the bill panel is open rather than collapsed

  // ---- operations ----
  void searchSales(const std::string& term);
  // Clears the selection; 250 ms later the bill becomes the selected one and opens in the panel.
  void selectBill(const std::string& billId);
  void clearSelection();
  // The end of the list came into view: 50 more bills for both lists.
  void loadMore();
  // The bill selected, as listed now; null when none is or it left the list.
  const Json* selectedBill() const;
  // Page state around the idle lock: saved into the acting member's device entry when the lock
  // comes, taken back once, within a day, on unlock.
  void saveUserState();
  void recoverUserState(const Json& savedEntry);
  void initializePage();

  static constexpr int kLimitStep = 50;
  static constexpr int kSelectDelayMs = 250;
  static constexpr int kFetchingMs = 2000;

 private:
  bool showsSettled() const { return viewPoint == "bills"; }
  // The acting member, as the bill cards and the visibility rule see them.
  BillViewer viewer() const;
  static bool mayView(const Json& bill, const BillViewer& viewer);
  // The bills of the view: the store's list for a supervisor, the member's own list otherwise.
  RecordList bills(const BillViewer& viewer) const;
  const Json* listedBill(const std::string& billId) const;
  // Follows who views which store, in which mode and to which limit: a member who is not a
  // supervisor gets a list of their own bills, a supervisor the store's.
  void followViewer();
  void openOwnBills(const std::string& email);

  void renderHeader(runtime::Html& html);
  void renderSearch(runtime::Html& html);
  void renderBills(runtime::Html& html, const BillViewer& viewer);
  void renderRow(runtime::Html& html, const Json& bill, bool selected);
  void renderMoreTrigger(runtime::Html& html, const BillViewer& viewer);
  void renderBillSheet(runtime::Html& html);
  void renderFooter(runtime::Html& html);

  StoreContext& store_;
  std::string path_;  // the page's address, as the idle lock saves it
  std::string selectedBillId_;
  runtime::Timer selecting_;
  bool fetching_ = false;
  runtime::Timer fetchingEnds_;
  // Who the lists were opened for; see followViewer.
  std::string viewerScope_;
  std::unique_ptr<LiveList> ownBills_;
  cloud::Subscription ownBillsListener_;
  // The store's shared lists, held while a supervisor views them, so that every delivery of
  // them reaches the search's kept texts.
  std::shared_ptr<SharedStoreState> storeState_;
  runtime::StreamSubscription storeListsChanged_;
  BillTexts billTexts_;
  FullBill fullBill_;
  runtime::Timer markStateUsed_;
  runtime::StreamSubscription lockSaves_;
  runtime::StreamSubscription unlockRecovers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vendrika
