// The dashboard as a member uses it: the period's figures read and computed off the event
// thread, the groupings and the profit block for readers, a member without the report right
// limited to their own bills and periods, the workbook download, the printed report, and a
// custom window kept within its limit.
#include "tests/ui/app_root_page.h"
#include "tests/unit/xlsx_reading.h"
#include "ui/backoffice/dashboard_page.h"
#include "ui/context/report_window.h"

#include <gtest/gtest.h>

using namespace vendrika;
using namespace vendrika::testing;

namespace {

// Checks the dashboard's figures against a small set of bills and an expense whose totals can be
// worked out by hand. The fixture fixes the time zone, signs in, and stores two settled bills and
// one expense on the session's current day. Tests then open the page, choose a period or grouping,
// and look for the resulting texts in the HTML. Events go directly to the page's handlers, so a
// test can also send a choice that the page does not offer. Rights are changed in the stored
// member and reach the page by settling.
constexpr const char* kPage = "root/dashboard";

class DashboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The session's clock: 2023-11-14T22:13:20Z, 01:13 on the 15th in Nairobi; "today" is the 15th.
    setenv("TZ", "Africa/Nairobi", 1);
    // Makes the C library take up the new zone. It must happen before the dates below are
    // formatted, because "today" and the expense's local date depend on it.
    tzset();
    root = &startAppRoot(app, "/sale", 1280);
    signInToStore(app, *root);
    const std::int64_t now = app.session.clock().now();
    // Sales are 2 x 50 + 60 = 160 here and 50 in the next bill, 210 in all. Costs are 2 x 20 + 45
    // = 85 and 20, so 105, which leaves a gross profit of 105 and, after the expense of 30, a net
    // profit of 75. A changed line here changes these expected texts.
    settledBill(kOwnerEmail, now - 60000, {{"Tea", 2, 50, 20, "/Drinks"}, {"Bread", 1, 60, 45, ""}},
                Json::array({Json{{"name", "cash"}, {"number", ""}, {"amount", 160}}}));
    settledBill("otieno@duka.ke", now - 30000, {{"Tea", 1, 50, 20, "/Drinks"}},
                Json::array({Json{{"name", "cash"}, {"number", ""}, {"amount", 50}}}));
    app.store().add("expenses", Json{{"storeID", kStoreId}, {"date", msToLocal(now - 1000)}, {"amount", 30},
                                     {"category", "transport"}, {"paymentMethod", "cash"}});
    app.settle();
  }

  // Price and buying are per unit, and an empty folder means that the item has none.
  struct Line {
    const char* name;
    double quantity, price, buying;
    const char* folder;
  };
  // The payments are given separately from the lines, so the caller must keep their sum equal to
  // the cart's. The invoice number is built from the creation time, so bills need different times
  // to have different numbers.
  void settledBill(const std::string& owner, std::int64_t created, std::vector<Line> lines, Json payments) {
    Json cart = Json::array();
    for (const Line& l : lines)
      cart.push_back({{"id", std::string("item-") + l.name}, {"name", l.name}, {"orderQuantity", l.quantity},
                      {"sellingPrice", l.price}, {"buyingPrice", l.buying}, {"folder", l.folder}});
    app.store().add("bills", Json{{"storeID", kStoreId}, {"active", false}, {"invoiceNumber", "INV" + std::to_string(created)},
                                  {"tableOwner", owner}, {"tableOwnerName", owner},
                                  {"created", {{"time", created}, {"by", owner}}}, {"closingTime", created + 1000},
                                  {"cart", cart}, {"payments", payments}, {"debits", Json::array()}});
  }
  static std::string msToLocal(std::int64_t ms) { return msToLocalIso(static_cast<double>(ms)); }

  void open() {
    app.session.browse("/dashboard");
    app.settle();
  }
  // Renders first so that the event meets the page as it now stands, then settles because the
  // figures are computed off the event thread.
  void choose(const std::string& field, const std::string& value) {
    runtime::Event event;
    event.value = value;
    app.session.html();
    app.session.fireOn(kPage, runtime::bindingHandler(field), event);
    app.settle();
  }
  void fire(const std::string& handler, const std::string& value = "") {
    runtime::Event event;
    event.value = value;
    app.session.html();
    app.session.fireOn(kPage, handler, event);
    app.settle();
  }
  void setRoles(Json roles, bool owner) {
    // The list is stored as one field, so it is read, changed in its first entry and written back
    // whole; the member's other details are kept.
    Json admins = app.store().get("storesAdmins", kStoreId).data()["adminsDetails"];
    admins[0]["roles"] = std::move(roles);
    admins[0]["owner"] = owner;
    app.store().update("storesAdmins", kStoreId, {cloud::FieldChange::set("adminsDetails", admins)});
    app.settle();
  }
  bool shows(const std::string& part) { return app.session.html().find(part) != std::string::npos; }
  runtime::Overlays& overlays() { return app.session.overlays(); }

  AppFixture app;
  shell::AppRoot* root = nullptr;
};

}  // namespace

TEST_F(DashboardTest, AReaderSeesTheWholeStoreByGroupingWithTheProfitBlock) {
  open();
  EXPECT_TRUE(overlays().loadings().empty()) << "the loading indicator ends with the figures";
  EXPECT_TRUE(shows("All Sales Reports:"));
  EXPECT_TRUE(shows("data-island=\"chart\""));
  EXPECT_TRUE(shows("Total:</b> Ksh 210"));
  EXPECT_TRUE(shows("Last Month"));
  // Folders: "Drinks" and the items without one.
  EXPECT_TRUE(shows("Drinks"));
  EXPECT_TRUE(shows("**uniq items"));

  choose("viewType", "items");
  EXPECT_TRUE(shows("Subtotal:"));
  EXPECT_TRUE(shows("Total:</b> 4 Ksh 210"));
  EXPECT_TRUE(shows("<dt>Cost of goods:</dt><dd>105</dd>"));
  EXPECT_TRUE(shows("<dt>Gross Profit:</dt><dd>105</dd>"));
  EXPECT_TRUE(shows("<dt>Other Expenses:</dt><dd>(1) 30</dd>"));
  EXPECT_TRUE(shows("<dt>Net Profit:</dt><dd>75</dd>"));

  choose("viewType", "employees");
  EXPECT_TRUE(shows("otieno@duka.ke"));
  EXPECT_TRUE(shows("Total:</b> 2 Ksh 210"));
}

TEST_F(DashboardTest, ExpenseAndIncomeDatesAreComparedAsLocalTimes) {
  // The window is the whole local day of the 15th, not just the part up to the clock's 01:13.
  // Midnight at its start and 22:30 are inside, while 23:30 the day before and the next midnight
  // are outside. Two times 100 and the fixture's 30 make 230 in three expenses.
  for (const char* date : {"2023-11-14T23:30:00", "2023-11-15T00:00:00", "2023-11-15T22:30:00", "2023-11-16T00:00:00"})
    app.store().add("expenses", Json{{"storeID", kStoreId}, {"date", date}, {"amount", 100}});
  app.store().add("additionalIncomes", Json{{"storeID", kStoreId}, {"date", "2023-11-15T23:59:00"}, {"amount", 50}});
  open();
  EXPECT_TRUE(shows("<dt>Other Expenses:</dt><dd>(3) 230</dd>")) << "the 15th's two and the one of the fixture";
  EXPECT_TRUE(shows("<dt>Other Income:</dt><dd>(1) 50</dd>"));
}

TEST_F(DashboardTest, AMemberWithoutTheReportRightSeesOnlyTheirOwnBills) {
  setRoles(Json{{"sale", true}}, false);
  open();
  ASSERT_FALSE(overlays().alerts().empty());
  EXPECT_EQ(overlays().alerts().back().options.header, "You don't have permission to read reports");
  overlays().pressAlertButton("OK");
  app.settle();
  EXPECT_TRUE(shows("My Reports:"));
  EXPECT_FALSE(shows("Last Month"));
  EXPECT_FALSE(shows("Cost of goods:"));
  EXPECT_TRUE(shows("Total:</b> Ksh 160")) << "the owner's own bill only";
  choose("typeOfQuery", "lastMonth");  // not offered: refused
  EXPECT_EQ(root->store().typeOfQuery, "today");
  fire("setFrom", "2020-01-01T08:00");
  EXPECT_EQ(root->store().typeOfQuery, "today") << "the window is not theirs to choose";
}

TEST_F(DashboardTest, OnlyTheLatestRefreshIsShown) {
  open();
  // Two refreshes in a row: yesterday's (empty) is the later one and must be what stays.
  runtime::Event today, yesterday;
  today.value = "today";
  yesterday.value = "yesterday";
  app.session.html();
  // Both events are fired before settling, so the second refresh starts before the first has been
  // waited for. Using the helper would settle in between and test nothing.
  app.session.fireOn(kPage, runtime::bindingHandler("typeOfQuery"), today);
  app.session.fireOn(kPage, runtime::bindingHandler("typeOfQuery"), yesterday);
  app.settle();
  EXPECT_TRUE(shows("Total:</b> Ksh 0"));
  EXPECT_TRUE(overlays().loadings().empty());
}

TEST_F(DashboardTest, DownloadsTheWorkbookAndPrintsTheReport) {
  open();
  app.store().add("items", Json{{"storeID", kStoreId}, {"active", true}, {"name", "Chai"}, {"trackStock", true},
                                {"stocks", {{{"quantity", 5}, {"time", 1}}}}});
  fire("downloadExcel");
  ASSERT_EQ(app.session.downloads().size(), 1u);
  EXPECT_EQ(app.session.downloads()[0].bytes.substr(0, 2), "PK");
  EXPECT_EQ(app.session.downloads()[0].fileName.rfind("sales report from ", 0), 0u);
  // The items sheet carries the figures the store shows for each item.
  const WrittenWorkbook book(app.session.downloads()[0].bytes);
  const auto names = book.sheetNames();
  // Sheets are counted from 1, hence the addition to the position found.
  const int products = static_cast<int>(std::find(names.begin(), names.end(), "all_products") - names.begin()) + 1;
  const auto header = book.rows(products).at(0);
  for (const char* figure : {"currentStock", "totalSold", "openBills"})
    EXPECT_NE(std::find(header.begin(), header.end(), figure), header.end()) << figure;

  fire("printReport");
  bool printed = false;
  for (const nlohmann::json& command : app.session.commands())
    if (command.value("cmd", "") == "print") {
      printed = true;
      EXPECT_NE(command["html"].get<std::string>().find("|  Report  |"), std::string::npos);
    }
  EXPECT_TRUE(printed) << "without a printer type the report goes through the print dialog";
}

TEST_F(DashboardTest, ACustomWindowIsKeptWithinItsLimit) {
  open();
  // The two dates are 546 days apart, so one end has to be moved. The test does not fix which one,
  // just the resulting length.
  fire("setTo", "2026-06-30T23:59");
  fire("setFrom", "2025-01-01T00:00");
  EXPECT_EQ(root->store().typeOfQuery, "custom");
  // The end is the last millisecond inside the window, so one is added: 00:00:00.000 to
  // 23:59:59.999 then counts as exactly one day. The tolerance of 0.01 day is about 14 minutes.
  const double days = (isoToMs(root->store().to) - isoToMs(root->store().from) + 1) / 86400000.0;
  EXPECT_NEAR(days, DashboardPage::kMaxCustomDays, 0.01);
  EXPECT_EQ(overlays().toasts().back().options.message, "A custom report covers at most 93 days");
}
