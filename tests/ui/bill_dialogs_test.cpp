// The bill panel's dialogs as the attendant uses them: combining open bills (ticks, the preview,
// a bill gone before Confirm), splitting a bill by quantity and a combined bill back into its
// bills, and the captain order, whose lines are marked printed only once the printer says so.
#include "ui/sales/pages/captain_order_dialog.h"
#include "ui/sales/pages/combine_dialog.h"
#include "ui/sales/pages/split_dialog.h"

#include "tests/ui/app_fixture.h"
#include "ui/catalogue/item.h"
#include "ui/sales/bill.h"
#include "ui/sales/bill_merging.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace vendrika;
using vendrika::testing::AppFixture;

namespace {

constexpr const char* kStore = "s1";
// The path of the mounted dialog: DialogRoot is the session's root and mounts its child under the
// name "dialog". Changing that name means changing this too.
constexpr const char* kDialog = "root/dialog";
constexpr const char* kSupervisor = "juma@duka.ke";
constexpr const char* kWaiter = "amina@duka.ke";

// One flag sets both owner and supervisor, so the supervisor in these tests is the store's owner
// as well, while the waiter has just the right to sell.
Json member(int id, const char* email, const char* name, bool supervisor) {
  return {{"id", id}, {"owner", supervisor}, {"details", {{"email", email}, {"displayName", name}}},
          {"roles", {{"sale", true}, {"supervisor", supervisor}}}};
}

// The name doubles as the item's id, so "tea" on two bills is the same item and can be merged.
// `printed` sets both print marks, as on a line whose ticket has gone out.
Json line(const char* name, double quantity, double price, bool printed = false) {
  return {{"id", name}, {"name", name}, {"sellingPrice", price}, {"comment", ""}, {"orderQuantity", quantity},
          {"printCO", printed}, {"cOPrinted", printed}};
}

// A page that holds the store context and mounts one dialog, as the bill panel does.
class DialogRoot : public runtime::Component {
 public:
  DialogRoot(runtime::Session& s, AppServices& services) : Component(s), store(s, services) {}
  void render(runtime::Html& h) override {
    h.el("main", {}, [&] {
      // The pointer is empty before a test opens a dialog and again after it closes; the page then
      // draws an empty main element.
      if (dialog) h.mount(*dialog, "dialog");
    });
  }
  // Declared before the dialog so that it is destroyed after it: the dialogs are built with this
  // store context.
  StoreContext store;
  std::unique_ptr<runtime::Component> dialog;
};

// A test calls start(), writes bills with addBill(), opens a dialog on one of them and drives it
// with fire(). Results are read on two sides: html() and the overlays for what the attendant sees,
// stored() and openBills() for what the cloud holds.
class BillDialogsTest : public ::testing::Test {
 protected:
  // Signs the page in as `email`, one of the store's two members.
  void start(const char* email) {
    auto signedIn = app.createAccount(email, "Str0ng!pass");
    // Put in the device's storage before the session starts, so the page finds a sign-in to resume
    // and no test has to go through the sign-in form.
    app.cloud().devices->setSealed("test-device", cloud::kRefreshTokenKey, signedIn.refreshToken);
    // lastDataCleaned is a time in milliseconds far beyond the session's clock, so the store
    // counts as recently cleaned. Both members are listed, whichever of them signs in.
    app.store().set("storesAdmins", kStore,
                    Json{{"name", "Duka"},
                         {"admins", {kSupervisor, kWaiter}},
                         {"adminsDetails", {member(0, kSupervisor, "Juma", true), member(1, kWaiter, "Amina", false)}},
                         {"lastDataCleaned", 9e15}});
    app.store().set("stores", kStore, Json{{"name", "Duka"}});
    app.session.start("/", [&](runtime::Session& s) {
      auto made = std::make_unique<DialogRoot>(s, app.services);
      // The session owns the component; this plain pointer is how tests reach its store and
      // dialog, and it is set during session.start().
      root = made.get();
      return made;
    });
    app.settle();
  }

  // An open bill of the member, stored with these lines; returns its id.
  std::string addBill(const char* owner, Json cart, Json extra = Json::object()) {
    clock += 1000;  // a second apart: invoice numbers differ
    const bool supervisor = std::string(owner) == kSupervisor;
    // The bill is made as its own member would make it, whoever is signed in, so a waiter's page
    // can be given a supervisor's bill. The clock is copied into the lambda, which keeps this
    // bill's time fixed when `clock` moves on.
    ActingContext context{kStore, false, member(supervisor ? 0 : 1, owner, supervisor ? "Juma" : "Amina", supervisor),
                          nullptr, [t = clock] { return t; }};
    Json bill = newBill(context);
    bill["cart"] = std::move(cart);
    // Merged last, so a field in `extra` wins over the one newBill() or the cart set.
    bill.update(extra);
    const std::string id = app.store().add("bills", bill);
    app.settle();
    return id;
  }
  // Reads the cloud, not the page. A missing bill comes back as null, so is_object() being false
  // is how the tests see that a bill was removed.
  Json stored(const std::string& id) {
    const cloud::Document doc = app.store().get("bills", id);
    if (!doc.exists) return nullptr;
    Json bill = doc.data();
    bill["id"] = id;
    return bill;
  }
  // Tests must not count on an order here; they pick a bill out by its id.
  std::vector<Json> openBills() {
    std::vector<Json> bills;
    for (const auto& doc : app.store().query(cloud::Query("bills").where("active", "==", true))) {
      Json bill = doc.data();
      bill["id"] = doc.id;
      bills.push_back(bill);
    }
    return bills;
  }
  // The shown bill as the panel reads it: live from the open bills.
  std::function<const Json*()> liveBill(const std::string& id) {
    // Looks the bill up at each call instead of holding a copy, so a dialog sees changes made on
    // other devices, and gets null once the bill is no longer open.
    return [this, id]() -> const Json* {
      for (const Json& bill : root->store.openBills())
        if (text(bill, "id") == id) return &bill;
      return nullptr;
    };
  }
  template <typename Dialog>
  Dialog& open(std::unique_ptr<Dialog> dialog) {
    // Taken before the move, which hands over ownership but leaves the object where it is. The
    // reference lasts until the dialog closes or another one is opened.
    Dialog& shown = *dialog;
    root->dialog = std::move(dialog);
    app.settle();
    return shown;
  }
  // Destroys the dialog, so a reference from open() must not be used once this has run. The count
  // shows that the dialog asked to close, and how often.
  std::function<void()> closing() {
    return [this] {
      root->dialog.reset();
      ++closed;
    };
  }
  void fire(const std::string& handler, const std::string& arg = "", bool checked = false, const std::string& value = "") {
    runtime::Event event;
    event.arg = arg;
    event.checked = checked;
    event.value = value;
    // Sent to the dialog by its path, so a test may also send an event for a bill or line that is
    // not offered, as the crafted ticks do.
    app.session.fireOn(kDialog, handler, event);
    app.settle();
  }
  runtime::Overlays& overlays() { return app.session.overlays(); }
  std::string html() { return app.session.html(); }
  bool shows(const std::string& part) { return html().find(part) != std::string::npos; }
  // Header and message of the newest alert, joined by a bar. An alert with no message ends in the
  // bar, and no alert at all gives an empty string.
  std::string lastAlert() {
    if (overlays().alerts().empty()) return "";
    const auto& alert = overlays().alerts().back().options;
    return alert.header + "|" + alert.message;
  }
  // Presses the first button of the newest alert until none is left, so the next lastAlert()
  // cannot return an old one.
  void dismissAlerts() {
    while (!overlays().alerts().empty()) overlays().pressAlertButton(0);
    app.settle();
  }
  // The tick box of line `index` as drawn.
  std::string tickBox(const std::string& handler, std::size_t index) {
    // Returns the text of one input tag without its closing bracket, or an empty string if no such
    // box is drawn. Looking for "checked" or "disabled" in that piece cannot hit another line's
    // box.
    const std::string page = html();
    const std::string marker = "data-on=\"change:" + handler + "\" data-arg=\"" + std::to_string(index) + "\"";
    const std::size_t at = page.find(marker);
    if (at == std::string::npos) return "";
    // The marker is in the middle of the tag, so the start is searched backwards from it and the
    // end forwards.
    const std::size_t begin = page.rfind("<input", at);
    return page.substr(begin, page.find('>', at) - begin);
  }

  AppFixture app;
  // Not owned here; it stays null until start() has run.
  DialogRoot* root = nullptr;
  std::int64_t clock = 1700000000000;
  int closed = 0;
};

// ---- combine -------------------------------------------------------------------------------

class CombineDialogTest : public BillDialogsTest {
 protected:
  // The host gives the dialog its three links to the panel: the shown bill, a call with the
  // invoice number of the bill to open afterwards, and the closing.
  CombineDialog& openCombine(const std::string& shownId) {
    return open(std::make_unique<CombineDialog>(
        app.session.session(), root->store,
        CombineDialog::Host{liveBill(shownId), [this](const std::string& number) { opened.push_back(number); }, closing()}));
  }
  std::vector<std::string> opened;
};

TEST_F(CombineDialogTest, TwoTickedBillsMakeOneAndTheSourcesGo) {
  start(kSupervisor);
  const std::string a = addBill(kSupervisor, {line("tea", 2, 50)});
  const std::string b = addBill(kWaiter, {line("tea", 1, 50), line("bread", 1, 150)});
  const std::string c = addBill(kWaiter, {line("soda", 1, 80)});
  openCombine(a);
  EXPECT_TRUE(shows("Select Bills to Combine"));
  for (const std::string& id : {a, b, c}) EXPECT_TRUE(shows("SERIAL:</b> " + text(stored(id), "invoiceNumber"))) << id;
  EXPECT_NE(html().find("data-arg=\"" + a + "\" checked"), std::string::npos) << "the shown bill starts ticked";
  EXPECT_EQ(html().find("data-arg=\"" + b + "\" checked"), std::string::npos);

  // The shown bill alone is ticked at this point, and one bill is too few to combine.
  fire("genCombinedBills");
  EXPECT_EQ(lastAlert(), "You need to select more than one bill|");
  dismissAlerts();

  fire("tickBill", b, true);
  fire("tickBill", c, true);
  // Unticking must take c out again: a and b come to 3 x 50 + 150 = 300, while with c the preview
  // would say 380.
  fire("tickBill", c, false);
  fire("genCombinedBills");
  EXPECT_TRUE(overlays().alerts().empty());
  EXPECT_TRUE(shows("Selected Bills"));
  EXPECT_TRUE(shows("New Combined Bill"));
  EXPECT_TRUE(shows("<b>ksh. 300.00</b>"));
  EXPECT_TRUE(shows(" Confirm "));

  fire("saveCombinedBills");
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(stored(a).is_object());
  EXPECT_FALSE(stored(b).is_object());
  const std::vector<Json> open = openBills();
  ASSERT_EQ(open.size(), 2u);  // the combined bill and c
  // The combined bill's id is not known beforehand, so it is found as the open bill that is not c.
  const Json& combined = text(open[0], "id") == c ? open[1] : open[0];
  EXPECT_TRUE(flag(combined, "isCombined"));
  // Equal lines are added together, 2 + 1 teas making one line of 3, and bread follows as the
  // second line.
  ASSERT_EQ(combined["cart"].size(), 2u);
  EXPECT_EQ(combined["cart"][0]["orderQuantity"], 3);
  EXPECT_EQ(combined["cart"][1]["name"], "bread");
  EXPECT_EQ(opened, std::vector<std::string>{text(combined, "invoiceNumber")});
}

TEST_F(CombineDialogTest, ABillGoneBeforeConfirmIsRefusedAndNothingIsWritten) {
  start(kSupervisor);
  const std::string a = addBill(kSupervisor, {line("tea", 2, 50)});
  const std::string b = addBill(kWaiter, {line("bread", 1, 150)});
  openCombine(a);
  fire("tickBill", b, true);
  fire("genCombinedBills");
  // Read before the removal, because stored(b) is null afterwards and the alert must name this
  // number.
  const std::string gone = text(stored(b), "invoiceNumber");
  app.store().remove("bills", b);  // settled or deleted on another device
  // Lets the page hear of the removal before Confirm, while the preview made earlier still
  // includes the bill.
  app.settle();
  fire("saveCombinedBills");
  EXPECT_EQ(lastAlert(), "Error Combining Bills \xF0\x9F\x98\x9E|Couldn't find bill: " + gone);
  EXPECT_EQ(closed, 0);
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(stored(a).is_object());
  // Just a is left: no combined bill was written beside it, and it was not removed as a source.
  EXPECT_EQ(openBills().size(), 1u);
}

TEST_F(CombineDialogTest, AWaiterIsShownOnlyTheBillsTheyServe) {
  start(kWaiter);
  const std::string own = addBill(kWaiter, {line("tea", 1, 50)});
  const std::string other = addBill(kSupervisor, {line("soda", 1, 80)});
  openCombine(own);
  EXPECT_TRUE(shows("SERIAL:</b> " + text(stored(own), "invoiceNumber")));
  EXPECT_FALSE(shows("SERIAL:</b> " + text(stored(other), "invoiceNumber")));
  // A crafted tick of a bill not shown does not reach the combined bill.
  fire("tickBill", other, true);
  // The same refusal as for a single tick shows that the other member's bill was not counted.
  fire("genCombinedBills");
  EXPECT_EQ(lastAlert(), "You need to select more than one bill|");
}

// ---- split ---------------------------------------------------------------------------------

class SplitDialogTest : public BillDialogsTest {
 protected:
  SplitDialog& openSplit(const std::string& billId) {
    return open(std::make_unique<SplitDialog>(app.session.session(), root->store,
                                              SplitDialog::Host{liveBill(billId), [this] { ++billsClosed; }, closing()}));
  }
  // Counts the host's request to close the bill itself, apart from `closed`, which counts the
  // dialog; a finished split is expected to do both.
  int billsClosed = 0;
};

TEST_F(SplitDialogTest, MovingOneOfThreeTeasLeavesTwoAndMakesANewBillOfOne) {
  start(kWaiter);
  // The bill totals 3 x 50 + 150 = 300. Its two lines cover both ways of choosing: a quantity for
  // the three teas and a tick for the single bread.
  const std::string id = addBill(kWaiter, {line("tea", 3, 50), line("bread", 1, 150)}, {{"clientName", "Otieno"}, {"tableNo", "4"}});
  const std::string number = text(stored(id), "invoiceNumber");
  SplitDialog& dialog = openSplit(id);
  EXPECT_FALSE(dialog.refused());
  EXPECT_TRUE(shows("Split Bills "));
  EXPECT_TRUE(shows("Invoice No.:</b> " + number));
  EXPECT_TRUE(shows("Select Items to split"));
  EXPECT_TRUE(shows("Name:</b> Otieno"));
  EXPECT_TRUE(shows("Table:</b> 4"));
  EXPECT_TRUE(shows("<b>ksh. 300.00</b>"));
  EXPECT_EQ(tickBox("tickMove", 0), "") << "a line of three is split by quantity";
  EXPECT_NE(tickBox("tickMove", 1), "") << "a line of one is ticked";

  fire("moveMore", "0");
  fire("moveMore", "0");
  fire("moveLess", "0");
  // Two steps up and one down leave 1 tea to move. There is one entry per cart line, so the
  // untouched bread stands as 0.
  EXPECT_EQ(dialog.moves(), (std::vector<double>{1, 0}));
  fire("splitBills");
  ASSERT_EQ(dialog.splittedBills().size(), 2u);
  // The preview shares out the 300: 2 x 50 + 150 = 250 stays and 1 x 50 goes to the new bill.
  EXPECT_TRUE(shows("<b>ksh. 250.00</b>"));
  EXPECT_TRUE(shows("<b>ksh. 50.00</b>"));

  fire("confirmSplit");
  EXPECT_TRUE(overlays().alerts().empty()) << lastAlert();
  EXPECT_TRUE(overlays().loadings().empty());
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(billsClosed, 1);
  // The old bill keeps its id and is reduced in place, so it is read by that id; the other open
  // bill is the new one.
  const Json old = stored(id);
  ASSERT_EQ(old["cart"].size(), 2u);
  EXPECT_EQ(old["cart"][0]["orderQuantity"], 2);
  std::vector<Json> open = openBills();
  ASSERT_EQ(open.size(), 2u);
  const Json& made = text(open[0], "id") == id ? open[1] : open[0];
  EXPECT_NE(text(made, "invoiceNumber"), number);
  EXPECT_EQ(made["tableOwner"], kWaiter);
  ASSERT_EQ(made["cart"].size(), 1u);
  EXPECT_EQ(made["cart"][0]["name"], "tea");
  EXPECT_EQ(made["cart"][0]["orderQuantity"], 1);
}

TEST_F(SplitDialogTest, PartOfAUnitMovesAndTheTotalIsKept) {
  start(kWaiter);
  const std::string id = addBill(kWaiter, {line("milk", 2.5, 100)});
  openSplit(id);
  // Half a unit leaves 2.5 - 0.5 = 2. These values are exact as doubles, so comparing them for
  // equality is sound here.
  fire("setMove", "0", false, "0.5");
  fire("splitBills");
  fire("confirmSplit");
  // The bill being closed is the sign that the split went through; if it did not, the alert's text
  // explains the failure.
  EXPECT_EQ(billsClosed, 1) << lastAlert();
  double total = 0;
  // Sums over both bills, so a quantity lost or doubled by the split would show up.
  for (const Json& bill : openBills()) total += num(bill["cart"][0], "orderQuantity");
  EXPECT_EQ(total, 2.5);
  EXPECT_EQ(num(stored(id)["cart"][0], "orderQuantity"), 2);
}

TEST_F(SplitDialogTest, WhatCannotBeSplitIsRefusedAndNothingIsWritten) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::string>> choices;  // handler, arg:value
    const char* message;
  };
  const std::vector<Case> cases = {
      {"nothing moved", {}, "No item selected"},
      {"everything moved", {{"setMove", "0:3"}, {"tickMove", "1"}}, "You can't split a all items"},
      {"more than the line holds", {{"setMove", "0:4"}}, "Kindly move at most the quantity of each line"},
      {"a negative quantity", {{"setMove", "0:-1"}}, "Kindly move at most the quantity of each line"},
  };
  start(kWaiter);
  const std::string id = addBill(kWaiter, {line("tea", 3, 50), line("bread", 1, 150)});
  const Json before = stored(id);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // A new dialog for each case, so that quantities chosen in the last one do not carry over.
    SplitDialog& dialog = openSplit(id);
    for (const auto& [handler, choice] : test.choices) {
      const std::size_t colon = choice.find(':');
      // Without a colon, substr() takes the whole text as the argument and the value stays empty.
      // `checked` is sent as true throughout, which is what turns a tick on.
      fire(handler, choice.substr(0, colon), true, colon == std::string::npos ? "" : choice.substr(colon + 1));
    }
    fire("splitBills");
    EXPECT_EQ(lastAlert(), std::string("Error Splitting Bills \xF0\x9F\x98\x9E|") + test.message);
    EXPECT_TRUE(dialog.splittedBills().empty());
    dismissAlerts();
  }
  // The whole record is compared with the copy taken before the first case, so a change to any
  // field would fail the test.
  EXPECT_EQ(stored(id), before);
  EXPECT_EQ(openBills().size(), 1u);
}

TEST_F(SplitDialogTest, ASingleUnitBillIsRefusedAtOpeningAndTheDialogCloses) {
  start(kWaiter);
  const std::string id = addBill(kWaiter, {line("tea", 1, 50)});
  // Built by hand and not through openSplit(): the refusal and its alert come from the
  // constructor, and they are checked before mounting lets the dialog close itself.
  auto dialog = std::make_unique<SplitDialog>(app.session.session(), root->store,
                                              SplitDialog::Host{liveBill(id), [this] { ++billsClosed; }, closing()});
  EXPECT_TRUE(dialog->refused());
  EXPECT_EQ(lastAlert(), "Error Splitting Bills \xF0\x9F\x98\x9E|You can't split a single item");
  root->dialog = std::move(dialog);
  app.settle();
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(root->dialog, nullptr);

  // Two units of one line can be split.
  const std::string two = addBill(kWaiter, {line("tea", 2, 50)});
  dismissAlerts();
  // The rule counts units, not lines: one line of 2 can be split, one line of 1 cannot.
  EXPECT_FALSE(openSplit(two).refused());
}

TEST_F(SplitDialogTest, ACombinedBillIsSplitBackIntoItsBills) {
  start(kSupervisor);
  const std::string a = addBill(kSupervisor, {line("tea", 2, 50)});
  const std::string b = addBill(kWaiter, {line("bread", 1, 150)});
  // Combined through the saving function directly, since the dialog for it has its own tests. The
  // sources are passed as stored, with their ids, which the split must bring back.
  const CombineResult combined =
      saveCombinedBills(app.store(), root->store.actingContext(), {stored(a), stored(b)});
  ASSERT_FALSE(combined.refusal);
  app.settle();
  SplitDialog& dialog = openSplit(text(combined.bill, "id"));
  ASSERT_EQ(dialog.splittedBills().size(), 2u) << "straight to the preview";
  EXPECT_TRUE(shows("Invoice No.:</b> " + text(combined.bill["combinedBills"][0], "invoiceNumber")));
  EXPECT_TRUE(shows(" Confirm "));
  fire("confirmSplit");
  EXPECT_EQ(billsClosed, 1) << lastAlert();
  // The combined bill must go as its sources return under their old ids; if it stayed, the same
  // items would be open twice.
  EXPECT_FALSE(stored(text(combined.bill, "id")).is_object());
  EXPECT_EQ(stored(a)["cart"][0]["name"], "tea");
  EXPECT_EQ(stored(b)["cart"][0]["name"], "bread");
  EXPECT_EQ(openBills().size(), 2u);
}

// ---- captain order -------------------------------------------------------------------------

class CaptainOrderTest : public BillDialogsTest {
 protected:
  void openCaptainOrder(const std::string& billId) {
    open(std::make_unique<CaptainOrderDialog>(
        app.session.session(), root->store,
        CaptainOrderDialog::Host{liveBill(billId), closing(), [this](const Json& lines, std::function<void(bool)> done) {
                                   // Stands in for the printer: it keeps the lines and the
                                   // callback, so a test decides when the print ends and whether
                                   // it succeeded.
                                   printed.push_back(lines);
                                   finish = std::move(done);
                                 }}));
  }
  // " Print ", and the answer to the question that comes first.
  void printCO(const char* answer = "okay") {
    // The question is asked at each print, even with nothing ticked. An ASSERT that fails in here
    // leaves this helper but not the calling test.
    fire("printCO");
    ASSERT_EQ(lastAlert(), "Print Captain Order|Captain Order can only be printed once per item");
    overlays().pressAlertButton(answer);
    app.settle();
  }
  // The print marks as the cloud holds them, in cart order, so a mark drawn on the page but not
  // saved does not count.
  std::vector<bool> marks(const std::string& billId) {
    std::vector<bool> all;
    const Json bill = stored(billId);
    for (const Json& line : bill["cart"]) all.push_back(flag(line, "cOPrinted"));
    return all;
  }
  std::vector<Json> printed;
  // Empty until a print has reached the host; calling it before then would throw.
  std::function<void(bool)> finish;
};

TEST_F(CaptainOrderTest, LinesAreMarkedOnlyWhenTheTicketIsPrinted) {
  start(kWaiter);
  const std::string id =
      addBill(kWaiter, {line("tea", 1, 50, true), line("bread", 2, 150), line("soda", 1, 80)}, {{"tableNo", "7"}});
  openCaptainOrder(id);
  EXPECT_TRUE(shows("Print Captain Order"));
  EXPECT_TRUE(shows("Select Items to print"));
  EXPECT_TRUE(shows("Table:</b> 7"));
  EXPECT_NE(tickBox("tickLine", 0).find("disabled"), std::string::npos) << "printed already";
  EXPECT_EQ(tickBox("tickLine", 1).find("disabled"), std::string::npos);

  // Nothing is ticked yet, so saying okay leads to a toast and no ticket.
  printCO();
  EXPECT_TRUE(printed.empty());
  ASSERT_FALSE(overlays().toasts().empty());
  EXPECT_EQ(overlays().toasts().back().options.message, "Select the items to print");

  fire("tickLine", "0", true);  // crafted: a printed line is not the waiter's to tick
  fire("tickLine", "1", true);
  printCO("cancel");
  EXPECT_TRUE(printed.empty()) << "nothing goes to the kitchen before the attendant says okay";
  printCO();
  ASSERT_EQ(printed.size(), 1u);
  // One line out of three: tea was refused as already printed and soda was not ticked.
  ASSERT_EQ(printed[0].size(), 1u);
  EXPECT_EQ(printed[0][0]["name"], "bread");
  EXPECT_TRUE(flag(printed[0][0], "printCO"));

  // A print that did not happen must leave the marks and the dialog as they were. The tick stays
  // too, which is why the next print needs no new one.
  finish(false);  // the print was cancelled
  app.settle();
  EXPECT_EQ(marks(id), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(closed, 0);

  printCO();
  finish(true);
  app.settle();
  // Tea was marked from the start, bread is marked by this print, and soda must not be marked just
  // for being on the same bill.
  EXPECT_EQ(marks(id), (std::vector<bool>{true, true, false}));
  EXPECT_EQ(closed, 1);
}

TEST_F(CaptainOrderTest, TicksFollowTheLinesWhenTheBillChangesElsewhere) {
  start(kWaiter);
  const std::string id = addBill(kWaiter, {line("tea", 1, 50), line("bread", 2, 150)});
  openCaptainOrder(id);
  // Ticked at index 1. After the tea line goes, bread is at index 0, so a tick remembered by
  // position would be lost or land on another line.
  fire("tickLine", "1", true);
  // Another device deletes the tea line: bread moves up and keeps its tick.
  app.store().update("bills", id, {cloud::FieldChange::set("cart", Json::array({line("bread", 2, 150)}))});
  app.settle();
  EXPECT_NE(tickBox("tickLine", 0).find("checked"), std::string::npos);
  printCO();
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0][0]["name"], "bread");
  finish(true);
  app.settle();
  // The mark is written to the bill as it is now, with a single line, and not to the place the
  // line had when it was ticked.
  EXPECT_EQ(marks(id), std::vector<bool>{true});
}

TEST_F(CaptainOrderTest, ASupervisorMayTickAPrintedLineForAReprint) {
  start(kSupervisor);
  const std::string id = addBill(kSupervisor, {line("tea", 1, 50, true)});
  openCaptainOrder(id);
  // The same printed line is disabled for the waiter in the first test; the supervisor's right
  // makes the difference.
  EXPECT_EQ(tickBox("tickLine", 0).find("disabled"), std::string::npos);
  fire("tickLine", "0", true);
  printCO();
  // The printed mark must not filter the line out again on the way to the printer.
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0][0]["name"], "tea");
}

}  // namespace
