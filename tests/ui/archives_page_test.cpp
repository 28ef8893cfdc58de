// The archives page: settled and deleted bills as rows and cards, a member who is not a
// supervisor seeing their own bills however many others there are, the search of settled bills,
// fetching more at the end of the list, and a bill opened in the bill panel after its pause.
#include "tests/ui/nairobi_time.h"
#include "tests/ui/settings/settings_store.h"
#include "ui/backoffice/archives_page.h"
#include "ui/backoffice/sales_search.h"
#include "ui/context/device_users.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <regex>

using namespace vendrika;
using namespace vendrika::testing;

namespace {

// 2024-05-06 14:30 in Nairobi.
constexpr std::int64_t kMay6 = 1714995000000;
// Times here are in milliseconds, and the tests set bills whole minutes apart so that newest first
// has one possible answer.
constexpr std::int64_t kMinute = 60000;

// A plain substring search of the rendered HTML: an expected part must match the markup exactly,
// attribute order and spaces included.
bool contains(const std::string& html, const std::string& part) { return html.find(part) != std::string::npos; }

// One cart line in short form; the price is for one unit, so Tea at 2 and 50 adds 100 to the
// bill's total.
struct Line {
  const char* name;
  double quantity, price;
};

// Starting from an explicit array keeps the cart an array even when no lines are given; a default
// Json would be null.
Json cartOf(const std::vector<Line>& lines) {
  Json cart = Json::array();
  for (const Line& l : lines) cart.push_back({{"name", l.name}, {"orderQuantity", l.quantity}, {"sellingPrice", l.price}});
  return cart;
}

// Bills are written straight into the cloud store and read back from the rendered page. Most
// helpers end with settle(), so a test can compare what the page shows as soon as they return.
class ArchivesPageTest : public SettingsStore {
 protected:
  // The owner supervises; the cashier (member 1) sells and is no supervisor.
  void SetUp() override {
    // The flag is added on top of the default rights, and it is what the tests rely on for the
    // owner to see bills served by others.
    Json ownerRoles = defaultMemberRoles();
    ownerRoles["supervisor"] = true;
    open("/archives/bills", {{"lockScreen", false}}, kOwnerPhone,
         {{"adminsDetails", Json::array({storeMember(0, kOwnerEmail, "Wanjiru", kOwnerPhone, true, ownerRoles),
                                         storeMember(1, kCashierEmail, "Otieno", "254712000002", false, {{"sale", true}})})}});
  }

  // The bill is opened ten minutes before it closes, so a row showing the wrong time is noticed:
  // closed at kMay6 it must read 02:30 PM, where the opening time would read 02:20 PM.
  std::string settledBill(const std::string& invoice, const std::string& owner, std::int64_t closed,
                          const std::vector<Line>& lines) {
    // The record carries no id of its own; the id returned is the one the store gave the document,
    // and the page is expected to use it in data-arg.
    return app.store().add("bills", Json{{"storeID", kStoreId}, {"active", false}, {"invoiceNumber", invoice},
                                         {"tableOwner", owner}, {"created", {{"time", closed - 10 * kMinute}, {"by", owner}}},
                                         {"closingTime", closed}, {"cart", cartOf(lines)}, {"payments", Json::array()}});
  }
  // A deleted bill's copy, as the bill panel writes it: the bill with its own id and the deletion.
  std::string deletedBill(const std::string& invoice, const std::string& owner, std::int64_t created,
                          const std::vector<Line>& lines) {
    // The bill's id is made from the invoice, so INV-D becomes bill-INV-D. Two deleted bills in
    // one test therefore need different invoices.
    const std::string billId = "bill-" + invoice;
    // The trash document gets another id from add(), which is dropped here: the page must list the
    // bill under the id inside the record. There is no closingTime, so the opening time is the one
    // a row can show.
    app.store().add("trash", Json{{"id", billId}, {"storeID", kStoreId}, {"active", false}, {"archived", true},
                                  {"billID", billId}, {"invoiceNumber", invoice}, {"tableOwner", owner},
                                  {"created", {{"time", created}, {"by", owner}}}, {"cart", cartOf(lines)}});
    return billId;
  }

  // Renders first, so that the event meets the page as it stands after the latest change, then
  // lets the work it started finish.
  void fire(const std::string& handler, const std::string& arg = "") {
    html();
    app.session.fire(handler, arg);
    app.settle();
  }
  // Typing replaces the field's whole value, so an empty string clears the search.
  void type(const std::string& field, const std::string& value) {
    html();
    app.session.type(field, value);
    app.settle();
  }
  // A tap a tampered client could send for a bill the page does not show.
  void forgeSelect(const std::string& billId) {
    // The event is handed to the page component directly, because the id belongs to no element
    // that the page has drawn.
    runtime::Event event;
    event.arg = billId;
    html();
    if (auto* page = app.session.session().component("root/archives")) page->dispatch("selectBill", event);
    app.settle();
  }
  // Another member acts; the page follows at its next render, as after an unlock.
  void switchTo(int memberId) {
    // The order matters: the render after actAs() makes the page take up the new member, and
    // settle() then delivers what that render asked for.
    actAs(memberId);
    html();
    app.settle();
  }
  // Unlike a bare session.browse(), this waits for the new page's data. The lock test uses the
  // bare call where the data must still be on its way.
  void browse(const std::string& url) {
    app.session.browse(url);
    app.settle();
  }
  // The ids of the bills shown, rows or cards, in page order.
  std::vector<std::string> shown() {
    // Kept in a local because the regex iterators point into this string while the loop runs.
    const std::string page = html();
    // Matches the click handler directly followed by its argument, so rows and cards are both
    // found whatever their classes; group 1 is the bill's id.
    const std::regex bill("data-on=\"click:selectBill\" data-arg=\"([^\"]*)\"");
    std::vector<std::string> ids;
    // A default-made iterator marks the end, so a page without bills gives an empty list. Repeated
    // ids are kept, which lets a test notice a bill listed twice.
    for (auto it = std::sregex_iterator(page.begin(), page.end(), bill); it != std::sregex_iterator(); ++it)
      ids.push_back((*it)[1]);
    return ids;
  }

  // Held for the whole test, since the expected texts are Nairobi times: kMay6 is 11:30 UTC and
  // must show as 02:30 PM.
  NairobiTime nairobi;
};

TEST_F(ArchivesPageTest, SettledBillsShowAsRowsAndAsCards) {
  // Stored oldest first, so the expected order cannot come from the order of storing. The total is
  // 2 x 50 + 1 x 1060 = 1,160.
  const std::string older = settledBill("INV-A", kOwnerEmail, kMay6, {{"Tea", 2, 50}, {"Bread", 1, 1060}});
  const std::string newer = settledBill("INV-B", kCashierEmail, kMay6 + kMinute, {{"Soda", 3, 60}});
  app.settle();
  const std::string page = html();
  EXPECT_TRUE(contains(page, "<h1 class=\"page-title\">bills</h1>"));
  EXPECT_TRUE(contains(page, "placeholder=\"Search resent sales\""));
  EXPECT_TRUE(contains(page, "archives-footer")) << "the menu button below while no bill is open";
  EXPECT_EQ(shown(), (std::vector<std::string>{newer, older})) << "newest closing first, others' bills too";
  EXPECT_TRUE(contains(page, "<span class=\"archive-time\">02:30 PM, 6 May</span>"
                             "<span class=\"archive-names\">Tea , Bread , </span><b class=\"archive-total\">1,160</b>"));

  // Changing to cards must alter the drawing but not the selection or order; the serial replaces
  // the time as the sign of which view is drawn.
  fire("setGridListView", "grid");
  EXPECT_EQ(shown(), (std::vector<std::string>{newer, older}));
  EXPECT_TRUE(contains(html(), "<b>SERIAL:</b> INV-A"));
  EXPECT_FALSE(contains(html(), "archive-time"));
}

TEST_F(ArchivesPageTest, TheAddressWithoutAViewShowsDeletedBills) {
  // Present so that the list below proves a settled bill stays out of the deleted ones.
  settledBill("INV-A", kOwnerEmail, kMay6, {{"Tea", 1, 50}});
  const std::string deleted = deletedBill("INV-D", kOwnerEmail, kMay6 + kMinute, {{"Soda", 1, 60}});
  browse("/archives");
  EXPECT_EQ(shown(), std::vector<std::string>{deleted});
  EXPECT_TRUE(contains(html(), "<span class=\"archive-time\">02:31 PM, 6 May</span>")) << "the time it was opened";
  EXPECT_TRUE(contains(html(), "<h1 class=\"page-title\"></h1>"));
  EXPECT_FALSE(contains(html(), "Search resent sales")) << "deleted bills are not searched";
}

// Guards against cutting the list to the newest 50 before choosing the member's bills. The
// cashier's lie at minutes 0 and 1 and the owner's at 10 to 69, so that order of steps would leave
// the cashier an empty page.
TEST_F(ArchivesPageTest, AMemberWhoIsNoSupervisorSeesOwnBillsBehindManyOfOthers) {
  struct Case {
    const char* url;
    bool settled;
  };
  // The second pass runs on the same store as the first, so the invoices get other prefixes to
  // tell the two sets apart.
  for (const Case& c : {Case{"/archives/bills", true}, Case{"/archives/trash", false}}) {
    std::vector<std::string> own;
    // The cashier's bills are older than the store's 60 newest, all the owner's.
    for (int i = 0; i < 2; ++i) {
      const std::string invoice = std::string(c.settled ? "OWN-" : "OWND-") + std::to_string(i);
      const std::int64_t when = kMay6 + i * kMinute;
      // Put in at the front because later bills are newer, which leaves `own` in the order the
      // page shows.
      own.insert(own.begin(), c.settled ? settledBill(invoice, kCashierEmail, when, {{"Tea", 1, 50}})
                                        : deletedBill(invoice, kCashierEmail, when, {{"Tea", 1, 50}}));
    }
    for (int i = 0; i < 60; ++i) {
      const std::string invoice = std::string(c.settled ? "INV-" : "DEL-") + std::to_string(i);
      const std::int64_t when = kMay6 + (10 + i) * kMinute;
      if (c.settled) settledBill(invoice, kOwnerEmail, when, {{"Tea", 1, 50}});
      else deletedBill(invoice, kOwnerEmail, when, {{"Tea", 1, 50}});
    }
    // Needed on the second pass, which begins with the cashier still acting from the first.
    switchTo(0);
    browse(c.url);
    // The store holds 62 bills of this kind by now, so 50 is the page's limit and not the number
    // there is.
    EXPECT_EQ(shown().size(), 50u) << c.url << ": the supervisor sees the store's 50 newest";

    switchTo(1);
    EXPECT_EQ(shown(), own) << c.url;
    // Deleted bills have no search field, so the rest applies to settled ones.
    if (!c.settled) continue;
    // The owner's 60 bills hold Tea too, so the word alone would not keep them out.
    type("archiveSearchTerm", "tea");
    EXPECT_EQ(shown(), own) << "the search finds the member's own bills only";
    type("archiveSearchTerm", "");
  }
}

TEST_F(ArchivesPageTest, SearchListsEachBillOnceInTheOrderFound) {
  const std::string a = settledBill("INV-A", kOwnerEmail, kMay6, {{"Tea", 2, 50}, {"Bread", 1, 60}});
  const std::string b = settledBill("INV-B", kCashierEmail, kMay6 + kMinute, {{"Soda", 1, 60}});
  const std::string c = settledBill("INV-C", kOwnerEmail, kMay6 + 2 * kMinute, {{"Tea", 1, 50}, {"Soda", 1, 60}});
  app.settle();
  struct Case {
    const char* term;
    std::vector<std::string> found;
  };
  // For "tea bread", tea finds c and a, newest first, and bread finds a again, which must not add
  // it twice. For "soda  TEA", soda gives c and b, then tea adds a; the double space must not
  // count as a word.
  for (const Case& search : {Case{"tea bread", {c, a}},       // a holds both words and is listed once
                             Case{"soda  TEA", {c, b, a}},     // the first word's bills first; case does not matter
                             Case{"cart", {c, b, a}},          // a field name matches every bill
                             Case{"coffee", {}},
                             Case{"", {c, b, a}}}) {           // cleared: the whole list again
    type("archiveSearchTerm", search.term);
    EXPECT_EQ(shown(), search.found) << search.term;
  }

  // A bill changed since it was last searched is searched as it is now.
  type("archiveSearchTerm", "bread");
  EXPECT_EQ(shown(), std::vector<std::string>{a});
  // The whole cart is replaced, so b no longer holds Soda and now matches bread.
  app.store().update("bills", b, {cloud::FieldChange::set("cart", cartOf({{"Bread", 1, 60}}))});
  app.settle();
  // The trailing space makes the typed value differ from the last one without adding a word.
  type("archiveSearchTerm", "bread ");
  EXPECT_EQ(shown(), (std::vector<std::string>{b, a}));
}

// The text of a bill is in lower case and includes the JSON quotes, hence the quoted "tea". The
// record keeps its id and its place in memory when its cart changes, so listChanged() is what
// tells BillTexts to read it again.
TEST(BillTexts, ARecordChangedInPlaceIsReadAgainOnceTheListChanged) {
  Json bill = {{"id", "b1"}, {"cart", Json::array({Json{{"name", "Tea"}}})}};
  BillTexts texts;
  EXPECT_NE(texts.textOf(bill).find("\"tea\""), std::string::npos);
  bill["cart"][0]["name"] = "Soda";
  texts.listChanged();
  EXPECT_NE(texts.textOf(bill).find("\"soda\""), std::string::npos);
}

// The numbers are chosen around the limit, which goes 50, 100, 150: 100 settled bills fill the
// second step exactly, and 60 deleted ones fit once the limit is above 50.
TEST_F(ArchivesPageTest, TheEndOfTheListFetchesFiftyMoreForBothLists) {
  for (int i = 0; i < 100; ++i) settledBill("INV-" + std::to_string(i), kOwnerEmail, kMay6 + i * kMinute, {{"Tea", 1, 50}});
  for (int i = 0; i < 60; ++i) deletedBill("DEL-" + std::to_string(i), kOwnerEmail, kMay6 + i * kMinute, {{"Tea", 1, 50}});
  app.settle();
  EXPECT_EQ(shown().size(), 50u);
  EXPECT_TRUE(contains(html(), "data-on=\"visible:loadMore\""));

  fire("loadMore");
  EXPECT_EQ(store().recentSalesLimit, 100);
  EXPECT_EQ(shown().size(), 100u);
  EXPECT_TRUE(contains(html(), "Fetching More Bills..."));
  EXPECT_FALSE(contains(html(), "visible:loadMore")) << "the trigger waits while fetching";
  // The next loadMore is sent after the fetching time is over, when the trigger is expected to
  // work again.
  app.advance(ArchivesPage::kFetchingMs);
  fire("loadMore");
  EXPECT_EQ(store().recentSalesLimit, 150);
  app.advance(ArchivesPage::kFetchingMs);
  EXPECT_FALSE(contains(html(), "Fetching More Bills...")) << "every bill there is is listed";

  // Both lists share one limit; with a limit of its own still at 50, this list would be cut short.
  browse("/archives/trash");
  EXPECT_EQ(shown().size(), 60u) << "the deleted bills follow the raised limit";
}

TEST_F(ArchivesPageTest, ATappedBillOpensInThePanelAfterItsPause) {
  const std::string a = settledBill("INV-A", kOwnerEmail, kMay6, {{"Tea", 2, 50}});
  const std::string b = settledBill("INV-B", kOwnerEmail, kMay6 + kMinute, {{"Soda", 1, 60}});
  app.settle();
  fire("selectBill", a);
  EXPECT_FALSE(contains(html(), "REF: INV-A"));
  // Stops one millisecond short of the pause, and the single millisecond after it must open the
  // bill, which pins the delay exactly.
  app.advance(ArchivesPage::kSelectDelayMs - 1);
  EXPECT_FALSE(contains(html(), "REF: INV-A"));
  app.advance(1);
  EXPECT_TRUE(contains(html(), "REF: INV-A"));
  EXPECT_TRUE(contains(html(), "bill-sheet archives-bill raised"));
  // The class and the id are matched in one piece, so it must be this bill's row that is marked as
  // selected.
  EXPECT_TRUE(contains(html(), "archive-row selected\" type=\"button\" data-on=\"click:selectBill\" data-arg=\"" + a));
  EXPECT_FALSE(contains(html(), "archives-footer"));

  fire("collapseSheet");
  // The closing quote right after the class name is the check: it shows that "raised" is gone
  // while the panel stays.
  EXPECT_TRUE(contains(html(), "bill-sheet archives-bill\""));
  fire("openSheet");
  EXPECT_TRUE(contains(html(), "bill-sheet archives-bill raised"));

  // Another bill: the first goes at once, the second comes after the pause.
  fire("selectBill", b);
  EXPECT_FALSE(contains(html(), "app-full-bill"));
  app.advance(ArchivesPage::kSelectDelayMs);
  EXPECT_TRUE(contains(html(), "REF: INV-B"));
  fire("close");  // the panel's own " close "
  EXPECT_FALSE(contains(html(), "app-full-bill"));
  EXPECT_TRUE(contains(html(), "archives-footer"));

  // Opened once more so that the page's own closeBill has a bill to close, separately from the
  // panel's close above.
  fire("selectBill", a);
  app.advance(ArchivesPage::kSelectDelayMs);
  fire("closeBill");
  EXPECT_FALSE(contains(html(), "app-full-bill"));

  switchTo(1);
  forgeSelect(a);  // the cashier's page lists none of the owner's bills
  app.advance(ArchivesPage::kSelectDelayMs);
  EXPECT_FALSE(contains(html(), "app-full-bill"));
}

TEST_F(ArchivesPageTest, TheLockKeepsTheSearchAndTheBillForTheMember) {
  const std::string tea = settledBill("OWN-T", kCashierEmail, kMay6, {{"Tea", 1, 50}});
  settledBill("OWN-S", kCashierEmail, kMay6 + kMinute, {{"Soda", 1, 60}});
  settledBill("INV-T", kOwnerEmail, kMay6 + 2 * kMinute, {{"Tea", 1, 50}});
  // Gives the member an entry in the device's settings; the saved state is read from that entry
  // below.
  store().updateStoreOfflineSettings([](Json& settings) { settings["admins"] = Json::array({Json{{"id", 1}}}); });
  switchTo(1);
  type("archiveSearchTerm", "tea");
  fire("setGridListView", "grid");
  fire("selectBill", tea);
  app.advance(ArchivesPage::kSelectDelayMs);
  store().corvane.saveUserState();
  app.settle();

  // A copy, taken now, because the unlock below must hand over the state as it was saved, whatever
  // the pages visited in between do to the settings.
  Json entry = *deviceUser(store().storeOfflineSettings, Json(1));
  const Json saved = entry["offlineData"];
  EXPECT_EQ(saved["page"], "/archives/bills");
  EXPECT_EQ(saved["archiveSearchTerm"], "tea");
  EXPECT_EQ(saved["selectedBill"], tea) << "the id, not a copy";
  EXPECT_EQ(saved["gridListView"], "grid");
  EXPECT_FALSE(contains(html(), "app-full-bill")) << "the page starts afresh under the lock";

  // The unlock meets a page built afresh, before its list of the member's bills came.
  browse("/sale");
  // Called without settle(): html() builds the page while the bills are still undelivered, so the
  // state is restored before there is a list to search.
  app.session.browse("/archives/bills");
  html();
  store().recoverRequestObservable.emit(entry);
  app.settle();
  EXPECT_EQ(shown(), std::vector<std::string>{tea}) << "searched again once the list came";
  EXPECT_TRUE(contains(html(), "REF: OWN-T"));
  EXPECT_TRUE(contains(html(), "archive-card selected"));
  // The used mark is checked after a second of session time, which leaves room for a delayed
  // write.
  app.advance(1000);
  EXPECT_EQ(deviceUser(store().storeOfflineSettings, Json(1))->at("offlineData")["used"], true) << "restored once";
}

}  // namespace
