/*
 * Runs the sales report screen: it keeps a reporting window and a grouping, has the matching
 * records read and summed on a worker, and draws the figures as chart, tables and profit block.
 * Changing the period, grouping, window or opening hour ends in queryArchives, whose reply
 * replaces figures_; rendering, printing and the spreadsheet all start from that result. The
 * window lives in store_ (from, to, typeOfQuery) and must be set before a query starts. Replies
 * come later, so they check that the page still exists, and a report reply also that no newer
 * request was made.
 */
#include "ui/backoffice/dashboard_page.h"

#include "ui/backoffice/reports/report_workbook.h"
#include "ui/catalogue/item_details.h"
#include "ui/cloud/document_records.h"
#include "ui/common/date_string.h"
#include "ui/common/number_format.h"
#include "ui/common/plain_text.h"
#include "ui/context/report_window.h"
#include "ui/kit/icons.h"
#include "ui/kit/page_header.h"
#include "ui/printing/report_documents.h"
#include "ui/runtime/console.h"
#include "ui/runtime/session.h"

#include <algorithm>
#include <array>
#include <functional>

namespace vendrika {

using runtime::Html;

namespace {

// One option of a select: `value` is what the browser sends back and the setters compare against,
// `label` is what the user reads.
struct Choice {
  const char* value;
  const char* label;
};
// The order matters beyond display: setPeriod and renderHeader both cut this list to its first
// kOwnPeriods entries for members without the report right, so moving an entry changes what they
// may choose.
constexpr std::array<Choice, 7> kPeriods = {{{"today", "Today"},
                                             {"yesterday", "Yesterday"},
                                             {"thisWeek", "This Week"},
                                             {"lastWeek", "Last Week"},
                                             {"thisMonth", "This Month"},
                                             {"lastMonth", "Last Month"},
                                             {"custom", "Custom"}}};
// Members who do not read reports choose among the first three.
constexpr std::size_t kOwnPeriods = 3;
// The values are matched by setGrouping and later turned into a report::Grouping by groupingFrom,
// so a new entry has to be known there too.
constexpr std::array<Choice, 4> kGroupings = {
    {{"items", "Items"}, {"folders", "Folders"}, {"employees", "Employees"}, {"accounts", "Accounts"}}};
constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;
// How long a manual choice of the stacked switch holds, two minutes, before a new report may set
// it again by the number of days.
constexpr std::int64_t kStackedOverrideMs = 120000;

// Figures on the screen: thousands separators and up to three decimals.
std::string figure(double value) { return util::formatPlain(value); }

// "2024-05-06T08:00" as the date-time inputs want it.
std::string inputValue(double ms) { return msToLocalIso(ms).substr(0, 16); }

// The series in the order the table and the printed report list them: items by folder path
// (case-insensitive), the other groupings as found.
std::vector<const report::Series*> listedOrder(const report::ReportFigures& figures, report::Grouping grouping) {
  // The pointers borrow from `figures`, so the list must not outlive it.
  std::vector<const report::Series*> listed;
  for (const report::Series& s : figures.series(grouping)) listed.push_back(&s);
  // The sort is stable: items of one folder keep the order in which the report computed them.
  if (grouping == report::Grouping::items)
    std::stable_sort(listed.begin(), listed.end(), [](const report::Series* a, const report::Series* b) {
      return util::lowerCase(a->folder) < util::lowerCase(b->folder);
    });
  return listed;
}

// The expenses or extra incomes (`name`) of the report window. Their dates are local date-times
// without a zone: the bounds are written alike.
cloud::Query entriesOfWindow(const StoreContext& store, std::string_view name) {
  // The dates are compared as text, which follows time order because ISO date-times run from year
  // down to the smaller units. Both ends of the window are included.
  return cloud::Query(store.collection(name))
      .where("storeID", "==", store.storeId())
      .where("date", ">=", msToLocalIso(isoToMs(store.from)))
      .where("date", "<=", msToLocalIso(isoToMs(store.to)));
}

// The records a query finds, each with its id, read on a worker's own connection.
std::vector<cloud::DocumentData> readRecords(cloud::DocumentReader& reader, const cloud::Query& query) {
  std::vector<cloud::DocumentData> records;
  // The records are held through shared pointers to const, so passing the list on to the report
  // shares the JSON instead of copying it.
  for (const cloud::Document& doc : reader.query(query)) records.push_back(std::make_shared<const Json>(cloud::recordOf(doc)));
  return records;
}

// The items as the store shows them, with their figures (`currentStock`, `openBills`,
// `totalSold`, ...) worked out from the open bills read alongside.
std::vector<cloud::DocumentData> itemsWithFigures(cloud::DocumentReader& reader, const cloud::Query& items,
                                                  const cloud::Query& openBills) {
  // The open bills have to be read first, because the figures of an item are worked out against
  // the reservations built from all of them.
  Json bills = Json::array();
  for (const cloud::Document& doc : reader.query(openBills)) bills.push_back(cloud::recordOf(doc));
  const Reservations reserved(bills, Json::array());
  std::vector<cloud::DocumentData> records;
  for (const cloud::Document& doc : reader.query(items)) {
    Json item = cloud::recordOf(doc);
    addItemFigures(item, reserved);
    records.push_back(std::make_shared<const Json>(std::move(item)));
  }
  return records;
}

std::string chartTitle(report::Grouping grouping) {
  return grouping == report::Grouping::items || grouping == report::Grouping::folders ? "Total Sales in ksh."
                                                                                        : "total sales in ksh.";
}

}  // namespace

DashboardPage::DashboardPage(runtime::Session& session, StoreContext& store)
    : Component(session), store_(store), printer_(store) {
  // The names bound here must equal the `data-bind` values and the handler names given to
  // runtime::on in the render methods; a name changed on one side alone leaves its control without
  // effect.
  bindField("typeOfQuery", [this](const std::string& value) { setPeriod(value); });
  bindField("viewType", [this](const std::string& value) { setGrouping(value); });
  // The switch arrives as text: "true" turns stacking on and anything else turns it off.
  bindField("stacked", [this](const std::string& value) { setStacked(value == "true"); });
  handle("refresh", [this](const runtime::Event&) { getFromTo(); });
  handle("printReport", [this](const runtime::Event&) { printReport(); });
  handle("downloadExcel", [this](const runtime::Event&) { downloadExcel(); });
  handle("setFrom", [this](const runtime::Event& e) { setFrom(e.value); });
  handle("setTo", [this](const runtime::Event& e) { setTo(e.value); });
  handle("setStoreOpens", [this](const runtime::Event& e) { setStoreOpens(e.value); });
}

DashboardPage::~DashboardPage() {
  *alive_ = false;
  // A report still being read will not close its loading overlay once the page is gone, since its
  // reply returns before reaching endLoading. The overlay is therefore closed here.
  endLoading();
}

// Asked anew at each use instead of being stored, so a change of the acting member takes effect at
// the next render or action.
bool DashboardPage::readsReports() const { return store_.actingContext().holds("readReports"); }

report::ReportViewer DashboardPage::viewer() const {
  return {text(field(store_.admin, "details"), "email"), readsReports()};
}

// Does nothing when no overlay is open, so it may be called twice. Clearing loading_ is what lets
// the next queryArchives open a new overlay.
void DashboardPage::endLoading() {
  if (loading_) store_.corvane.dismissLoading(*loading_);
  loading_.reset();
}

// ---- the period --------------------------------------------------------------------------------

void DashboardPage::setPeriod(const std::string& typeOfQuery) {
  // The select already hides the longer periods from members without the right, but the value
  // comes from the browser, so it is checked again here. For them "thisMonth" or "custom" is
  // ignored and the period stays as it was.
  const std::size_t allowed = readsReports() ? kPeriods.size() : kOwnPeriods;
  if (std::none_of(kPeriods.begin(), kPeriods.begin() + allowed, [&](const Choice& c) { return typeOfQuery == c.value; }))
    return;
  store_.typeOfQuery = typeOfQuery;
  getFromTo();
}

// The figures at hand already hold the series of the groupings, so the next render can draw the
// new one at once; the call to getFromTo also refreshes the data. An unknown value changes
// nothing.
void DashboardPage::setGrouping(const std::string& grouping) {
  if (std::none_of(kGroupings.begin(), kGroupings.end(), [&](const Choice& c) { return grouping == c.value; })) return;
  viewType = grouping;
  getFromTo();
}

void DashboardPage::setStacked(bool on) {
  stacked = on;
  // Set before the refresh below, because the reply to that refresh would otherwise replace the
  // user's choice with the default for the number of days.
  stackedOverrideUntil_ = store_.now() + kStackedOverrideMs;
  getFromTo();
}

// The store works out its window first, since queryArchives reads store_.from and store_.to.
// setFrom and setTo write the window themselves and go straight to queryArchives.
void DashboardPage::getFromTo() {
  store_.getFromTo();
  if (store_.hasOperatingStore()) queryArchives();
}

// Shortens a window that is too long by moving the end the user did not just set: after setFrom
// `to` is pulled back, after setTo `from` is pulled forward. The chosen moment thus stays as
// entered, and a toast tells why the other one changed.
void DashboardPage::capCustomWindow(bool movedFrom) {
  const double from = isoToMs(store_.from), to = isoToMs(store_.to);
  // Window ends are inclusive, hence the one millisecond taken off below: a start at 08:00:00.000
  // is paired with an end at 07:59:59.999, not with the first instant of a further day.
  const double longest = static_cast<double>(kMaxCustomDays) * kDayMs;
  if (to - from <= longest) return;
  if (movedFrom)
    store_.to = msToIso(from + longest - 1);
  else
    store_.from = msToIso(to - longest + 1);
  store_.corvane.presentToast(
      {"A custom report covers at most " + std::to_string(kMaxCustomDays) + " days", "", "top", 3000, "warning"});
}

void DashboardPage::setFrom(const std::string& localDateTime) {
  // Input that gives no positive time, such as an unreadable date, leaves the window alone.
  if (!readsReports() || isoToMs(localDateTime) <= 0) return;
  store_.from = msToIso(isoToMs(localDateTime));
  // A start beyond the current end would make an empty window, so the end moves to one day after
  // the start. From 6 May 08:00 it becomes 7 May 07:59:59.999.
  if (isoToMs(store_.to) < isoToMs(store_.from)) store_.to = msToIso(isoToMs(store_.from) + kDayMs - 1);
  store_.typeOfQuery = "custom";
  capCustomWindow(true);
  queryArchives();
}

void DashboardPage::setTo(const std::string& localDateTime) {
  if (!readsReports() || isoToMs(localDateTime) <= 0) return;
  // The last minute chosen counts whole.
  store_.to = msToIso(isoToMs(localDateTime) + 59999);
  // The mirror of setFrom: an end chosen as 6 May 18:30 is stored as 18:30:59.999, and a start
  // lying after it moves to 5 May 18:31:00.000, one full day with both ends counted.
  if (isoToMs(store_.from) > isoToMs(store_.to)) store_.from = msToIso(isoToMs(store_.to) - kDayMs + 1);
  store_.typeOfQuery = "custom";
  capCustomWindow(false);
  queryArchives();
}

void DashboardPage::setStoreOpens(const std::string& hoursMinutes) {
  if (!readsReports()) return;
  // Browsers may send a time with seconds; "08:30:00" is cut to "08:30". A shorter text passes
  // through unchanged and fails the length test.
  const std::string opens = hoursMinutes.substr(0, 5);
  // The length is tested first, so the indexed characters exist. With two digits on each side of
  // the colon, comparing as text equals comparing as numbers: "23:59" passes, "24:00" and "12:60"
  // do not.
  const bool valid = opens.size() == 5 && opens[2] == ':' && std::isdigit(static_cast<unsigned char>(opens[0])) &&
                     std::isdigit(static_cast<unsigned char>(opens[1])) && std::isdigit(static_cast<unsigned char>(opens[3])) &&
                     std::isdigit(static_cast<unsigned char>(opens[4])) && opens.substr(0, 2) < "24" && opens.substr(3) < "60";
  if (!valid) return;
  try {
    // The stored document is written before the local copy. If the write throws, the user sees the
    // reason and the page goes on with the old opening time.
    store_.documents().update("storesAdmins", store_.storeId(), {cloud::FieldChange::set("storeOpens", opens)});
  } catch (const std::exception& e) {
    store_.corvane.presentToast({e.what(), "", "top", 3000, "danger"});
    return;
  }
  store_.operatingStore["storeOpens"] = opens;
  // The opening time is part of the report input, so the window and the figures are worked out
  // again.
  getFromTo();
}

// ---- reading and computing on the worker pool ---------------------------------------------------

void DashboardPage::queryArchives() {
  // The admin's details and the store id go into the request, so without either there is nothing
  // to ask for.
  if (!store_.admin.is_object() || !store_.hasOperatingStore()) return;
  // The counter moves only for members without the right, because && stops early for the others.
  // The alert therefore shows on their first query and not on each refresh.
  if (!readsReports() && permissionAlerts_++ == 0) {
    runtime::AlertOptions alert;
    alert.header = "You don't have permission to read reports";
    alert.message = "You can only read your reports and its not total sale ";
    alert.backdropDismiss = false;
    alert.buttons.push_back({"OK", "cancel", {}});
    store_.corvane.presentAlert(std::move(alert));
  }
  // Numbers the requests so that a slow reply cannot overwrite a newer one. With requests 4 and 5
  // under way, the reply to 4 is dropped even when it comes last.
  const std::uint64_t request = ++latestRequest_;
  // Overlapping requests share one overlay. A dropped reply leaves it open, and the reply to the
  // latest request closes it, whether it succeeded or failed.
  if (!loading_) loading_ = store_.corvane.presentLoading({"loading graph, Please wait...", 0, ""});

  const std::string storeId = store_.storeId();
  const double fromMs = isoToMs(store_.from), toMs = isoToMs(store_.to);
  // Bills are matched on `created.time` in milliseconds, so these bounds are numbers, unlike the
  // local date texts of entriesOfWindow. Both ends are included.
  auto bills = [&](bool active) {
    return cloud::Query(store_.collection("bills"))
        .where("active", "==", active)
        .where("storeID", "==", storeId)
        .where("created.time", ">=", number(fromMs))
        .where("created.time", "<=", number(toMs));
  };
  // Gathers the queries so that they can be copied into the worker's lambda together.
  struct Reads {
    cloud::Query closed, open, expenses, incomes;
  };
  Reads reads{bills(false), bills(true), entriesOfWindow(store_, "expenses"), entriesOfWindow(store_, "additionalIncomes")};
  report::ReportInput input;
  input.fromMs = static_cast<std::int64_t>(fromMs);
  input.toMs = static_cast<std::int64_t>(toMs);
  input.storeOpens = text(store_.operatingStore, "storeOpens");
  // The bill queries narrow by store, state and time but not by member. Whose report it is and
  // whether the right is held reach computeReport through this field.
  input.viewer = viewer();
  std::shared_ptr<cloud::DocumentReader> reader = store_.documents().workerReader();
  std::weak_ptr<bool> alive = alive_;
  // The first lambda works on copies and its own reader and never touches the page or the store.
  // It is mutable because it fills its copy of `input`. The second lambda takes the result back
  // into the page.
  store_.services().cloud.workers->run<std::shared_ptr<const report::ReportFigures>>(
      store_.workOwner(), runtime::WorkKind::Long,
      [reader, reads, input]() mutable {
        input.closedBills = readRecords(*reader, reads.closed);
        input.openBills = readRecords(*reader, reads.open);
        input.expenses = readRecords(*reader, reads.expenses);
        input.incomes = readRecords(*reader, reads.incomes);
        return std::make_shared<const report::ReportFigures>(report::computeReport(input));
      },
      [this, alive, request](runtime::WorkResult<std::shared_ptr<const report::ReportFigures>> result) {
        // The page is checked first because latestRequest_ is a member: reading it after the page
        // is gone would touch freed memory.
        if (!alive.lock() || request != latestRequest_) return;  // a later refresh is on its way
        // Placed before the test of the result so that a failed report closes the overlay too.
        endLoading();
        if (!result.ok()) {
          try {
            std::rethrow_exception(result.error());
          } catch (const std::exception& e) {
            runtime::consoleLine("dashboard", std::string("Error querying bills: ") + e.what());
          }
          store_.corvane.presentToast({"The report could not be read; try Refresh", "", "top", 3000, "danger"});
          // figures_ is not touched on failure, so the page keeps showing the last report that
          // could be read.
          return;
        }
        figures_ = std::move(result.value());
        // Unless the user set the switch within the last two minutes, a single day is drawn
        // unstacked and a window of several days stacked.
        if (store_.now() >= stackedOverrideUntil_) stacked = figures_->days.size() != 1;
      });
}

// ---- export and print ---------------------------------------------------------------------------

void DashboardPage::downloadExcel() {
  const report::ReportFigures* shown = figures();
  // The export builds on the bills of the report on screen, so it needs one. exporting_ ignores
  // further clicks until the reply to the first has come.
  if (!shown || exporting_) return;
  exporting_ = true;
  const int loader = store_.corvane.presentLoading({"Preparing the spreadsheet...", 0, ""});
  report::WorkbookInput input;
  input.bills = shown->chartBills;
  input.readsReports = readsReports();
  const std::string storeId = store_.storeId();
  const double fromMs = isoToMs(store_.from), toMs = isoToMs(store_.to);
  const cloud::Query incomes = entriesOfWindow(store_, "additionalIncomes"), expenses = entriesOfWindow(store_, "expenses");
  const cloud::Query items = cloud::Query(store_.collection("items")).where("storeID", "==", storeId).where("active", "==", true);
  // No time bounds here: the figures of an item depend on all open bills of the store, not just
  // those created in the window.
  const cloud::Query openBills =
      cloud::Query(store_.collection("bills")).where("storeID", "==", storeId).where("active", "==", true);
  // The name is fixed at the click, so changing the period while the workbook is being made does
  // not put a different window in it.
  const std::string fileName = report::reportFileName(static_cast<std::int64_t>(fromMs), static_cast<std::int64_t>(toMs));
  std::shared_ptr<cloud::DocumentReader> reader = store_.documents().workerReader();
  std::weak_ptr<bool> alive = alive_;
  store_.services().cloud.workers->run<std::string>(
      store_.workOwner(), runtime::WorkKind::Long,
      [reader, input, incomes, expenses, items, openBills]() mutable {
        // Members without the report right get a workbook whose income and expense lists stay
        // empty; those records are not even read for them.
        if (input.readsReports) {
          input.incomes = readRecords(*reader, incomes);
          input.expenses = readRecords(*reader, expenses);
        }
        input.items = itemsWithFigures(*reader, items, openBills);
        return report::buildReportWorkbook(input);
      },
      [this, alive, loader, fileName](runtime::WorkResult<std::string> result) {
        store_.corvane.dismissLoading(loader);
        if (!alive.lock()) return;
        // Cleared before the result is looked at, so a failed export can be tried again.
        exporting_ = false;
        if (!result.ok()) {
          // This text stands alone if nothing more is known; the message of the exception is added
          // after a colon.
          std::string reason = "The spreadsheet could not be made";
          try {
            std::rethrow_exception(result.error());
          } catch (const std::exception& e) {
            reason += std::string(": ") + e.what();
          }
          store_.corvane.presentToast({reason, "", "top", 3000, "danger"});
          return;
        }
        session().download(std::move(result.value()), fileName,
                           "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
      });
}

void DashboardPage::printReport() {
  const report::ReportFigures* shown = figures();
  if (!shown) return;
  // The printout follows the grouping chosen on screen, and through listedOrder its rows come in
  // the same order as those of the table.
  const report::Grouping grouping = report::groupingFrom(viewType);
  printing::PrintedReport printed;
  printed.storeName = text(store_.operatingStore, "name");
  printed.fromMs = static_cast<std::int64_t>(isoToMs(store_.from));
  printed.toMs = static_cast<std::int64_t>(isoToMs(store_.to));
  printed.openBillsCount = shown->openBillsCount;
  printed.openBillsTotal = shown->openBillsTotalKsh;
  printed.folderHeadings = grouping == report::Grouping::items;
  for (const report::Series* s : listedOrder(*shown, grouping)) printed.rows.push_back({s->folder, s->label, s->count(), s->value()});
  printed.totalCount = grouping == report::Grouping::items ? shown->totalSalesCountKsh : shown->totalAdminsClientCount;
  printed.totalValue = shown->totalSalesVolumeKsh;
  printed.printedBy = text(field(store_.admin, "details"), "email");
  // The HTML is built at once, while the receipt form waits until a column count is passed in.
  // `printed` is captured by copy because the local one ends with this method.
  printer_.printWithNote({printing::reportHtml(printed), [printed](int columns) { return printing::reportEscPos(printed, columns); }});
}

// ---- rendering ----------------------------------------------------------------------------------

void DashboardPage::renderHeader(Html& html) {
  const bool reader = readsReports();
  kit::pageHeader(html, store_, reader ? "All Sales Reports:" : "My Reports:", [&] {
    html.el("select", {{"data-bind", "typeOfQuery"}, {"class", "report-period"}, {"aria-label", "period"}}, [&] {
      // The same limit as in setPeriod; the two must agree, or the select would offer a period
      // that is then ignored.
      const std::size_t allowed = reader ? kPeriods.size() : kOwnPeriods;
      for (std::size_t i = 0; i < allowed; ++i)
        html.el("option", {{"value", kPeriods[i].value}, runtime::Attr::flag("selected", store_.typeOfQuery == kPeriods[i].value)},
                kPeriods[i].label);
    });
    html.el("span", {{"class", "report-grouped-by"}}, "Grouped by:");
    html.el("select", {{"data-bind", "viewType"}, {"class", "report-grouping"}, {"aria-label", "grouping"}}, [&] {
      for (const Choice& choice : kGroupings)
        html.el("option", {{"value", choice.value}, runtime::Attr::flag("selected", viewType == choice.value)}, choice.label);
    });
    html.el("label", {{"class", "chip report-stacked"}}, [&] {
      runtime::Attrs attrs{{"type", "checkbox"}, {"class", "switch"}, {"role", "switch"}, {"data-bind", "stacked"}};
      // In HTML the mere presence of `checked` turns a box on, whatever its value, so the
      // attribute is added only when stacking is on. `disabled` below works the same way.
      if (stacked) attrs.push_back({"checked", ""});
      html.el("input", attrs);
      html.el("span", {}, "stacked");
    });
    html.el("button", {{"type", "button"}, {"class", "chip"}, runtime::on("click", "refresh")}, "Refresh");
    html.el("button", {{"type", "button"}, {"class", "chip"}, runtime::on("click", "printReport")}, "Print");
  });
}

void DashboardPage::renderWindow(Html& html) {
  const bool reader = readsReports();
  html.el("div", {{"class", "report-window"}}, [&] {
    auto moment = [&](const char* label, const char* handler, const std::string& iso) {
      html.el("label", {{"class", "report-moment"}}, [&] {
        html.el("span", {}, std::string(label) + util::mediumDateTime(static_cast<std::int64_t>(isoToMs(iso))));
        // The input holds whole minutes: an end stored as 18:30:59.999 is shown as 18:30, and
        // setTo adds the 59.999 seconds again when it is changed.
        runtime::Attrs attrs{{"type", "datetime-local"}, {"value", inputValue(isoToMs(iso))}, runtime::on("change", handler)};
        // Disabling is for display; setFrom and setTo test the right themselves.
        if (!reader) attrs.push_back({"disabled", ""});
        html.el("input", attrs);
      });
    };
    moment("From: ", "setFrom", store_.from);
    moment("to: ", "setTo", store_.to);
    html.el("label", {{"class", "report-moment"}}, [&] {
      const std::string opens = text(store_.operatingStore, "storeOpens");
      html.el("span", {}, "Day starts: " + opens + " hrs ");
      runtime::Attrs attrs{{"type", "time"}, {"value", opens}, runtime::on("change", "setStoreOpens")};
      if (!reader) attrs.push_back({"disabled", ""});
      html.el("input", attrs);
    });
  });
  const report::ReportFigures* shown = figures();
  if (shown && shown->openBillsCount > 0)
    html.el("p", {{"class", "open-bills-warning"}, {"role", "alert"}}, [&] {
      kit::icon(html, kit::Icon::warning);
      html.text("No of open Bills still remaining is " + std::to_string(shown->openBillsCount) + " a total of Ksh " +
                figure(shown->openBillsTotalKsh));
    });
}

void DashboardPage::renderChart(Html& html) {
  const report::ReportFigures* shown = figures();
  if (!shown) {
    // Until the first report arrives an empty box stands in for the chart.
    html.el("div", {{"class", "report-chart"}});
    return;
  }
  const report::Grouping grouping = report::groupingFrom(viewType);
  Json datasets = Json::array();
  // One dataset per series, with one entry per day. The counts travel beside the values under the
  // same index, so the browser code can find both for a bar.
  for (const report::Series& s : shown->series(grouping)) {
    Json values = Json::array(), counts = Json::array();
    for (const report::DayFigure& day : s.days) {
      values.push_back(number(day.value));
      counts.push_back(number(day.count));
    }
    datasets.push_back({{"label", s.label}, {"data", values}, {"counts", counts}, {"backgroundColor", s.colour}});
  }
  // The footer of each day: the items' or folders' sums, or the day's bills.
  Json footers = Json::array();
  // Each series must have an entry for every day of the report, as s.days[d] is read without a
  // bounds check. Two series with counts 2 and 3 and values 100 and 250 on a day give a footer of
  // 5 and 350. A day absent from billsPerDay counts as zero.
  for (std::size_t d = 0; d < shown->days.size(); ++d) {
    double n = 0, v = 0;
    if (grouping == report::Grouping::items || grouping == report::Grouping::folders) {
      for (const report::Series& s : shown->series(grouping)) {
        n += s.days[d].count;
        v += s.days[d].value;
      }
    } else if (d < shown->billsPerDay.size()) {
      n = shown->billsPerDay[d].count;
      v = shown->billsPerDay[d].value;
    }
    footers.push_back({{"count", number(n)}, {"value", util::formatNumberWithCommas(v)}});
  }
  // `stacked` and the title are part of this data, so flipping the switch changes the key below as
  // well and not just new figures do.
  const Json chart = {{"labels", shown->days}, {"datasets", datasets}, {"stacked", stacked},
                      {"title", chartTitle(grouping)}, {"footers", footers}};
  const std::string data = chart.dump();
  // A new key whenever the data changes: the browser then draws the chart afresh.
  const std::string key = std::to_string(std::hash<std::string>{}(data));
  html.el("div", {{"class", "report-chart"}, {"data-island", "chart"}, {"data-island-key", key}, {"data-chart", data}},
          [&] { html.el("canvas", {{"aria-label", chartTitle(grouping)}, {"role", "img"}}); });
}

void DashboardPage::renderTable(Html& html) {
  const report::ReportFigures* shown = figures();
  if (!shown) return;
  const report::Grouping grouping = report::groupingFrom(viewType);
  const bool reader = readsReports();
  const auto& all = shown->series(grouping);
  html.el("div", {{"class", "report-table"}}, [&] {
    auto swatch = [&](const report::Series& s) {
      html.el("td", {}, [&] { html.el("span", {{"class", "swatch"}, {"style", "background:" + s.colour}}); });
    };
    if (grouping == report::Grouping::items) {
      const std::vector<const report::Series*> sorted = listedOrder(*shown, grouping);
      std::vector<printing::FolderHeading> headingsShown;
      // Takes one run of items with equal folder texts per turn. `end` moves at least one step,
      // since the first item matches itself, so the loop always advances.
      for (std::size_t start = 0; start < sorted.size();) {
        std::size_t end = start;
        while (end < sorted.size() && sorted[end]->folder == sorted[start]->folder) ++end;
        // The list of headings lives outside the loop and is handed to each call, so that headings
        // already shown can be told from new ones. The level maps to h3 through h6: level 1 gives
        // h3, level 2 gives h4, and level 5 would give 7 and is held at h6.
        for (const auto& heading : printing::newFolderHeadings(sorted[start]->folder, headingsShown))
          html.el("h" + std::to_string(std::clamp(heading.level + 2, 3, 6)), {{"class", "folder-heading"}}, heading.text);
        html.el("table", {{"class", "report-rows"}}, [&] {
          html.el("tr", {}, [&] {
            for (const char* head : reader ? std::vector<const char*>{"Item", "QTY", "Total", "Cost", "Profit", ""}
                                           : std::vector<const char*>{"Item", "QTY", "Ksh", ""})
              html.el("th", {}, head);
          });
          double count = 0, value = 0, cost = 0;
          for (std::size_t i = start; i < end; ++i) {
            const report::Series& s = *sorted[i];
            // `cost` is per unit. Three sold at a cost of 50 for 200 in all give a line cost of
            // 150 and a profit of 50.
            const double lineCost = s.cost * s.count();
            count += s.count();
            value += s.value();
            cost += lineCost;
            // The shading follows the index over all items, so it carries on from one folder's
            // table into the next.
            html.el("tr", {{"class", i % 2 ? "shaded" : ""}}, [&] {
              // Members without the right see a number that restarts in each folder: with start at
              // 3, the item at index 4 is number 2.
              html.el("td", {}, reader ? s.label : std::to_string(i - start + 1) + " " + s.label);
              html.el("td", {}, figure(s.count()));
              html.el("td", {}, figure(s.value()));
              if (reader) {
                html.el("td", {}, figure(lineCost));
                html.el("td", {}, figure(s.value() - lineCost));
              }
              swatch(s);
            });
          }
          html.el("tr", {{"class", "subtotal"}}, [&] {
            html.el("td", {}, "Subtotal:");
            html.el("td", {}, figure(count));
            html.el("td", {}, figure(value));
            if (reader) {
              html.el("td", {}, figure(cost));
              html.el("td", {}, figure(value - cost));
            }
            // Fills the column of colour swatches so that the row has as many cells as those above
            // it.
            html.el("td", {});
          });
        });
        start = end;
      }
    } else {
      // The other groupings have no folders to split by, so they share one table in the order
      // found by the report, numbered from 1.
      html.el("table", {{"class", "report-rows"}}, [&] {
        html.el("tr", {}, [&] {
          if (grouping == report::Grouping::employees) {
            html.el("th", {}, "Employee");
            html.el("th", {}, "customers");
          } else if (grouping == report::Grouping::accounts) {
            html.el("th", {}, "Accounts");
            html.el("th", {}, "Trans");
          } else {
            html.el("th", {});
            html.el("th", {});
          }
          html.el("th", {}, "Ksh");
          html.el("th", {});
        });
        for (std::size_t i = 0; i < all.size(); ++i)
          html.el("tr", {{"class", i % 2 ? "shaded" : ""}}, [&] {
            html.el("td", {}, std::to_string(i + 1) + " " + all[i].label);
            html.el("td", {}, figure(all[i].count()));
            html.el("td", {}, figure(all[i].value()));
            swatch(all[i]);
          });
      });
    }
    html.el("p", {{"class", "report-total"}}, [&] {
      html.el("b", {}, "Total:");
      // The count that suits the grouping: pieces for items, customers for employees, transactions
      // for accounts. Folders show the sales value alone.
      switch (grouping) {
        case report::Grouping::items: html.text(" " + figure(shown->totalSalesCountKsh)); break;
        case report::Grouping::employees: html.text(" " + std::to_string(shown->totalAdminsClientCount)); break;
        case report::Grouping::accounts: html.text(" " + std::to_string(shown->totalAccountsCount)); break;
        case report::Grouping::folders: break;
      }
      html.text(" Ksh " + figure(shown->totalSalesVolumeKsh));
    });
  });
}

void DashboardPage::renderProfit(Html& html) {
  const report::ReportFigures* shown = figures();
  // Costs and profit are for members with the report right; for the others the whole block is left
  // out.
  if (!shown || !readsReports()) return;
  html.el("dl", {{"class", "profit-block"}}, [&] {
    auto row = [&](const char* label, const std::string& value) {
      html.el("dt", {}, label);
      html.el("dd", {}, value);
    };
    row("Cost of goods:", figure(shown->costOfGoodsSold));
    row("Gross Profit:", figure(shown->grossProfit()));
    // The number in brackets is how many entries make up the sum, so three incomes worth 1200 read
    // "(3) 1,200".
    row("Other Income:", "(" + std::to_string(shown->otherIncomeCount) + ") " + figure(shown->totalOtherIncomes));
    row("Other Expenses:", "(" + std::to_string(shown->otherExpenseCount) + ") " + figure(shown->totalOtherExpenses));
    if (shown->discountTotal > 0)
      row("Discount:", "(" + std::to_string(shown->discountCount) + ") " + figure(shown->discountTotal));
    row("Net Profit:", figure(shown->netProfit()));
  });
}

void DashboardPage::render(Html& html) {
  if (store_.hasOperatingStore() && store_.admin.is_object()) {
    // Identifies whose report is on screen. The line breaks keep the parts apart: without them
    // "12" with "3" would look the same as "1" with "23".
    const std::string scope = store_.storeId() + "\n" + text(field(store_.admin, "details"), "email") + "\n" +
                              (store_.isTrainingMode ? "training" : "");
    // True on the first render with a store and an admin, and again when the store, the admin or
    // training mode changes; that is what loads the report without a click.
    if (scope != requestedScope_) {
      // Stored before the load is posted, so further renders while it is pending do not ask for it
      // again.
      requestedScope_ = scope;
      std::weak_ptr<bool> alive = alive_;
      // Posted instead of called, because getFromTo changes state and opens an overlay, which
      // should not happen while the page is being drawn. The page may be gone by then, hence the
      // check.
      session().clock().post(session().wrap([this, alive] {
        if (alive.lock()) getFromTo();
      }));
    }
  }
  html.el("app-dashboard", {{"class", "page dashboard-page"}}, [&] {
    renderHeader(html);
    html.el("div", {{"class", "page-content dashboard-content"}}, [&] {
      renderWindow(html);
      renderChart(html);
      html.el("button", {{"type", "button"}, {"class", "link-button download-excel"}, runtime::on("click", "downloadExcel")},
              "Download Excel file");
      renderTable(html);
      renderProfit(html);
    });
  });
}

}  // namespace vendrika
