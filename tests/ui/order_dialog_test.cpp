// The order entry dialog over a store with a few items: the checks before it opens, the inputs
// it starts with and what it lets be typed, the refusals it shows, the pending lines it makes,
// edits and deletes, and the "Add new item" dialog of an ad-hoc line.
#include "tests/ui/store_dialogs_page.h"
#include "ui/sales/cart_line.h"
#include "ui/sales/pages/order_dialog.h"

#include <gtest/gtest.h>

using namespace vendrika;
using namespace vendrika::testing;

namespace {

// Drives the order dialog inside a small page that owns it. A test opens it through the checks
// with pick or edit, or directly with open, then sends typed values and handler events; the
// results come back as alerts, callback counts and the pending lines kept in the store context.
// The dialog reads the bill through its host, so a test can settle it, hand it over or remove it
// while the dialog is open. SetUp seeds the same store and signs its owner in before every test,
// and takeAlerts both reads and answers alerts, so a second call sees only new ones.
constexpr const char* kOwner = "wanjiru@duka.ke";
constexpr const char* kCashier = "otieno@duka.ke";
constexpr const char* kStore = "store-1";
// Must match the key "order" under which the page mounts the dialog, because events are addressed
// by this path.
constexpr const char* kDialog = "root/order";

// A page that holds a bill and opens the dialog on it as the sale page does.
class OrderPage : public runtime::Component {
 public:
  OrderPage(runtime::Session& session, AppServices& services) : Component(session), store(session, services) {}

  void render(runtime::Html& html) override {
    // A dialog that closed itself is destroyed here and not in its close callback, by which time
    // its own handler has returned.
    closedDialog.reset();
    html.el("main", {}, [&] {
      if (dialog) html.mount(*dialog, "order");
    });
  }

  // Without `edited` the line is a new order; with it, the dialog changes the pending line at that
  // position. The host's callbacks hold this page and look at the bill on every call, so a change
  // made after opening is seen.
  void open(Json line, std::optional<PendingLineEdit> edited = {}) {
    OrderDialog::Host host{[this]() -> const Json* { return bill.is_null() ? nullptr : &bill; },
                           [this] { ++accepted; },
                           [this] {
                             ++closed;
                             // The dialog itself calls this, so destroying it here would end the
                             // object inside its own method. Moving it out leaves `dialog` null,
                             // which is how dialogOpen sees the close.
                             closedDialog = std::move(dialog);
                           }};
    dialog = std::make_unique<OrderDialog>(session(), store, std::move(host), std::move(line), std::move(edited));
    // The dialog is mounted by the next render, so one has to be requested.
    session().invalidate();
  }

  // Declared ahead of the dialogs that are built on it, so it is destroyed after them.
  StoreContext store;
  // A null value stands for no bill: the host then gives the dialog a null pointer.
  Json bill;
  std::unique_ptr<OrderDialog> dialog;
  std::unique_ptr<OrderDialog> closedDialog;  // dropped at the next render, as a page does
  int accepted = 0;
  int closed = 0;
};

// One option of a linked group. It carries its own name beside the item's id, so it can be offered
// even when the catalogue has no such item.
Json link(const char* id, const char* name, double quantity) {
  return {{"itemID", id}, {"name", name}, {"quantity", quantity}};
}

class OrderDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.session.start("/sale", [&](runtime::Session& s) {
      auto root = std::make_unique<OrderPage>(s, app.services);
      // The session takes ownership of the root, so the fixture keeps only a plain pointer to it.
      page = root.get();
      return root;
    });
    app.settle();
    addStore(app, kStore, "Mama Wanjiru Shop", "mama_wanjiru", kOwner);
    app.store().update("storesAdmins", kStore,
                       {cloud::FieldChange::set("lastDataCleaned", app.session.clock().now())});
    // A radio sold as one piece; wine at a price agreed within a range; a burger with a side
    // whose rice has left the catalogue; soda tracked with 3 in stock, at most 10 off.
    addItem("radio", {{"name", "Radio"}, {"trackStock", false}, {"type", "individual item"}, {"markedPrice", 5000},
                      {"buyingPrice", 3000}});
    addItem("wine", {{"name", "Wine"}, {"trackStock", false}, {"type", "on demand"}, {"priceVary", true},
                     {"markedPriceFrom", 800}, {"markedPriceTo", 1200}});
    addItem("burger", {{"name", "Burger"}, {"trackStock", false}, {"type", "on demand"}, {"markedPrice", 400},
                       {"buyingPrice", 150},
                       {"linkedOptions", {{{"name", "Side"}, {"options", {link("fries", "Fries", 1), link("rice", "Rice", 1)}}}}}});
    // The id matches the burger's "Side" option, so choosing fries adds this 40 to the burger's
    // cost of 150.
    addItem("fries", {{"name", "Fries"}, {"trackStock", false}, {"type", "on demand"}, {"markedPrice", 100},
                      {"buyingPrice", 40}});
    // A price of 60 with at most 10 off makes 50 the lowest price accepted where prices are
    // negotiated.
    addItem("soda", {{"name", "Soda"}, {"trackStock", true}, {"type", "track stock"}, {"markedPrice", 60},
                     {"maximumDiscount", 10}, {"stocks", {{{"quantity", 3}, {"buyingPrice", 30}}}}});
    app.createAccount(kOwner, "Duka#2024");
    page->store.signIn(kOwner, "Duka#2024", [](const std::optional<std::string>&) {});
    app.settle();
    // The sign-in callback ignores its result, so this is where a failed sign-in or missing items
    // would stop the test.
    ASSERT_TRUE(page->store.findItem("soda")) << "the store operates with its items";
    page->bill = bill(kOwner);
  }

  void addItem(const std::string& id, Json item) {
    // These shared fields overwrite whatever the caller passed under the same names, while
    // "stocks" is filled in only when absent, so the soda keeps its 3 pieces.
    item.update({{"storeID", kStore}, {"active", true}, {"folder", ""}, {"sales", Json::array()}});
    if (!item.contains("stocks")) item["stocks"] = Json::array();
    app.store().set("items", id, item);
  }
  static Json bill(const char* owner, bool active = true) {
    return {{"invoiceNumber", "INV-7"}, {"tableOwner", owner}, {"active", active}, {"storeID", kStore},
            {"cart", Json::array()}};
  }

  // Picks a catalogue item as a tap on its tile does: the dialog opens when the checks let it.
  bool pick(const std::string& id) {
    const Json* item = page->store.findItem(id);
    // False covers both an unknown item and a refusal by the checks; a refusal leaves its alert or
    // toast for the test to read. The last argument is true for a fresh pick and false for
    // editing.
    if (!item || !mayOpenOrderDialog(page->store, page->bill, *item, true)) return false;
    page->open(orderLine(*item));
    app.settle();
    return true;
  }
  // Opens the pending line at `position` for editing.
  void edit(std::size_t position) {
    // One copy serves twice: as the line the dialog works on and, with its position, as the record
    // of what is being edited.
    const Json line = pending()[position];
    ASSERT_TRUE(mayOpenOrderDialog(page->store, page->bill, line, false));
    page->open(line, PendingLineEdit{position, line});
    app.settle();
  }
  // Throws std::runtime_error when the rendered dialog does not offer the handler; the tests use
  // this to show that a control is missing.
  void fire(const std::string& handler, const std::string& arg = "", const std::string& value = "") {
    runtime::Event event;
    event.arg = arg;
    event.value = value;
    app.session.fireOn(kDialog, handler, event);
    app.settle();
  }
  // Throws in the same way for an input that is disabled, such as a fixed price.
  void type(const std::string& name, const std::string& value) {
    app.session.type(name, value);
    app.settle();
  }
  // Picks the item, types the inputs given, chooses the first group's option and presses "Okay".
  void order(const std::string& id, const std::string& quantity, const std::string& price = "",
             const std::string& option = "") {
    // The quantity is always typed, so this does not suit an "individual item", whose quantity
    // input is disabled and would throw; those tests call pick and fire "addOrder" themselves.
    ASSERT_TRUE(pick(id));
    type("orderQuantity", quantity);
    if (!price.empty()) type("sellingPrice", price);
    if (!option.empty()) fire("selectOption", "0", option);
    fire("addOrder");
  }

  // The alerts shown, oldest first; each is answered with its first button.
  std::vector<AlertText> takeAlerts() {
    // The texts are copied before any button is pressed, because answering an alert removes it
    // from the list.
    std::vector<AlertText> shown;
    for (const auto& alert : overlays().alerts()) {
      AlertText seen{alert.options.header, alert.options.subHeader, alert.options.message, {}};
      for (const auto& button : alert.options.buttons) seen.buttons.push_back(button.text);
      shown.push_back(seen);
    }
    while (!overlays().alerts().empty()) overlays().pressAlertButton(std::size_t{0});
    app.settle();
    return shown;
  }
  // The live list for the bill now selected in the store, not a snapshot; a test that compares
  // before and after has to copy it.
  const Json& pending() const { return page->store.unsavedItems; }
  bool dialogOpen() const { return page->dialog != nullptr; }
  runtime::Overlays& overlays() { return app.session.overlays(); }
  std::string html() { return app.session.html(); }

  AppFixture app;
  OrderPage* page = nullptr;
};

// The refusals share this header and a single "okay" button, and differ only in the two texts.
AlertText failed(std::string subHeader, std::string message = "") {
  return {"Failed to add order!", std::move(subHeader), std::move(message), {"okay"}};
}

}  // namespace

TEST_F(OrderDialogTest, RefusalsAreShownInOrderAndTheInputsTakeTheirResets) {
  struct Case {
    const char* name;
    const char* item;
    const char* quantity;
    const char* price;  // empty: as the dialog opened
    bool settled;
    AlertText alert;
    const char* quantityAfter;
    const char* priceAfter;
  };
  // The first case would also fail on its price of 0, so it shows that the settled bill is checked
  // first. Input that cannot be used is reset: a bad quantity to 1, a bad or zero price to the
  // opening price. Input that reads as a number but breaks a limit stays for correcting, like 4
  // sodas with 3 in stock, or 799 and 1200.5 against the range 800 to 1200.
  const Case cases[] = {
      {"settled bill before anything", "wine", "9", "0", true, failed("The bill is already closed", "open a new one instead"), "9", "0"},
      {"more than in stock", "soda", "4", "", false,
       failed("The Quantity is more than the available stock", "kindly ask stock manager to add it first"), "4", "60"},
      {"empty quantity", "soda", "", "", false, failed("Invalid Quantity"), "1", "60"},
      {"a comma is not guessed at", "burger", "1,5", "", false, failed("Invalid Quantity"), "1", "400"},
      {"no side chosen", "burger", "1", "", false, failed("Option not selected!", "Kindly select Side to continue"), "1", "400"},
      {"price 0 goes back to the upper price", "wine", "1", "0", false, failed("Invalid Selling Price"), "1", "1200"},
      {"a price that is not a number", "wine", "1", "abc", false, failed("Invalid Selling Price"), "1", "1200"},
      {"one below the range", "wine", "1", "799", false,
       failed("The selling price is not within the marked price range", "change the selling price"), "1", "799"},
      {"one above the range", "wine", "1", "1200.5", false,
       failed("The selling price is not within the marked price range", "change the selling price"), "1", "1200.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page->bill = bill(kOwner, !c.settled);
    // Opened directly and not through pick, whose checks would turn the settled bill away before
    // the dialog could refuse it.
    page->open(orderLine(*page->store.findItem(c.item)));
    app.settle();
    type("orderQuantity", c.quantity);
    // Skipped for an empty price, which also keeps the test from typing into the fixed price of
    // the soda and the burger.
    if (*c.price) type("sellingPrice", c.price);
    fire("addOrder");
    EXPECT_EQ(takeAlerts(), std::vector<AlertText>{c.alert});
    ASSERT_TRUE(dialogOpen()) << "a refusal leaves the dialog open";
    EXPECT_EQ(page->dialog->orderQuantity, c.quantityAfter);
    EXPECT_EQ(page->dialog->sellingPrice, c.priceAfter);
    EXPECT_TRUE(pending().empty());
    EXPECT_EQ(page->accepted, 0);
    // The refusal left the dialog open; dropping it gives the next case fresh inputs.
    page->dialog.reset();
  }
}

TEST_F(OrderDialogTest, TooMuchDiscountIsRefusedWhereTheStoreNegotiatesPrices) {
  ASSERT_TRUE(pick("soda"));
  EXPECT_THROW(type("sellingPrice", "45"), std::runtime_error) << "the price is fixed unless the store negotiates";
  page->dialog.reset();

  app.store().update("storesAdmins", kStore, {cloud::FieldChange::set("negotiatePrice", true)});
  app.settle();
  // 45 is 15 below the marked 60, over the 10 allowed.
  order("soda", "1", "45");
  EXPECT_EQ(takeAlerts(), std::vector<AlertText>{failed("Too much discount", "Increase the selling price")});
  // The refused dialog is still open, so only the price has to change: 50 is exactly 10 off and
  // passes.
  type("sellingPrice", "50");
  fire("addOrder");
  ASSERT_EQ(pending().size(), 1u);
  EXPECT_EQ(pending()[0]["sellingPrice"], 50);
}

TEST_F(OrderDialogTest, QuantityChipsNeverGoBelowOneOrder) {
  ASSERT_TRUE(pick("burger"));
  // A step that would bring the quantity to 0 is ignored, so "-1" at 1 stays at 1.
  const std::vector<std::pair<const char*, const char*>> steps = {
      {"-1", "1"}, {"1", "2"}, {"1", "3"}, {"-1", "2"}, {"-1", "1"}, {"-1", "1"}};
  for (const auto& [step, after] : steps) {
    fire("add", step);
    EXPECT_EQ(page->dialog->orderQuantity, after) << "step " << step;
  }
  // The blanks around the number are ignored. From 2.5 the steps give 1.5 and 0.5; one more would
  // give -0.5, so it is not taken.
  type("orderQuantity", " 2.5 ");
  fire("add", "-1");
  EXPECT_EQ(page->dialog->orderQuantity, "1.5");
  fire("add", "-1");
  EXPECT_EQ(page->dialog->orderQuantity, "0.5");
  fire("add", "-1");
  EXPECT_EQ(page->dialog->orderQuantity, "0.5") << "half a burger is an order; nothing is not";

  // The bill changed hands while the dialog was open: the chips answer only its owner.
  page->bill["tableOwner"] = kCashier;
  // The host reads the page's bill at each press, so the new owner counts without reopening the
  // dialog.
  fire("add", "1");
  EXPECT_EQ(page->dialog->orderQuantity, "0.5");
  const auto alerts = takeAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].message, "you don't have permission. Contact your supervisor to manage the table");
}

TEST_F(OrderDialogTest, AnIndividualItemIsOrderedOneAtATime) {
  ASSERT_TRUE(pick("radio"));
  const std::string shown = html();
  EXPECT_TRUE(contains(shown, R"(value="1" disabled id="order-orderQuantity")"));
  EXPECT_THROW(fire("add", "1"), std::runtime_error) << "no chips for one piece";
  EXPECT_THROW(type("orderQuantity", "3"), std::runtime_error) << "nor a typed quantity";
  fire("addOrder");
  ASSERT_EQ(pending().size(), 1u);
  EXPECT_EQ(pending()[0]["orderQuantity"], 1);

  // Picked again it is refused; its pending line can still be edited.
  EXPECT_FALSE(pick("radio"));
  EXPECT_EQ(takeAlerts(), (std::vector<AlertText>{{"Item already picked", "",
                                                   "the Item is registered as an individual item and it is already on the cart",
                                                   {"okay"}}}));
  // Editing passes false for a fresh pick, so the rule against picking the item twice does not
  // stop its own line from opening.
  edit(0);
  type("comment", "gift wrap");
  fire("addOrder");
  // Still one line: the edit replaced it and added nothing.
  ASSERT_EQ(pending().size(), 1u);
  EXPECT_EQ(pending()[0]["comment"], "gift wrap");
  EXPECT_EQ(pending()[0]["orderQuantity"], 1);
}

TEST_F(OrderDialogTest, AnIndividualItemOnAnotherOpenBillIsNotPickedAgain) {
  Json other = bill(kCashier);
  // The owner has nothing pending here, so the refusal can come only from this line on the
  // cashier's stored bill.
  Json line = orderLine(*page->store.findItem("radio"));
  line["orderQuantity"] = 1;
  other["cart"].push_back(line);
  app.store().add("bills", other);
  app.settle();
  EXPECT_FALSE(pick("radio"));
  ASSERT_EQ(takeAlerts().size(), 1u);
  EXPECT_FALSE(dialogOpen());
}

TEST_F(OrderDialogTest, OpeningChecksRefuseAnotherAdminsBillAndASettledOne) {
  page->bill = bill(kCashier);
  EXPECT_FALSE(pick("soda"));
  const auto refused = takeAlerts();
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].message, "you don't have permission. Contact your supervisor to manage the table");

  // The owner is right this time, so only the closed bill can refuse. It does so with a toast,
  // where the wrong owner got an alert.
  page->bill = bill(kOwner, false);
  EXPECT_FALSE(pick("soda"));
  EXPECT_FALSE(dialogOpen());
  ASSERT_EQ(overlays().toasts().size(), 1u);
  const auto& toast = overlays().toasts()[0].options;
  EXPECT_EQ(toast.message, "The bill is already closed,\n create a new bill instead");
  EXPECT_EQ(toast.duration, 3000);
  EXPECT_EQ(toast.color, "danger");
  EXPECT_TRUE(contains(html(), "The bill is already closed,\n create a new bill instead"));
  EXPECT_TRUE(takeAlerts().empty());
}

TEST_F(OrderDialogTest, ARangeItemOpensAtItsUpperPriceWhichMayBeChanged) {
  ASSERT_TRUE(pick("wine"));
  EXPECT_EQ(page->dialog->orderQuantity, "1");
  EXPECT_EQ(page->dialog->sellingPrice, "1200");
  EXPECT_TRUE(contains(html(), R"(data-bind="sellingPrice" value="1200")"));
  // The lower end of the range is itself allowed; 799 is refused in the table of refusals.
  type("sellingPrice", "800");
  type("comment", "chilled");
  fire("addOrder");
  EXPECT_EQ(page->accepted, 1);
  EXPECT_EQ(page->closed, 1);
  EXPECT_FALSE(dialogOpen());
  ASSERT_EQ(pending().size(), 1u);
  EXPECT_EQ(pending()[0]["sellingPrice"], 800);
  EXPECT_EQ(pending()[0]["comment"], "chilled");
  // False on a line made by a new order; an edited pending line carries true.
  EXPECT_EQ(pending()[0]["functionFromCart"], false);
}

TEST_F(OrderDialogTest, TheSameItemPickedTwiceBecomesOneLine) {
  // Both orders choose the same side, so the second adds to the first line: 1 + 2 = 3. Each still
  // counts as an accepted order.
  order("burger", "1", "", "0");
  order("burger", "2", "", "0");
  ASSERT_EQ(pending().size(), 1u);
  EXPECT_EQ(pending()[0]["orderQuantity"], 3);
  EXPECT_EQ(page->accepted, 2);

  // Tracked stock counts what is pending: 2 sodas leave room for 1 more.
  order("soda", "2");
  // 2 pending and 2 more make 4, over the stock of 3. The dialog stays open, and the 1 typed next
  // fits exactly.
  order("soda", "2");
  EXPECT_EQ(takeAlerts()[0].subHeader, "The Quantity is more than the available stock");
  type("orderQuantity", "1");
  fire("addOrder");
  ASSERT_EQ(pending().size(), 2u);
  EXPECT_EQ(pending()[1]["orderQuantity"], 3);
}

TEST_F(OrderDialogTest, AChosenOptionWhoseItemIsGoneAddsNothingToTheCost) {
  const struct {
    const char* option;
    double unitCost;
  } cases[] = {{"0", 150 + 40}, {"1", 150}};
  // Fries are in the catalogue, so the unit cost is 150 + 40 = 190; rice is not, so it stays at
  // 150. Lines are not cleared between rounds, which is why the last one is read.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    ASSERT_TRUE(pick("burger"));
    // Until a choice is made, the group's name stands as a selected entry that cannot be picked.
    EXPECT_TRUE(contains(html(), R"(<option value disabled selected>Side</option>)"));
    fire("selectOption", "0", c.option);
    fire("selectOption", "7", "0");  // no such group: nothing changes
    fire("selectOption", "0", "9");  // no such option
    fire("addOrder");
    // No "Option not selected!" alert: the two wrong events left the first choice standing.
    EXPECT_TRUE(takeAlerts().empty());
    ASSERT_FALSE(pending().empty());
    EXPECT_EQ(pending().back()["buyingPrice"], c.unitCost);
  }
}

TEST_F(OrderDialogTest, EditingAPendingLineThenRefusingPutsItBack) {
  ASSERT_TRUE(pick("burger"));
  type("orderQuantity", "2");
  type("comment", "no salt");
  fire("selectOption", "0", "0");
  fire("addOrder");
  order("wine", "1");
  // A copy, since the list itself changes with the edit below.
  const Json before = pending();

  edit(0);
  EXPECT_EQ(page->dialog->orderQuantity, "2");
  EXPECT_EQ(page->dialog->comment, "no salt");
  const std::string shown = html();
  // An edited line offers Delete in the place where a new order offers Discard.
  EXPECT_TRUE(contains(shown, "> Delete </button>"));
  EXPECT_FALSE(contains(shown, " Discard "));
  EXPECT_TRUE(contains(shown, "<option value=\"0\" selected>Fries</option>"));
  type("orderQuantity", "");
  fire("addOrder");
  EXPECT_EQ(takeAlerts(), std::vector<AlertText>{failed("Invalid Quantity")});
  EXPECT_EQ(pending(), before) << "the refused edit leaves the line where it was";

  type("orderQuantity", "5");
  fire("addOrder");
  ASSERT_EQ(pending().size(), 2u);
  // The edit sets the quantity, it does not add to it: 5, not 2 + 5. The line keeps its position,
  // and the wine after it is unchanged.
  EXPECT_EQ(pending()[0]["orderQuantity"], 5);
  EXPECT_EQ(pending()[0]["functionFromCart"], true);
  EXPECT_EQ(pending()[1], before[1]);
}

TEST_F(OrderDialogTest, DeleteAsksFirstAndRemovesOnlyThatLine) {
  order("wine", "1");
  order("soda", "1");
  // Both orders have already raised the counter, so deleting is checked against this value and not
  // against zero.
  const int accepted = page->accepted;
  edit(1);
  fire("deleteItem");
  ASSERT_EQ(overlays().alerts().size(), 1u);
  EXPECT_EQ(overlays().alerts()[0].options.header, "remove the item?");
  // Cancel answers only the question; the line and the dialog remain, and deleting again asks
  // again.
  overlays().pressAlertButton("Cancel");
  app.settle();
  EXPECT_EQ(pending().size(), 2u);
  EXPECT_TRUE(dialogOpen()) << "Cancel leaves the dialog as it was";

  fire("deleteItem");
  overlays().pressAlertButton("Ok");
  app.settle();
  ASSERT_EQ(pending().size(), 1u);
  EXPECT_EQ(pending()[0]["id"], "wine");
  EXPECT_FALSE(dialogOpen());
  EXPECT_EQ(page->accepted, accepted);
}

TEST_F(OrderDialogTest, DiscardAndATapOutsideCloseWithoutAnOrder) {
  ASSERT_TRUE(pick("soda"));
  const std::string shown = html();
  EXPECT_TRUE(contains(shown, R"(data-on="click:closeItem">)")) << "the backdrop";
  EXPECT_TRUE(contains(shown, R"(data-on="click:closeItem"> Discard </button>)"));
  fire("closeItem");
  EXPECT_FALSE(dialogOpen());
  EXPECT_EQ(page->closed, 1);
  EXPECT_TRUE(pending().empty());

  // The bill went away while the dialog was open: "Okay" only closes it.
  ASSERT_TRUE(pick("soda"));
  // Makes the JSON null, which the host hands to the dialog as a null pointer.
  page->bill = nullptr;
  fire("addOrder");
  EXPECT_FALSE(dialogOpen());
  EXPECT_TRUE(pending().empty());
}

TEST_F(OrderDialogTest, AddNewItemRefusesAnEmptyNameOrPriceAndKeepsWhatWasTyped) {
  std::vector<Json> opened;
  // Stands in for the page's opening step: it collects the lines handed over, so refused entries
  // must leave the list empty.
  auto open = [&](Json line) { opened.push_back(std::move(line)); };
  struct Case {
    const char* name;
    const char* price;
    const char* refusal;
  };
  // A name of blanks counts as empty. An empty price has its own message, while "0" and "abc" fall
  // under the general refusal.
  const Case cases[] = {{"", "250", "Error: 726: Item Name can't be empty"},
                        {"   ", "250", "Error: 726: Item Name can't be empty"},
                        {"Ice", "", "Error: 726: Item sellingPrice can't be empty"},
                        {"Ice", "0", "Failed to add order!"},
                        {"Ice", "abc", "Failed to add order!"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "/" + c.price);
    uniqItem(page->store, page->bill, open);
    app.settle();
    overlays().tapBackdrop();
    ASSERT_EQ(overlays().alerts().size(), 1u) << "a tap outside does not lose what is typed";
    EXPECT_EQ(overlays().alerts()[0].options.header, "Add new item");
    overlays().typeIntoAlert("name", c.name);
    overlays().typeIntoAlert("sellingPrice", c.price);
    overlays().pressAlertButton("Ok");
    app.settle();
    // The refusal is stacked above the entry alert, which stays underneath with its values;
    // answering the refusal brings the count back to one.
    ASSERT_EQ(overlays().alerts().size(), 2u);
    EXPECT_EQ(overlays().alerts()[1].options.header, c.refusal);
    overlays().pressAlertButton(std::size_t{0});
    ASSERT_EQ(overlays().alerts().size(), 1u);
    EXPECT_EQ(overlays().alerts()[0].entered.values.at("sellingPrice"), c.price);
    // The entry alert would otherwise still be open when the next case starts its own.
    overlays().pressAlertButton("Cancel");
    app.settle();
  }
  EXPECT_TRUE(opened.empty());

  uniqItem(page->store, page->bill, open);
  overlays().typeIntoAlert("name", "Ice bag");
  overlays().typeIntoAlert("description", "2 kg");
  overlays().typeIntoAlert("sellingPrice", "250");
  overlays().pressAlertButton("Ok");
  app.settle();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]["name"], "Ice bag");
  EXPECT_EQ(opened[0]["description"], "2 kg");
  // Typed as text, handed over as a number.
  EXPECT_EQ(opened[0]["sellingPrice"], 250);
  EXPECT_EQ(opened[0]["unique"], true);
  EXPECT_TRUE(overlays().alerts().empty());

  // The line then goes through the dialog at its price.
  ASSERT_TRUE(mayOpenOrderDialog(page->store, page->bill, opened[0], true));
  // The line has no catalogue item behind it; the dialog takes its name and price from the line
  // itself.
  page->open(opened[0]);
  app.settle();
  EXPECT_EQ(page->dialog->sellingPrice, "250");
  EXPECT_TRUE(contains(html(), ">Ice bag</h2>"));
  fire("addOrder");
  ASSERT_EQ(pending().size(), 1u);
  EXPECT_EQ(pending()[0]["name"], "Ice bag");
}

TEST_F(OrderDialogTest, AddNewItemIsOnlyForTheBillsOwner) {
  bool opened = false;
  page->bill = bill(kCashier);
  uniqItem(page->store, page->bill, [&](Json) { opened = true; });
  app.settle();
  const auto alerts = takeAlerts();
  // The only alert is the refusal, so the entry form was never shown.
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].message, "you don't have permission. Contact your supervisor to manage the table");
  EXPECT_FALSE(opened);
}

TEST_F(OrderDialogTest, ADialogThatIsGoneIgnoresItsDeleteAlert) {
  order("wine", "1");
  edit(0);
  fire("deleteItem");
  // The question outlives the dialog that asked it. Pressing "Ok" must then do nothing: the wine
  // stays pending and the alert still goes away.
  page->dialog.reset();  // the page dropped it (the bill closed elsewhere)
  app.settle();
  overlays().pressAlertButton("Ok");
  app.settle();
  EXPECT_EQ(pending().size(), 1u);
  EXPECT_TRUE(overlays().alerts().empty());
}

TEST_F(OrderDialogTest, ASavedLineIsOpenedAgainAsItsCatalogueItem) {
  const Json saved = confirmedLine(orderLine(*page->store.findItem("soda")));
  // The saved line's id is looked up in the catalogue, and a match gives the dialog the item to
  // show.
  page->open(selectItemFromBill(saved, page->store.catalogue()));
  app.settle();
  EXPECT_TRUE(contains(html(), "data-c=\"root/order/item\"")) << "the catalogue item is shown live";

  Json gone = saved;
  // No catalogue item has this id, so the dialog falls back on the name kept in the saved line and
  // mounts no item component.
  gone["id"] = "old-item";
  gone["name"] = "Old soda";
  page->open(selectItemFromBill(gone, page->store.catalogue()));
  app.settle();
  EXPECT_FALSE(contains(html(), "data-c=\"root/order/item\""));
  EXPECT_TRUE(contains(html(), ">Old soda</h2>"));
}

// A waiter serving two tables holds 3 sodas (all the stock) pending for the first: the second
// table cannot be sold what the shop does not have, whether the soda is ordered or the single
// "individual item" is picked again.
TEST_F(OrderDialogTest, LinesHeldForAnotherBillCountAgainstTheStock) {
  // Selects the bill whose pending lines the store works on; lines made from here on are held for
  // INV-7.
  page->store.switchPendingOrder("INV-7");
  order("soda", "3");
  ASSERT_TRUE(takeAlerts().empty());
  ASSERT_TRUE(pick("radio"));
  fire("addOrder");
  ASSERT_TRUE(takeAlerts().empty());
  page->store.switchPendingOrder("INV-8");  // the next table's bill
  // The store's pending order and the page's bill are separate, so both have to move to the new
  // table.
  page->bill["invoiceNumber"] = "INV-8";
  // 3 in stock less the 3 held for INV-7, although nothing is pending for INV-8.
  EXPECT_EQ(page->store.availableStock(*page->store.findItem("soda")), 0);
  // An empty stock does not keep the dialog from opening; the refusal comes when the order is
  // confirmed.
  order("soda", "1");
  const auto refused = takeAlerts();
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].subHeader, "The Quantity is more than the available stock");
  EXPECT_FALSE(pick("radio")) << "the radio is already picked for the other table";
  page->store.switchPendingOrder("INV-7");
  // The soda and the radio, which were set aside and not dropped while the other bill was
  // selected.
  EXPECT_EQ(pending().size(), 2u) << "the first table keeps its lines";
}
