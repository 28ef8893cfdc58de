/*
 * Lists a store's settled or deleted bills and opens one in a full-bill panel. A supervisor sees
 * the store's shared lists, another member a list queried for their own bills. followViewer opens
 * the right list whenever the viewer, store, mode or limit changes, and bills hands it to
 * searching, selecting and drawing. Selection and search results are kept as ids and looked up
 * again at each use, because the lists are live. On the idle lock the page's state is saved and
 * cleared, and on unlock it is restored.
 */
#include "ui/backoffice/archives_page.h"

#include "ui/backoffice/short_date_time.h"
#include "ui/catalogue/item.h"
#include "ui/common/bill_lines.h"
#include "ui/common/number_format.h"
#include "ui/context/saved_page_state.h"
#include "ui/kit/icons.h"
#include "ui/kit/page_header.h"
#include "ui/runtime/console.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace vendrika {

using runtime::Event;
using runtime::Html;

namespace {

// The result is also the page's identity for the idle lock: it is compared with the current
// address and stored in the saved state, so each view recovers its own.
std::string pathOf(const std::string& viewPoint) { return viewPoint.empty() ? "/archives" : "/archives/" + viewPoint; }

std::string saleAddress(const std::string& invoiceNumber) { return "/sale?invoiceNumber=" + invoiceNumber; }

}  // namespace

// path_ is built from the member viewPoint because the parameter has been moved from by then;
// viewPoint must therefore be declared before path_. The panel gets a function that looks the bill
// up, not a pointer, so it follows changes in the live list and sees null once the bill is gone.
ArchivesPage::ArchivesPage(runtime::Session& session, StoreContext& store, std::string viewPointParam)
    : Component(session),
      viewPoint(std::move(viewPointParam)),
      store_(store),
      path_(pathOf(viewPoint)),
      fullBill_(session, store,
                {[this]() -> const Json* { return selectedBill(); },
                 // Archived bills are stored; selling on one goes on in the sale page.
                 [](Json) {},
                 [this](std::size_t, const Json&) {
                   if (const Json* bill = selectedBill()) this->session().router().navigate(saleAddress(text(*bill, "invoiceNumber")));
                 },
                 [this](const Json&) {
                   if (const Json* bill = selectedBill()) this->session().router().navigate(saleAddress(text(*bill, "invoiceNumber")));
                 },
                 [this] { clearSelection(); },
                 [this](const std::string& invoiceNumber) { this->session().router().navigate(saleAddress(invoiceNumber)); }}) {
  bindField("archiveSearchTerm", [this](const std::string& value) { searchSales(value); });
  handle("setGridListView", [this](const Event& e) {
    // Other arguments are ignored, so gridListView keeps a value the renderer knows.
    if (e.arg == "grid" || e.arg == "list") gridListView = e.arg;
  });
  handle("selectBill", [this](const Event& e) { selectBill(e.arg); });
  handle("closeBill", [this](const Event&) { clearSelection(); });
  handle("collapseSheet", [this](const Event&) { showReceipt = false; });
  handle("openSheet", [this](const Event&) { showReceipt = true; });
  handle("loadMore", [this](const Event&) { loadMore(); });
  // The lock announces the address being left. Only the path is compared, so a query string does
  // not keep this page from saving.
  lockSaves_ = store_.corvane.saveUserObservable.subscribe([this](const std::string& url) {
    if (runtime::Url::parse(url).path == path_) saveUserState();
  });
  // Entries of other pages arrive here as well; recoverUserState sorts them out.
  unlockRecovers_ = store_.recoverRequestObservable.subscribe([this](const Json& entry) { recoverUserState(entry); });
}

ArchivesPage::~ArchivesPage() { *alive_ = false; }

// ---- who sees which bills ----------------------------------------------------------------------

BillViewer ArchivesPage::viewer() const {
  // Worked out anew at each call, so a change of the acting member takes effect at the next render
  // or event.
  const ActingContext context = store_.actingContext();
  return {context.adminEmail(), context.isSupervisor()};
}

bool ArchivesPage::mayView(const Json& bill, const BillViewer& viewer) {
  // The test for an empty email matters: without it a viewer with no email would match a bill
  // whose tableOwner is empty.
  return viewer.supervisor || (!viewer.email.empty() && text(bill, "tableOwner") == viewer.email);
}

// Picks the source without opening anything. It is empty while no store operates or the member's
// own list has not been opened; followViewer does the opening.
RecordList ArchivesPage::bills(const BillViewer& viewer) const {
  if (!store_.hasOperatingStore() || !store_.admin.is_object()) return RecordList();
  if (viewer.supervisor) return showsSettled() ? store_.recentSales() : store_.deletedSales();
  return ownBills_ ? ownBills_->records() : RecordList();
}

// Null for an empty id, for a bill not in the list and for one this viewer may not see. Callers
// ask again by id each time instead of keeping the pointer, since the list behind it changes.
const Json* ArchivesPage::listedBill(const std::string& billId) const {
  if (billId.empty()) return nullptr;
  const BillViewer shownTo = viewer();
  for (const Json& bill : bills(shownTo))
    if (text(bill, "id") == billId) return mayView(bill, shownTo) ? &bill : nullptr;
  return nullptr;
}

const Json* ArchivesPage::selectedBill() const { return listedBill(selectedBillId_); }

namespace {
// Who views which store's bills, in which mode and to which limit; empty while no store operates
// for a member.
std::string viewerScopeOf(const StoreContext& store, const BillViewer& viewer) {
  if (!store.hasOperatingStore() || !store.admin.is_object()) return "";
  // The line breaks keep the parts apart: store s1, no training, member m, no supervisor and limit
  // 50 give "s1\n\nm\n\n50". The limit is part of it, so raising the limit alone makes
  // followViewer open the lists again.
  return store.storeId() + "\n" + (store.isTrainingMode ? "training" : "") + "\n" + viewer.email + "\n" +
         (viewer.supervisor ? "supervisor" : "") + "\n" + std::to_string(store.recentSalesLimit);
}
}  // namespace

void ArchivesPage::followViewer() {
  const BillViewer shownTo = viewer();
  const std::string scope = viewerScopeOf(store_, shownTo);
  // Makes the call cheap to repeat: render, search and loadMore may all ask, and the listeners are
  // restarted only when something in the scope differs.
  if (scope == viewerScope_) return;
  viewerScope_ = scope;
  billTexts_.listChanged();
  // The old listeners go before new ones are opened, so bills of the previous viewer or store do
  // not reach the new list.
  ownBillsListener_.cancel();
  ownBills_.reset();
  storeListsChanged_.cancel();
  storeState_.reset();
  // With no store or member the page stays empty. The empty scope is remembered, so the first real
  // one differs from it and opens the lists.
  if (scope.empty()) return;
  // The store's list of this view, at the limit now: a limit raised in the other view lengthens
  // this one too.
  if (showsSettled()) store_.loadRecentSales();
  else store_.loadDeletedSales();
  // A member's list is fed by its own listener, so the subscription to the store's lists below is
  // needed for supervisors only.
  if (!shownTo.supervisor) return openOwnBills(shownTo.email);
  // Every delivery of the store's settled bills may change the records the search keeps texts
  // of; the state is the one the store context reads (it exists while the store operates).
  storeState_ = store_.services().sharedStores->open(store_.documents(), store_.storeId(), store_.isTrainingMode);
  storeListsChanged_ = storeState_->changed.subscribe([this](const std::string& list) {
    // Deliveries of other lists are passed over: the search runs on settled bills alone, so its
    // kept texts are still good.
    if (list == nameOf(LimitedListName::recentSales)) billTexts_.listChanged();
  });
}

// The member's own bills, as the store's lists hold them but narrowed to `tableOwner` before the
// limit: a member with few bills among many of others' still sees every one of them.
void ArchivesPage::openOwnBills(const std::string& email) {
  // The two views differ in collection and in order: settled bills come from "bills" with active
  // false, by closing time, deleted ones from "trash", by creation time.
  cloud::Query query(store_.collection(showsSettled() ? "bills" : "trash"));
  query.where(cloud::kStoreIdField, "==", store_.storeId());
  if (showsSettled()) query.where("active", "==", false);
  query.where("tableOwner", "==", email)
      .order(showsSettled() ? "closingTime" : "created.time", true)
      .take(static_cast<std::size_t>(std::max(store_.recentSalesLimit, 0)));
  // Created before the listener starts, as the callback drops a snapshot when there is no list to
  // apply it to. The limit above is held at 0 or more, because a negative one would turn into a
  // huge unsigned count.
  ownBills_ = std::make_unique<LiveList>();
  std::weak_ptr<bool> alive = alive_;
  ownBillsListener_ = store_.documents().listenChanges(
      query,
      [this, alive](const cloud::QuerySnapshot& snapshot) {
        if (!alive.lock() || !ownBills_) return;
        // Read before apply, which is what makes the list count as delivered; afterwards the first
        // snapshot could not be told from later ones.
        const bool first = !ownBills_->delivered();
        ownBills_->apply(snapshot);
        billTexts_.listChanged();
        // A term typed, or taken back after the lock, before the list came is looked for again.
        if (first && !archiveSearchTerm.empty()) searchSales(archiveSearchTerm);
        session().invalidate();
      },
      [](const std::string& error) { runtime::consoleLine("archives", "own bills stopped: " + error); });
}

// ---- searching, selecting, fetching more -------------------------------------------------------

void ArchivesPage::searchSales(const std::string& term) {
  // Results are kept as ids, so a bill that leaves the list later simply drops out of the drawing.
  // In the deleted view the term is stored but nothing is searched.
  archiveSearchTerm = term;
  searchedResults.clear();
  if (!showsSettled()) return;
  // Brings the list up to date first, so a search right after a change of member does not run on
  // the previous member's bills.
  followViewer();
  // The namespace is spelled out because this method's own name would otherwise hide the free
  // function.
  for (const Json* bill : vendrika::searchSales(term, bills(viewer()), billTexts_))
    searchedResults.push_back(text(*bill, "id"));
}

void ArchivesPage::selectBill(const std::string& billId) {
  // Also cancels a selection still waiting for its timer: of two quick taps on different bills,
  // only the second opens.
  clearSelection();
  if (!listedBill(billId)) return;
  // The panel is let go for a moment, so that it is built afresh for the new bill.
  std::weak_ptr<bool> alive = alive_;
  selecting_ = session().setTimeout(kSelectDelayMs, [this, alive, billId] {
    if (!alive.lock()) return;
    // Looked up a second time, since the bill may have left the list or the viewer may have
    // changed during the delay.
    const Json* bill = listedBill(billId);
    if (!bill) return;
    // The panel shows this session's pending lines of this bill only, never another's.
    store_.switchPendingOrder(text(*bill, "invoiceNumber"));
    selectedBillId_ = billId;
    showReceipt = true;
  });
}

void ArchivesPage::clearSelection() {
  // Without this a bill chosen just before closing would still open when its timer fires.
  selecting_.cancel();
  selectedBillId_.clear();
  showReceipt = false;
}

void ArchivesPage::loadMore() {
  // A repeated trigger is dropped while fetching, so one sight of the end of the list raises the
  // limit by one step.
  if (fetching_ || !store_.hasOperatingStore()) return;
  fetching_ = true;
  store_.recentSalesLimit += kLimitStep;
  // The raised limit changes the scope, and that is what makes followViewer reload the list at its
  // new length.
  followViewer();
  std::weak_ptr<bool> alive = alive_;
  // The timer bounds the pause between two raises. It does not wait for the bills themselves, so a
  // slow or failed delivery cannot block the trigger for good.
  fetchingEnds_ = session().setTimeout(kFetchingMs, [this, alive] {
    if (alive.lock()) fetching_ = false;
  });
}

// ---- the idle lock -----------------------------------------------------------------------------

void ArchivesPage::initializePage() {
  // The state of a freshly opened page. Both the lock and the recovery go through here, so nothing
  // of the previous user remains in view.
  gridListView = "list";
  archiveSearchTerm.clear();
  searchedResults.clear();
  clearSelection();
}

void ArchivesPage::saveUserState() {
  const bool saved = savePageState(store_, Json{
      {"page", path_},
      {"gridListView", gridListView},
      {"archiveSearchTerm", archiveSearchTerm},
      {"searchedResults", searchedResults},
      // An id, not a copy: on unlock the bill is read again from the live list.
      {"selectedBill", selectedBillId_.empty() ? Json(nullptr) : Json(selectedBillId_)},
      {"showReceipt", showReceipt},
  });
  // Cleared only after a successful save; otherwise what the user had open would be lost.
  if (saved) initializePage();
}

// A saved state of another page leaves this one untouched. One of this page that is no longer
// fresh still resets it, but nothing is restored from it.
void ArchivesPage::recoverUserState(const Json& savedEntry) {
  const SavedState state = savedStateFor(store_, savedEntry, path_);
  if (state == SavedState::otherPage) return;
  initializePage();
  if (state != SavedState::fresh) return;
  const Json& saved = field(savedEntry, "offlineData");
  // Only "grid" is taken over; any other or missing text leaves the "list" set by initializePage.
  if (text(saved, "gridListView") == "grid") gridListView = "grid";
  // The search runs again on the live list, so bills settled meanwhile are found too.
  searchSales(text(saved, "archiveSearchTerm"));
  // The list may not have arrived yet. Until it holds this id, selectedBill gives null and no
  // panel is drawn; the panel appears with the delivery that brings the bill.
  selectedBillId_ = text(saved, "selectedBill");
  showReceipt = !selectedBillId_.empty() && flag(saved, "showReceipt");
  markStateUsed_ = markSavedStateUsed(store_, savedEntry);
}

// ---- render ------------------------------------------------------------------------------------

void ArchivesPage::render(Html& html) {
  // Taken once and handed to the drawing steps, so the list, the permission check and the trigger
  // agree on who is looking.
  const BillViewer shownTo = viewer();
  if (viewerScopeOf(store_, shownTo) != viewerScope_) {
    // Lists are opened after the render, never during it.
    std::weak_ptr<bool> alive = alive_;
    session().clock().post(session().wrap([this, alive] {
      if (alive.lock()) followViewer();
    }));
  }
  // Asks for the bill and not for the id: when a selected bill vanishes from the list, the page
  // goes back to its plain form with the footer.
  const bool selected = selectedBill() != nullptr;
  html.el("app-archives", {{"class", selected ? "page archives-page bill-open" : "page archives-page"}}, [&] {
    renderHeader(html);
    html.el("div", {{"class", "page-content archives-content"}}, [&] {
      if (showsSettled()) html.el("div", {{"class", "narrow-only archives-search"}}, [&] { renderSearch(html); });
      renderBills(html, shownTo);
      renderMoreTrigger(html, shownTo);
    });
    if (!selected) renderFooter(html);
    if (selected) renderBillSheet(html);
  });
}

void ArchivesPage::renderHeader(Html& html) {
  kit::pageHeader(html, store_, viewPoint, [&] {
    if (showsSettled()) html.el("div", {{"class", "wide-only archives-search"}}, [&] { renderSearch(html); });
    html.el("div", {{"class", "segment"}}, [&] {
      // view is a plain character pointer, so it is compared through a std::string or a
      // std::string_view; comparing it with a literal directly would compare addresses.
      for (const char* view : {"grid", "list"})
        html.el("button", {{"class", gridListView == view ? "segment-button active" : "segment-button"}, {"type", "button"},
                           {"aria-label", view}, runtime::on("click", "setGridListView"), runtime::arg(view)},
                [&] { kit::icon(html, std::string_view(view) == "grid" ? kit::Icon::grid : kit::Icon::list); });
    });
  });
}

// Drawn twice in the settled view, in the header for wide screens and above the list for narrow
// ones. Both inputs bind the same term, so they show the same text.
void ArchivesPage::renderSearch(Html& html) {
  runtime::Attrs attrs = runtime::binding("archiveSearchTerm", archiveSearchTerm, 300);
  attrs.push_back({"type", "search"});
  attrs.push_back({"class", "searchbar"});
  attrs.push_back({"placeholder", "Search resent sales"});
  html.el("input", attrs);
}

void ArchivesPage::renderBills(Html& html, const BillViewer& shownTo) {
  // Must outlive the drawing below: shown and byId hold pointers to its bills.
  const RecordList listed = bills(shownTo);
  std::vector<const Json*> shown;
  if (showsSettled() && !archiveSearchTerm.empty()) {
    std::unordered_map<std::string, const Json*> byId;
    for (const Json& bill : listed) byId.emplace(text(bill, "id"), &bill);
    // Follows the order the search gave, not the list's. Ids no longer listed are skipped.
    for (const std::string& id : searchedResults)
      if (const auto found = byId.find(id); found != byId.end()) shown.push_back(found->second);
  } else {
    for (const Json& bill : listed) shown.push_back(&bill);
  }
  const bool grid = gridListView == "grid";
  html.el("div", {{"class", grid ? "bill-cards archive-cards" : "archive-rows"}}, [&] {
    for (const Json* bill : shown) {
      // Checked again for each bill, whichever list it came from, so a list opened for an earlier
      // viewer shows nothing this one may not see.
      if (!mayView(*bill, shownTo)) continue;
      const std::string id = text(*bill, "id");
      const bool selected = id == selectedBillId_;
      // The key ties the element to the bill, so it is recognised as the same one when newer bills
      // move it down the list.
      html.keyed("bill-" + id, [&] {
        if (!grid) return renderRow(html, *bill, selected);
        html.el("div", {{"class", selected ? "archive-card selected" : "archive-card"}, {"role", "button"},
                        runtime::on("click", "selectBill"), runtime::arg(id)},
                [&] { miniBill(html, *bill, shownTo, ""); });
      });
    }
  });
}

void ArchivesPage::renderRow(Html& html, const Json& bill, bool selected) {
  // The time shown is the one the view's own query sorts by, so the rows read in order.
  const double time = showsSettled() ? num(bill, "closingTime") : num(field(bill, "created"), "time");
  std::string names;
  // Each name gets the separator, the last one too: Tea and Cake give "Tea , Cake , ".
  for (const Json& line : listField(bill, "cart")) names += text(line, "name") + " , ";
  html.el("button", {{"class", selected ? "archive-row selected" : "archive-row"}, {"type", "button"},
                     runtime::on("click", "selectBill"), runtime::arg(text(bill, "id"))},
          [&] {
            html.el("span", {{"class", "archive-time"}}, timeDayMonth(static_cast<std::int64_t>(std::llround(time))));
            html.el("span", {{"class", "archive-names"}}, names);
            html.el("b", {{"class", "archive-total"}}, util::formatPlain(util::total(bill)));
          });
}

// The trigger shows while the list is full to its limit: a shorter list holds every bill there is.
void ArchivesPage::renderMoreTrigger(Html& html, const BillViewer& shownTo) {
  const int limit = store_.recentSalesLimit;
  // With a limit of 50, 49 bills mean the end was reached and 50 that there may be more. The whole
  // list is counted, not the search's results, so a narrow search does not hide the trigger.
  if (limit <= 0 || bills(shownTo).size() < static_cast<std::size_t>(limit)) return;
  runtime::Attrs attrs{{"class", "archives-more"}};
  // While fetching the trigger waits; afterwards it asks once for each new limit it is seen at.
  if (!fetching_) {
    // Asks as soon as the trigger scrolls into view, without a tap.
    attrs.push_back(runtime::on("visible", "loadMore"));
    attrs.push_back(runtime::arg(std::to_string(limit)));
  }
  html.el("div", attrs, [&] {
    html.el("span", {{"class", "spinner"}, {"aria-hidden", "true"}});
    html.el("span", {}, "Fetching More Bills...");
  });
}

void ArchivesPage::renderBillSheet(Html& html) {
  // The backdrop exists only behind the raised sheet; a tap on it lowers the sheet and keeps the
  // bill selected.
  if (showReceipt) html.el("div", {{"class", "sheet-backdrop"}, runtime::on("click", "collapseSheet")});
  runtime::Attrs sheet{{"class", showReceipt ? "bill-sheet archives-bill raised" : "bill-sheet archives-bill"}};
  // A tap anywhere on the collapsed sheet opens it again.
  if (!showReceipt) sheet.push_back(runtime::on("click", "openSheet"));
  html.el("aside", sheet, [&] {
    html.el("div", {{"class", "sheet-bar"}}, [&] {
      if (showReceipt)
        html.el("button", {{"class", "icon-button lower-sheet"}, {"type", "button"}, {"aria-label", "collapse bill"},
                           runtime::on("click", "collapseSheet")},
                [&] { kit::icon(html, kit::Icon::contract); });
      html.el("button", {{"class", "icon-button"}, {"type", "button"}, {"aria-label", "close bill"}, runtime::on("click", "closeBill")},
              [&] { kit::icon(html, kit::Icon::close); });
    });
    // The panel is a member of the page and is mounted in both positions, so lowering the sheet
    // does not take it away.
    html.mount(fullBill_, "bill");
  });
}

// Drawn only while no bill is selected, as the sheet takes its place.
void ArchivesPage::renderFooter(Html& html) {
  kit::pageFooter(html, store_, "archives-footer", [&] { kit::menuButton(html); });
}

}  // namespace vendrika
