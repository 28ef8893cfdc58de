// The sale page and its bill panel, on two devices of one store: an owner who supervises and a
// cashier who does not. Who sees and opens which bill (by tap and by address), pending orders
// kept with the bill they were picked for, confirming, deleting a line or the bill, handing the
// table over, and the page state kept around the idle lock.
#include "tests/ui/app_root_page.h"
#include "ui/sales/bill_merging.h"
#include "ui/catalogue/item.h"
#include "ui/sales/bill.h"

#include <gtest/gtest.h>

using namespace vendrika;
using namespace vendrika::testing;

namespace {

// Component paths for fireOn: the bill panel is a child of the page, and its dialogs are reached
// by adding "/dialog" to the panel's path. The tests open or create a bill before they fire at the
// panel.
constexpr const char* kPage = "root/sale";
constexpr const char* kBill = "root/sale/bill";
constexpr const char* kCashierEmail = "otieno@duka.ke";

// One entry of adminsDetails. The caller passes just the roles a member holds, so the cashier's
// record has no supervisor key at all, and the page has to read a missing role as not granted.
Json adminRecord(int id, const std::string& email, const std::string& name, bool owner, Json roles) {
  return Json{{"id", id}, {"owner", owner}, {"details", {{"email", email}, {"displayName", name}}}, {"roles", std::move(roles)}};
}

class SalePageTest : public ::testing::Test {
 protected:
  // Signs the owner in first, then writes the members, the folder and the one item the tests sell.
  // The closing settle lets these writes reach the page before a test body starts.
  void SetUp() override {
    owner = &startAppRoot(app, "/sale", 1280);
    signInToStore(app, *owner);
    // Both arrays go in with one update and list the members in the same order, and each record's
    // id equals its position: 0 for the owner, 1 for the cashier.
    app.store().update("storesAdmins", kStoreId,
                       {cloud::FieldChange::set("admins", Json::array({kOwnerEmail, kCashierEmail})),
                        cloud::FieldChange::set("adminsDetails",
                                                Json::array({adminRecord(0, kOwnerEmail, "Wanjiru", true,
                                                                         {{"supervisor", true}, {"sale", true}}),
                                                             adminRecord(1, kCashierEmail, "Otieno", false, {{"sale", true}})}))});
    // A single folder, so folderIndexes=0 in an address names Drinks and any other index names
    // nothing.
    app.store().update("stores", kStoreId,
                       {cloud::FieldChange::set("folders", Json::parse(R"([{"name": "Drinks", "subFolders": []}])"))});
    // The store assigns the id, so it is kept in tea for the cart lines and for itemID addresses.
    // Lines in the carts carry their own sellingPrice of 50, equal to the marked price here.
    tea = app.store().add("items", Json{{"storeID", kStoreId}, {"active", true}, {"name", "Tea"}, {"folder", "/Drinks"},
                                        {"type", "not tracked"}, {"markedPrice", 50}});
    app.settle();
  }

  // The cashier, signed in on a second device, on `url`.
  runtime::TestSession& cashierAt(const std::string& url) {
    // The account has to exist before the sign-in below. Account and session are both created here
    // under fixed names, so a test calls this once and keeps the returned session.
    app.createAccount(kCashierEmail, "Chai#2024");
    runtime::TestSession& device = app.openSession("till-2");
    // The session takes ownership of the root, so its raw pointer is noted before it is returned.
    // Until start has run this callback, cashier is null.
    device.start(url, [&](runtime::Session& s) {
      auto made = shell::makeAppRoot(s, app.services);
      cashier = static_cast<shell::AppRoot*>(made.get());
      return made;
    }, 1280);
    // Sign-in comes after start, so the page first meets its address while nobody is signed in and
    // has to apply it once the account and its bills arrive. The callback drops the error text: a
    // failed sign-in shows only in the expectations that follow.
    cashier->store().signIn(kCashierEmail, "Chai#2024", [](const std::optional<std::string>&) {});
    app.settle();
    return device;
  }

  // An open bill of `ownerEmail` with one line of tea, stored as another device would.
  std::string storeBill(const std::string& ownerEmail, const std::string& invoiceNumber, Json more = Json::object()) {
    Json bill{{"storeID", kStoreId}, {"active", true}, {"invoiceNumber", invoiceNumber}, {"tableOwner", ownerEmail},
              {"created", {{"time", 1765000000000}}},
              {"cart", Json::array({Json{{"id", tea}, {"name", "Tea"}, {"orderQuantity", 1}, {"sellingPrice", 50}}})}};
    // Replaces whole top-level fields. A cart passed in more takes the place of the default line
    // of tea instead of being added to it, which the deletion test relies on for its two lines.
    bill.update(more);
    const std::string id = app.store().add("bills", bill);
    // Settled before returning, so the new bill is already listed on the open devices when the
    // caller taps it.
    app.settle();
    return id;
  }

  // Acts on the owner's device unless another is given. It fills only the event's arg; handlers
  // that read a value, a key or a checked flag need their own event and a direct fireOn.
  void fire(const std::string& component, const std::string& handler, const std::string& arg = "",
            runtime::TestSession* device = nullptr) {
    runtime::Event event;
    event.arg = arg;
    runtime::TestSession& on = device ? *device : app.session;
    on.html();  // what the user sees is what they tap
    on.fireOn(component, handler, event);
    app.settle();
  }
  // A missing parameter and an empty one both come back as "", so comparing with "" proves only
  // that the address carries no value for it.
  std::string query(runtime::TestSession& device, const std::string& name) {
    const auto& q = device.session().router().current().query;
    const auto it = q.find(name);
    return it == q.end() ? "" : it->second;
  }
  // The owner's overlays only. Alerts on the cashier's device are reached through that device's
  // own session.
  runtime::Overlays& overlays() { return app.session.overlays(); }
  // Every log in the store, unfiltered. The tests that look at the first entry perform a single
  // logged action before reading it.
  std::vector<Json> logs() {
    std::vector<Json> found;
    for (const auto& doc : app.store().query(cloud::Query("logs"))) found.push_back(doc.data());
    return found;
  }

  // Declared ahead of the pointers, which own nothing: both roots belong to sessions of this
  // fixture and must not be used beyond it.
  AppFixture app;
  shell::AppRoot* owner = nullptr;
  shell::AppRoot* cashier = nullptr;
  std::string tea;
};

}  // namespace

TEST_F(SalePageTest, ACashierSeesAndOpensOnlyOwnBillsByTapOrByAddress) {
  storeBill(kOwnerEmail, "INV-OWNER");
  storeBill(kCashierEmail, "INV-CASHIER");
  // Neither the tap nor an edited address opens another member's bill; garbage is ignored.
  runtime::TestSession& till = cashierAt("/sale?invoiceNumber=INV-OWNER&folderIndexes=9fx&itemID=nothing");
  // "REF:" marks the open bill panel and "SERIAL:" a card in the list, so the two checks tell a
  // bill that was not opened from one that was not listed.
  EXPECT_FALSE(contains(till.html(), "REF: INV-OWNER"));
  EXPECT_FALSE(contains(till.html(), "SERIAL:</b> INV-OWNER")) << "another member's card is not listed";
  EXPECT_TRUE(contains(till.html(), "SERIAL:</b> INV-CASHIER"));
  EXPECT_FALSE(contains(till.html(), "Closed Bills")) << "archive chips are for supervisors";
  EXPECT_FALSE(contains(till.html(), " My Bills "));

  // The card is not on the cashier's screen, so the event goes straight to the handler. The
  // refusal must therefore come from selectBill itself, not just from leaving the card out.
  fire(kPage, "selectBill", "INV-OWNER", &till);
  ASSERT_FALSE(till.overlays().alerts().empty());
  EXPECT_EQ(till.overlays().alerts().back().options.message,
            "you don't have permission. Contact your supervisor to manage the table");
  till.overlays().pressAlertButton("ok");

  // The cashier's own bill opens by the same kind of address that was ignored above, and index 0
  // resolves to the Drinks folder shown in the title.
  till.browse("/sale?invoiceNumber=INV-CASHIER&folderIndexes=0");
  app.settle();
  EXPECT_TRUE(contains(till.html(), "REF: INV-CASHIER"));
  EXPECT_TRUE(contains(till.html(), ": items /Drinks"));
  till.browse("/sale");
  app.settle();
  EXPECT_FALSE(contains(till.html(), "REF: INV-CASHIER")) << "back closes the bill";

  // The supervisor sees both cards, the member chips and the archive chips.
  const std::string html = app.session.html();
  EXPECT_TRUE(contains(html, "SERIAL:</b> INV-OWNER"));
  EXPECT_TRUE(contains(html, "SERIAL:</b> INV-CASHIER"));
  EXPECT_TRUE(contains(html, "Otieno"));
  EXPECT_TRUE(contains(html, "Deleted Bills"));
  // The owner opens a bill that belongs to the cashier: the supervisor role lifts the restriction
  // that stopped the tap on the other device.
  fire(kPage, "selectBill", "INV-CASHIER");
  EXPECT_TRUE(contains(app.session.html(), "REF: INV-CASHIER"));
}

TEST_F(SalePageTest, PendingLinesStayWithTheBillTheyWerePickedFor) {
  storeBill(kOwnerEmail, "INV-A");
  storeBill(kOwnerEmail, "INV-B");
  StoreContext& store = owner->store();
  fire(kPage, "selectBill", "INV-A");
  // Put straight into the store context, where the panel finds its pending lines, so the test does
  // not depend on the order dialog.
  store.unsavedItems.push_back(Json{{"id", tea}, {"name", "Tea"}, {"orderQuantity", 2}, {"sellingPrice", 50}});
  // Closing sets the pending lines aside under INV-A. They have to leave unsavedItems here and
  // return when INV-A is selected again, or the order would land on the wrong table.
  fire(kPage, "closeBill");
  fire(kPage, "selectBill", "INV-B");
  EXPECT_TRUE(asList(store.unsavedItems).empty()) << "lines picked for table A are not offered to table B";
  fire(kPage, "closeBill");
  fire(kPage, "selectBill", "INV-A");
  ASSERT_EQ(asList(store.unsavedItems).size(), 1u);

  // Confirming takes two steps: the handler raises an alert, and its "Ok" button saves. The settle
  // after it lets the write finish before the pending list is checked.
  fire(kBill, "confirmOrder");
  overlays().pressAlertButton("Ok");
  app.settle();
  EXPECT_TRUE(asList(store.unsavedItems).empty());
  fire(kPage, "closeBill");
  EXPECT_TRUE(contains(app.session.html(), "<span>2 X Tea</span>"));
  // The stored line is 1 x 50 and the confirmed one 2 x 50, so the card shows 50 + 100 = 150. The
  // confirmed tea is listed as its own "2 X Tea" and not added up to 3.
  EXPECT_TRUE(contains(app.session.html(), "Total: 150.00 /="));
}

TEST_F(SalePageTest, ANewBillIsStoredOnItsFirstConfirmWithWhatWasTypedBeforehand) {
  fire(kPage, "createNewBill");
  // A new bill begins as an invoice number in the address, which is what the stored bill is looked
  // up by further down.
  const std::string invoice = query(app.session, "invoiceNumber");
  ASSERT_FALSE(invoice.empty());
  runtime::Event typed;
  typed.value = "Table by the window";
  // The typed name travels in the event's value, which fire does not set. It is entered before the
  // bill is stored, so the page has to hold it until the first confirm writes it.
  app.session.fireOn(kBill, "leaveClientName", typed);
  owner->store().unsavedItems.push_back(Json{{"id", tea}, {"name", "Tea"}, {"orderQuantity", 1}, {"sellingPrice", 50}});
  fire(kBill, "confirmOrder");
  overlays().pressAlertButton("Ok");
  app.settle();
  const auto stored = app.store().query(cloud::Query("bills").where("invoiceNumber", "==", invoice));
  // Exactly one document: the name and the order must end up in the same new bill, not in one
  // each.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].data()["clientName"], "Table by the window");
  EXPECT_TRUE(contains(app.session.html(), "REF: " + invoice)) << "the page follows the stored bill";
}

TEST_F(SalePageTest, DeletingALineOrTheBillNeedsAReasonAndIsLogged) {
  // Two lines of the same item, differing in quantity and comment. Deleting by item id would take
  // both, so the line has to be identified by its place in the cart.
  const Json line{{"id", tea}, {"name", "Tea"}, {"orderQuantity", 2}, {"sellingPrice", 50}};
  const Json other{{"id", tea}, {"name", "Tea"}, {"orderQuantity", 1}, {"sellingPrice", 50}, {"comment", "no sugar"}};
  const std::string id = storeBill(kOwnerEmail, "INV-D", {{"cart", Json::array({line, other})}});
  fire(kPage, "selectBill", "INV-D");
  // lineMenu notes which line is meant, here index 0, and deleteLine then acts on that choice. The
  // pair is fired again after the refusal below.
  fire(kBill, "lineMenu", "0");
  fire(kBill, "deleteLine");
  overlays().pressAlertButton("Delete");
  app.settle();
  ASSERT_FALSE(overlays().alerts().empty());
  EXPECT_EQ(overlays().alerts().back().options.message, "You must give a reason for this action");
  overlays().pressAlertButton("Okay");
  // Without a reason the attempt ends in an alert and the stored cart still holds both lines.
  EXPECT_EQ(app.store().get("bills", id).data()["cart"].size(), 2u);

  fire(kBill, "lineMenu", "0");
  fire(kBill, "deleteLine");
  overlays().typeIntoAlert("reason", "spilled");
  overlays().pressAlertButton("Delete");
  app.settle();
  // Compares the whole cart, so the remaining line must be the second one with its quantity and
  // its "no sugar" comment untouched.
  EXPECT_EQ(app.store().get("bills", id).data()["cart"], Json::array({other}));
  const auto logged = logs();
  ASSERT_EQ(logged.size(), 1u);
  // The trailing space is part of the stored action text, and the comparison is exact.
  EXPECT_EQ(logged[0]["theLog"]["action"], "Deleted Saved Item ");

  // This alert's button is labelled "okay" in lower case, unlike "Okay" and "Ok" on the others;
  // buttons are pressed by their label.
  fire(kBill, "archiveBill");
  overlays().typeIntoAlert("reason", "table left");
  overlays().pressAlertButton("okay");
  app.settle();
  // Deleting a bill moves it: the document leaves bills and one appears in trash.
  EXPECT_FALSE(app.store().get("bills", id).exists);
  EXPECT_EQ(app.store().query(cloud::Query("trash")).size(), 1u);
  EXPECT_EQ(query(app.session, "invoiceNumber"), "") << "the deleted bill is closed";
}

TEST_F(SalePageTest, HandingTheTableOverChangesItsOwnerForBothDevices) {
  const std::string id = storeBill(kOwnerEmail, "INV-T");
  runtime::TestSession& till = cashierAt("/sale");
  EXPECT_FALSE(contains(till.html(), "SERIAL:</b> INV-T"));
  fire(kPage, "selectBill", "INV-T");
  fire(kBill, "transferOwnership");
  ASSERT_FALSE(overlays().alerts().empty());
  // A reference into the alert that is still open, so it is read before "Select" is pressed. With
  // two members in the store, leaving out the present owner leaves one choice.
  const auto& inputs = overlays().alerts().back().options.inputs;
  ASSERT_EQ(inputs.size(), 1u) << "every member but the present owner";
  EXPECT_EQ(inputs[0].label, kCashierEmail);
  // The radio choice is an event of the overlays component, not of the bill panel, and carries the
  // chosen member's email in its arg. "Select" then acts on that choice.
  app.session.fireOn("overlays", "alertRadio", [] {
    runtime::Event e;
    e.arg = kCashierEmail;
    return e;
  }());
  overlays().pressAlertButton("Select");
  app.settle();
  const Json bill = app.store().get("bills", id).data();
  EXPECT_EQ(bill["tableOwner"], kCashierEmail);
  EXPECT_EQ(bill["tableOwnerName"], "Otieno");
  // Nothing was tapped on the cashier's device: the card appears there because the stored
  // tableOwner changed.
  EXPECT_TRUE(contains(till.html(), "SERIAL:</b> INV-T"));
  EXPECT_EQ(logs().at(0)["theLog"]["action"], "Transferred table Ownership");
}

TEST_F(SalePageTest, RecentSalesSearchListsABillMatchingTwoWordsOnce) {
  // Both sales are closed, which makes them archive entries. Only INV-R1 has a cart line with the
  // searched words; INV-R2 sells soda and must be filtered out.
  for (const char* invoice : {"INV-R1", "INV-R2"}) {
    Json sale{{"storeID", kStoreId}, {"active", false}, {"invoiceNumber", invoice}, {"tableOwner", kOwnerEmail},
              {"closingTime", 1765000000000}, {"total", 50},
              {"cart", Json::array({Json{{"id", tea}, {"name", std::string(invoice) == "INV-R1" ? "Tea Mandazi" : "Soda"},
                                         {"orderQuantity", 1}, {"sellingPrice", 50}}})}};
    app.store().add("bills", sale);
  }
  // The recent sales are loaded explicitly before the search, so there is something to filter when
  // the term is typed.
  owner->store().loadRecentSales();
  app.settle();
  app.session.type("archiveSearchTerm", "tea mandazi");
  app.settle();
  const std::string html = app.session.html();
  std::size_t rows = 0;
  // Counts each occurrence by searching on from one character past the last hit. INV-R1 matches
  // both "tea" and "mandazi", so a list built word by word would show it twice.
  for (std::size_t at = html.find("data-arg=\"INV-R1\""); at != std::string::npos; at = html.find("data-arg=\"INV-R1\"", at + 1)) ++rows;
  EXPECT_EQ(rows, 1u);
  EXPECT_FALSE(contains(html, "data-arg=\"INV-R2\""));
}

TEST_F(SalePageTest, PageStateIsKeptAcrossALockOnceAndForADay) {
  StoreContext& store = owner->store();
  // Gives the device's own settings an entry for member 0, the owner. The saved page state is read
  // back from this entry's offlineData.
  store.updateStoreOfflineSettings([](Json& settings) { settings["admins"] = Json::array({Json{{"id", 0}}}); });
  fire(kPage, "setBillsView", kCashierEmail);
  store.corvane.saveUserState();
  app.settle();
  const Json saved = store.storeOfflineSettings["admins"][0]["offlineData"];
  EXPECT_EQ(saved["page"], "/sale");
  EXPECT_EQ(saved["billsView"], kCashierEmail);
  EXPECT_EQ(saved["used"], false);

  // A bill open: the address is not bare, so nothing is saved over the state.
  storeBill(kOwnerEmail, "INV-L");
  // The view is switched away from the saved one first. Had the save gone through with a bill
  // open, billsView would now read viewAllBills instead of the cashier's email.
  fire(kPage, "setBillsView", "viewAllBills");
  fire(kPage, "selectBill", "INV-L");
  store.corvane.saveUserState();
  EXPECT_EQ(store.storeOfflineSettings["admins"][0]["offlineData"]["billsView"], kCashierEmail);
  fire(kPage, "closeBill");

  // Ages are in milliseconds: 60'000 is one minute, and 25 * 3600'000 is 25 hours, one hour past
  // the day a saved state lasts. Each refused case breaks one condition only, so a failure points
  // at its cause.
  const struct {
    const char* name;
    std::int64_t age;
    bool used;
    bool restored;
  } cases[] = {{"fresh", 60'000, false, true}, {"used", 60'000, true, false}, {"a day old", 25LL * 3600'000, false, false}};
  for (const auto& c : cases) {
    // Back to all bills before each case, so the cashier's heading can come only from a restore
    // and not from the case before.
    fire(kPage, "setBillsView", "viewAllBills");
    Json entry = store.storeOfflineSettings["admins"][0];
    entry["offlineData"]["used"] = c.used;
    entry["offlineData"]["timeCreated"] = app.session.clock().now() - c.age;
    // The edited copy is both written back and emitted, so the settings and the request the page
    // receives describe the same state.
    store.storeOfflineSettings["admins"][0] = entry;
    store.recoverRequestObservable.emit(entry);
    app.settle();
    EXPECT_EQ(contains(app.session.html(), "<h2 class=\"items-title\">" + std::string(kCashierEmail)), c.restored) << c.name;
  }
  // The last case stored used as false, so the true read here was written after that. The flag is
  // what keeps a second request from restoring the same state again.
  app.advance(1000);
  EXPECT_EQ(store.storeOfflineSettings["admins"][0]["offlineData"]["used"], true) << "restored once";
}

TEST_F(SalePageTest, TheOrderDialogOpensFromATapABarcodeAndTheAddressAndBackClosesIt) {
  // Not settled here; storeBill settles right after, so the barcode is in the catalogue before the
  // scan.
  app.store().update("items", tea, {cloud::FieldChange::set("barcode", "6161100")});
  storeBill(kOwnerEmail, "INV-O");
  fire(kPage, "selectBill", "INV-O");
  fire(kPage, "pickItem", tea);
  // The tap works through the address: itemID is set there and the dialog follows it. That is why
  // going to the same address without itemID closes it.
  EXPECT_EQ(query(app.session, "itemID"), tea);
  EXPECT_TRUE(contains(app.session.html(), "order-modal"));
  app.session.browse("/sale?invoiceNumber=INV-O");
  app.settle();
  EXPECT_FALSE(contains(app.session.html(), "order-modal")) << "back closes the dialog";

  // A keyboard-wedge scanner: the exact barcode and Enter.
  runtime::Event scanned;
  scanned.key = "Enter";
  scanned.value = "6161100";
  app.session.html();
  // Sent directly because the scan needs key and value, which fire leaves empty. The html() call
  // before it does the rendering that fire would otherwise do.
  app.session.fireOn(kPage, "searchKey", scanned);
  app.settle();
  EXPECT_EQ(query(app.session, "itemID"), tea);

  // An address naming no item of the catalogue opens nothing.
  app.session.browse("/sale?invoiceNumber=INV-O&itemID=%3Cscript%3E");
  app.settle();
  EXPECT_FALSE(contains(app.session.html(), "order-modal"));
  // A known id right after the unknown one: the ignored address must not keep the page from
  // opening the dialog later.
  app.session.browse("/sale?invoiceNumber=INV-O&itemID=" + tea);
  app.settle();
  EXPECT_TRUE(contains(app.session.html(), "order-modal"));
}

TEST_F(SalePageTest, TheCombineDialogFollowsTheAddressAndOpensTheCombinedBill) {
  storeBill(kOwnerEmail, "INV-C1");
  const std::string second = storeBill(kOwnerEmail, "INV-C2");
  fire(kPage, "selectBill", "INV-C1");
  fire(kBill, "openCombine");
  EXPECT_EQ(query(app.session, "combineBills"), "true");
  app.session.browse("/sale?invoiceNumber=INV-C1");
  app.settle();
  EXPECT_FALSE(contains(app.session.html(), "Select Bills to Combine")) << "back closes the dialog";

  // Opened a second time, because closing by address must leave the dialog usable.
  fire(kBill, "openCombine");
  runtime::Event tick;
  // A bill is ticked by its document id, not its invoice number. Only the second bill is ticked;
  // the open one, INV-C1, takes part without a tick, as the single bill left at the end shows.
  tick.arg = second;
  tick.checked = true;
  app.session.fireOn(std::string(kBill) + "/dialog", "tickBill", tick);
  app.settle();
  // The order matters: the combined bill is generated from the ticks first, then saved.
  fire(std::string(kBill) + "/dialog", "genCombinedBills");
  fire(std::string(kBill) + "/dialog", "saveCombinedBills");
  const auto open = app.store().query(cloud::Query("bills"));
  ASSERT_EQ(open.size(), 1u);
  const std::string combined = open[0].data()["invoiceNumber"];
  EXPECT_EQ(query(app.session, "invoiceNumber"), combined);
  // The address must switch to the new invoice number and lose combineBills as well, or the dialog
  // would stay open over the combined bill.
  EXPECT_EQ(query(app.session, "combineBills"), "");
  EXPECT_TRUE(contains(app.session.html(), "REF: " + combined)) << "the page opens the combined bill once it is listed";
}

TEST_F(SalePageTest, TwoOpenBillsSharingAnInvoiceNumberAreBothShown) {
  // Invoice numbers are unique per member per second only: two devices of one member can make
  // the same one.
  storeBill(kOwnerEmail, "INV-SAME");
  // The same number under a second document id. A list keyed by invoice number would drop one of
  // the two cards.
  storeBill(kOwnerEmail, "INV-SAME");
  const std::string html = app.session.html();
  std::size_t cards = 0;
  for (std::size_t at = html.find("SERIAL:</b> INV-SAME"); at != std::string::npos; at = html.find("SERIAL:</b> INV-SAME", at + 1)) ++cards;
  EXPECT_EQ(cards, 2u);
}

// The cashier holds an order for table C1 when a supervisor combines C1 and C2 on another
// device: the cashier's page follows the bill into the combined one with the order, and the
// order is confirmed there, never dropped.
TEST_F(SalePageTest, AnOrderForABillCombinedOnAnotherDeviceFollowsItAndIsConfirmedThere) {
  const std::string c1 = storeBill(kCashierEmail, "INV-C1");
  const std::string c2 = storeBill(kCashierEmail, "INV-C2");
  runtime::TestSession& till = cashierAt("/sale");
  fire(kPage, "selectBill", "INV-C1", &till);
  // Held only in the cashier's store context: no stored bill knows of this order when the two are
  // combined.
  cashier->store().unsavedItems.push_back(Json{{"id", tea}, {"name", "Tea"}, {"orderQuantity", 3}, {"sellingPrice", 50}});

  // Calls the merge directly with the owner's acting context, in place of the dialog on the other
  // device. The bills are named by id and invoice number alone, with no carts passed in.
  const CombineResult combined =
      saveCombinedBills(app.store(), owner->store().actingContext(),
                        {Json{{"id", c1}, {"invoiceNumber", "INV-C1"}}, Json{{"id", c2}, {"invoiceNumber", "INV-C2"}}});
  ASSERT_FALSE(combined.refusal);
  app.settle();
  const std::string combinedRef = text(combined.bill, "invoiceNumber");
  // The cashier's address has moved to the combined bill without any tap on that device.
  EXPECT_EQ(query(till, "invoiceNumber"), combinedRef);
  ASSERT_EQ(asList(cashier->store().unsavedItems).size(), 1u) << "the order came along";

  fire(kBill, "confirmOrder", "", &till);
  till.overlays().pressAlertButton("Ok");
  app.settle();
  EXPECT_TRUE(till.overlays().alerts().empty());
  const Json stored = app.store().get("bills", text(combined.bill, "id")).data();
  // The order is appended behind the lines the two bills brought along. Those have quantity 1, so
  // a 3 in last place can only be the cashier's order.
  EXPECT_EQ(stored["cart"].back()["orderQuantity"], 3);
  EXPECT_TRUE(asList(cashier->store().unsavedItems).empty());
}

// The end of a long catalogue grows it once, 300 ms after it came into view, however often the
// browser says so meanwhile; a list shown whole has no trigger to fire.
TEST_F(SalePageTest, TheEndOfTheCatalogueGrowsItOnceAfterItsPause) {
  // With the tea from SetUp this makes 101 items, more than the catalogue shows at first.
  for (int i = 0; i < 100; ++i)
    app.store().add("items", Json{{"storeID", kStoreId}, {"active", true}, {"name", "Item " + std::to_string(i)},
                                  {"type", "not tracked"}, {"markedPrice", 10}});
  app.settle();
  fire(kPage, "createNewBill");
  // Counts a marker in the markup, so its results are compared with each other and not with a
  // number of items.
  const auto tiles = [&] {
    const std::string html = app.session.html();
    std::size_t count = 0;
    for (std::size_t at = html.find("item-thumbnail"); at != std::string::npos; at = html.find("item-thumbnail", at + 1)) ++count;
    return count;
  };
  const std::size_t before = tiles();
  ASSERT_TRUE(contains(app.session.html(), "visible:loadMore"));
  // Two reports within the same pause. The settle inside fire does not bring the growth forward;
  // it waits for the clock to be advanced by 300 ms.
  fire(kPage, "loadMore");
  fire(kPage, "loadMore");
  EXPECT_EQ(tiles(), before) << "nothing grows during the pause";
  app.advance(300);
  EXPECT_GT(tiles(), before);
  EXPECT_FALSE(contains(app.session.html(), "visible:loadMore")) << "all 101 items are shown: no trigger";
}
