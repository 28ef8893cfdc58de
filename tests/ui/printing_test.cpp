// Printing from the bill panel and the printer settings page, against a fake receipt printer:
// the print dialog path, a thermal printer that takes the ticket, one that fails, no printer
// chosen, the captain order asked for and marked only once its ticket was taken, choosing a
// printer, and the other pages of the device printing to the printer chosen at once.
#include "tests/ui/app_root_page.h"
#include "tests/unit/printing/escpos_text.h"
#include "ui/printing/fake_printer_link.h"
#include "ui/printing/socket_io.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>

using namespace vendrika;
using namespace vendrika::testing;

namespace {

// The tests print bill INV7 from the bill panel, or a test ticket from the settings page, while
// fake bluetooth and network links keep what they were sent. The printer type and printer stored
// for the device decide where a ticket goes: to the browser as a print command, to one of the
// links as bytes, or nowhere, with an alert that says why. Many checks therefore look at the other
// ways out too, to catch a ticket that went the wrong way.
constexpr const char* kBill = "root/sale/bill";
constexpr const char* kPrinterPage = "root/printer-settings";

class PrintingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The app and the fixture share these links, so a test can make a send fail or read what was
    // sent on the very link the app prints to.
    app.services.printers = {bluetooth, network};
    owner = &startAppRoot(app, "/sale", 1280);
    signInToStore(app, *owner);
    app.store().update("storesAdmins", kStoreId, {cloud::FieldChange::set("allowCash", true)});
    tea = app.store().add("items", Json{{"storeID", kStoreId}, {"active", true}, {"name", "Tea"},
                                        {"type", "not tracked"}, {"markedPrice", 50}});
    app.settle();
  }

  // Merges the given keys into the device's stored settings: a key left out keeps its value, so a
  // test names only what it needs.
  void useSettings(Json settings) {
    owner->store().updateStoreOfflineSettings([&](Json& stored) {
      for (auto& [key, value] : settings.items()) stored[key] = value;
    });
    app.settle();
  }
  // A bill of the owner opened in the sale page's panel; a settled one is settled while shown.
  std::string openBill(bool active, Json cartLine = nullptr) {
    // The default line costs 3 x 2.2, which is 6.6000000000000005 in a double, so a total printed
    // without rounding would show. The cash payment of 6.6 below matches this line and not the
    // dearer ones some tests pass.
    if (cartLine.is_null())
      cartLine = Json{{"id", tea}, {"name", "Tea"}, {"orderQuantity", 3}, {"sellingPrice", 2.2}, {"type", "not tracked"}};
    // The number is fixed because salePage selects INV7 on its pages as well, so a test opens one
    // bill at most.
    billId = app.store().add(
        "bills", Json{{"storeID", kStoreId}, {"active", true}, {"invoiceNumber", "INV7"}, {"tableOwner", kOwnerEmail},
                      {"tableOwnerName", "Baraka"}, {"created", {{"time", 1765000000000}}},
                      {"payments", Json::array({Json{{"name", "cash"}, {"number", ""}, {"amount", 6.6}, {"time", 1765000100000}}})},
                      {"debits", Json::array()}, {"cart", Json::array({cartLine})}});
    app.settle();
    fire("root/sale", "selectBill", "INV7");
    if (!active) {
      app.store().update("bills", billId,
                         {cloud::FieldChange::set("active", false), cloud::FieldChange::set("closingTime", 1765000200000)});
      app.settle();
    }
    return billId;
  }
  void fire(const std::string& component, const std::string& handler, const std::string& arg = "",
            const std::string& value = "", bool checked = false) {
    fireOn(app.session, component, handler, arg, value, checked);
  }
  // Works on any page of the app, with the value and tick that form fields send. Settling is done
  // for the app as a whole, so the effects on other pages are in place too.
  void fireOn(runtime::TestSession& page, const std::string& component, const std::string& handler,
              const std::string& arg = "", const std::string& value = "", bool checked = false) {
    runtime::Event event;
    event.arg = arg;
    event.value = value;
    event.checked = checked;
    // A control can be fired only if the page shows it, so the page is rendered first.
    page.html();
    page.fireOn(component, handler, event);
    app.settle();
  }
  // Looks at the first page unless another is given. A command without a cmd reads as an empty
  // string and is skipped.
  std::vector<nlohmann::json> printCommands(runtime::TestSession* page = nullptr) {
    std::vector<nlohmann::json> prints;
    for (const nlohmann::json& command : (page ? *page : app.session).commands())
      if (command.value("cmd", "") == "print") prints.push_back(command);
    return prints;
  }
  // Another page of the device `deviceId` (a second tab of this browser, or another till) on the
  // sale page with bill INV7 open; the owner signs in there unless the device is signed in.
  runtime::TestSession& salePage(const std::string& deviceId) {
    runtime::TestSession& page = app.openSession(deviceId);
    shell::AppRoot* root = nullptr;
    // The root is made inside start, so the callback keeps a plain pointer to it for the sign-in
    // below; the page itself owns the root.
    page.start("/sale", [&](runtime::Session& s) {
      auto made = shell::makeAppRoot(s, app.services);
      root = static_cast<shell::AppRoot*>(made.get());
      return made;
    }, 1280);
    app.settle();
    // Decides between the two kinds of page: one that shares its device with a signed-in page goes
    // straight to the bill, while a new device signs in first.
    if (!root->store().signedInUser) {
      root->store().signIn(kOwnerEmail, "Duka#2024", [](const std::optional<std::string>&) {});
      app.settle();
    }
    fireOn(page, "root/sale", "selectBill", "INV7");
    return page;
  }
  runtime::Overlays& overlays() { return app.session.overlays(); }

  std::shared_ptr<printing::FakePrinterLink> bluetooth = std::make_shared<printing::FakePrinterLink>();
  std::shared_ptr<printing::FakePrinterLink> network = std::make_shared<printing::FakePrinterLink>();
  AppFixture app;
  shell::AppRoot* owner = nullptr;
  std::string tea, billId;
};

}  // namespace

// No printer settings are stored here, so the ticket must reach the browser as one print command
// and leave the bluetooth link unused.
TEST_F(PrintingTest, WithoutAPrinterTypeAReceiptGoesThroughThePrintDialog) {
  openBill(false);
  fire(kBill, "print", "RECEIPT");
  const auto prints = printCommands();
  ASSERT_EQ(prints.size(), 1u);
  const std::string html = prints[0]["html"];
  EXPECT_EQ(prints[0]["title"], "Print");
  EXPECT_NE(html.find("|  RECEIPT  |"), std::string::npos);
  EXPECT_NE(html.find("6.60"), std::string::npos) << "3 x 2.2 in two decimals";
  EXPECT_EQ(html.find("6.6000000000000005"), std::string::npos);
  EXPECT_EQ(overlays().toasts().back().options.message, "Printing RECEIPT");
  EXPECT_FALSE(overlays().loadings().empty()) << "printing... shows while the dialog comes up";
  // Nothing answers for the dialog, so the loading has to go with time: it is still there before
  // this step and gone after it.
  app.advance(4000);
  // A loop rather than a check for empty, so a failure names each message left on screen.
  for (const auto& shown : overlays().loadings()) ADD_FAILURE() << "still shown: " << shown.options.message;
  EXPECT_TRUE(bluetooth->sent().empty());
}

TEST_F(PrintingTest, AThermalPrinterGetsTheTicketAndSuccessIsSaidOnlyAfterItTookIt) {
  // The paper width is counted in characters: 32 to a line, which the check of the item table's
  // heading relies on.
  useSettings({{"printerType", "btPos"}, {"paperWidth", 32}, {"selectedPrinter", {{"name", "XP-58"}, {"id", "00:11:22:33:44:55"}}}});
  openBill(true);
  fire(kBill, "print", "INVOICE");
  ASSERT_EQ(bluetooth->sent().size(), 1u);
  EXPECT_EQ(bluetooth->sent()[0].printerId, "00:11:22:33:44:55");
  // The bytes mix printer commands with text, so they are turned into the lines a person would
  // read before anything is looked for.
  const auto lines = printing::testing::printedLines(bluetooth->sent()[0].bytes);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "|  INVOICE  |"), lines.end());
  // rfind with position 0 matches only at the start of the line, which finds the table's heading
  // whatever spacing follows.
  const auto head = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("QTY X Item", 0) == 0; });
  // Must stop the test here, as the next line reads through head.
  ASSERT_NE(head, lines.end());
  EXPECT_EQ(printing::testing::printedWidth(*head), 32u) << "the item table fills 58 mm paper";
  EXPECT_TRUE(printCommands().empty());
  EXPECT_EQ(overlays().toasts().back().options.message, "Success XP-58");
  EXPECT_TRUE(overlays().loadings().empty());

  // From here on the link refuses what it is sent, with this text, which must reach the user
  // unchanged.
  bluetooth->failSends("Cannot reach the printer: connection refused");
  fire(kBill, "print", "INVOICE");
  ASSERT_FALSE(overlays().alerts().empty());
  EXPECT_EQ(overlays().alerts().back().options.message, "Cannot reach the printer: connection refused");
  // The first print ended with this very toast, so the check fails if it is still the last one or
  // if the failed print says it again.
  EXPECT_NE(overlays().toasts().back().options.message, "Success XP-58");
  // The loading has to be taken down on failure as well, or it would cover the page behind the
  // alert.
  EXPECT_TRUE(overlays().loadings().empty());
}

// A bluetooth type without a selected printer must not fall back to the print dialog, so both ways
// out are checked to be unused.
TEST_F(PrintingTest, NoPrinterChosenSaysSoAndSendsNothing) {
  useSettings({{"printerType", "btPos"}});
  openBill(false);
  fire(kBill, "print", "RECEIPT");
  ASSERT_FALSE(overlays().alerts().empty());
  EXPECT_EQ(overlays().alerts().back().options.message, "select the bluetooth printer first");
  EXPECT_TRUE(bluetooth->sent().empty());
  EXPECT_TRUE(printCommands().empty());
}

// A service on the server's own machine, listening on a free loopback port.
struct LoopbackService {
  printing::SocketHandle socket{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  std::string address;
  // The port is left at 0, so the system picks a free one, and getsockname reads back which. The
  // checks are EXPECT because ASSERT returns from its function in a way a constructor does not
  // allow.
  LoopbackService() {
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof where;
    EXPECT_EQ(::bind(socket.get(), reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
    EXPECT_EQ(::listen(socket.get(), 4), 0);
    ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&where), &size);
    // The port is held in network byte order and has to be converted before it is written as text.
    address = "127.0.0.1:" + std::to_string(ntohs(where.sin_port));
  }
  // A listening socket becomes readable when a connection waits to be accepted. Nothing here
  // accepts, so even a connection that was closed again at once would still be seen; the timeout
  // of 0 makes the call return immediately.
  bool wasConnectedTo() const {
    pollfd ready{socket.get(), POLLIN, 0};
    return ::poll(&ready, 1, 0) == 1;
  }
};

// A member chooses the network printer's address, so a bill printed to "127.0.0.1:<port>" would
// make the server send an item named like an HTTP request to a service of its own machine. The
// server's link with its default rule reaches no such address, and says only that the printer
// cannot be reached.
TEST_F(PrintingTest, ANetworkPrinterIsReachedOnlyWhereAShopsPrinterCanBe) {
  using namespace std::chrono_literals;
  const LoopbackService service;
  // Takes the place of the fake after the app has started, and the alert expected below shows that
  // printing uses it. The short time limits keep a send that gets nowhere from holding up the
  // test.
  app.services.printers.network = printing::makeNetworkLink(printing::PrinterAddressRule(), {300ms, 300ms});
  useSettings({{"printerType", "netPos"}, {"networkPrinter", {{"name", service.address}, {"id", service.address}}}});
  openBill(false, Json{{"id", tea}, {"name", "GET /admin HTTP/1.1"}, {"orderQuantity", 1}, {"sellingPrice", 50},
                       {"type", "not tracked"}});
  fire(kBill, "print", "RECEIPT");
  ASSERT_FALSE(overlays().alerts().empty());
  EXPECT_EQ(overlays().alerts().back().options.header, "Printing failed");
  EXPECT_EQ(overlays().alerts().back().options.message,
            "Cannot reach the printer at " + service.address + ": check that it is switched on and that its address is right");
  // The message alone cannot tell an address that was never tried from one that failed after
  // connecting, so the service itself is asked.
  EXPECT_FALSE(service.wasConnectedTo());
}

// Takes one order through three tries: cancelled at the question, failed at the printer, and
// taken. Only the last may set cOPrinted on the cart line.
TEST_F(PrintingTest, ACaptainOrderIsMarkedOnlyOnceItsTicketWasTaken) {
  useSettings({{"printerType", "netPos"}, {"networkPrinter", {{"name", "Kitchen"}, {"id", "10.0.0.5:9100"}}}});
  // The comment holds control bytes, among them ESC followed by d. The literal is split there
  // because d is a hex digit and would otherwise be read as part of \x1b.
  openBill(true, Json{{"id", tea}, {"name", "Tea"}, {"orderQuantity", 2}, {"sellingPrice", 50}, {"type", "not tracked"},
                      {"comment", "no sugar\x1b" "d\x01"}, {"printCO", false}, {"cOPrinted", false}});
  network->failSends("The printer at 10.0.0.5:9100 did not take the ticket within 10 s");
  fire(kBill, "openCaptainOrder");
  // The 0 is the line's index in the cart. The tick lasts through the tries that follow, which
  // fire printCO again without ticking.
  fire("root/sale/bill/dialog", "tickLine", "0", "", true);
  fire("root/sale/bill/dialog", "printCO");
  ASSERT_FALSE(overlays().alerts().empty());
  EXPECT_EQ(overlays().alerts().back().options.header, "Print Captain Order");
  EXPECT_EQ(overlays().alerts().back().options.message, "Captain Order can only be printed once per item");
  overlays().pressAlertButton("cancel");
  app.settle();
  EXPECT_TRUE(overlays().alerts().empty()) << "cancel sends nothing, so nothing failed";

  fire("root/sale/bill/dialog", "printCO");
  overlays().pressAlertButton("okay");
  app.settle();
  // This alert is no longer the question, which okay has closed, but the printer's failure.
  ASSERT_FALSE(overlays().alerts().empty());
  EXPECT_EQ(overlays().alerts().back().options.message, "The printer at 10.0.0.5:9100 did not take the ticket within 10 s");
  overlays().pressAlertButton("okay");
  app.settle();
  EXPECT_EQ(app.store().get("bills", billId).data()["cart"][0]["cOPrinted"], false) << "a failed send marks nothing";

  // Clears the failure, so the next send is taken.
  network->failSends(std::nullopt);
  fire("root/sale/bill/dialog", "printCO");
  overlays().pressAlertButton("okay");
  app.settle();
  // One and not two: the cancelled try sent nothing, and the link keeps only tickets it took.
  ASSERT_EQ(network->sent().size(), 1u);
  const std::string bytes = network->sent()[0].bytes;
  // Searches the whole ticket, so this also relies on the ticket's own layout not using ESC d.
  EXPECT_EQ(bytes.find("\x1b" "d"), std::string::npos) << "a comment cannot feed or cut the paper";
  const auto lines = printing::testing::printedLines(bytes);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "|  CAPTAIN ORDER  |"), lines.end());
  EXPECT_EQ(app.store().get("bills", billId).data()["cart"][0]["cOPrinted"], true);
}

TEST_F(PrintingTest, ThePrinterSettingsPageChoosesTypePrinterAndPaper) {
  app.session.browse("/settings/printer-settings");
  app.settle();
  runtime::Event type;
  type.value = "btPos";
  app.session.html();
  app.session.fireOn(kPrinterPage, runtime::bindingHandler("printerType"), type);
  app.settle();
  // The choice is stored as soon as the field changes, without a separate save.
  EXPECT_EQ(owner->store().storeOfflineSettings["printerType"], "btPos");

  // No paired printer: the list says so and offers nothing.
  fire(kPrinterPage, "listPrinter");
  ASSERT_FALSE(overlays().alerts().empty());
  EXPECT_EQ(overlays().alerts().back().options.header, "No bluetooth device found, make sure the bluetooth is on");
  EXPECT_TRUE(overlays().alerts().back().options.inputs.empty());
  overlays().pressAlertButton("Ok");
  app.settle();

  // The list is fetched each time it is opened, so printers paired after the empty answer above
  // now appear.
  bluetooth->setPrinters({{"XP-58", "00:11:22:33:44:55"}, {"MTP-II", "66:77:88:99:AA:BB"}});
  fire(kPrinterPage, "listPrinter");
  EXPECT_EQ(overlays().alerts().back().options.header, "select bluetooth printer");
  // The choice is sent by the printer's id; its name is only what the toast shows afterwards.
  app.session.fireOn("overlays", "alertRadio", [] {
    runtime::Event e;
    e.arg = "66:77:88:99:AA:BB";
    return e;
  }());
  overlays().pressAlertButton("Ok");
  app.settle();
  EXPECT_EQ(owner->store().storeOfflineSettings["selectedPrinter"]["id"], "66:77:88:99:AA:BB");
  EXPECT_EQ(overlays().toasts().back().options.message, "MTP-II is selected!");

  // Ok without a choice keeps the printer chosen.
  fire(kPrinterPage, "listPrinter");
  overlays().pressAlertButton("Ok");
  app.settle();
  EXPECT_EQ(owner->store().storeOfflineSettings["selectedPrinter"]["id"], "66:77:88:99:AA:BB");

  // A network printer and 58 mm paper; a typo is refused and keeps the address.
  type.value = "netPos";
  app.session.html();
  app.session.fireOn(kPrinterPage, runtime::bindingHandler("printerType"), type);
  app.settle();
  // An address without a port gets 9100, so what is stored is always complete.
  fire(kPrinterPage, "networkPrinterTyped", "", "192.168.1.50");
  EXPECT_EQ(owner->store().storeOfflineSettings["networkPrinter"]["id"], "192.168.1.50:9100");
  // Ports end at 65535, so 99999 is refused. The stored address stays, and the page says what is
  // wrong.
  fire(kPrinterPage, "networkPrinterTyped", "", "192.168.1.50:99999");
  EXPECT_EQ(owner->store().storeOfflineSettings["networkPrinter"]["id"], "192.168.1.50:9100");
  EXPECT_TRUE(contains(app.session.html(), "Not a printer address"));
  runtime::Event width;
  width.value = "32";
  app.session.fireOn(kPrinterPage, runtime::bindingHandler("paperWidth"), width);
  app.settle();
  // The field sends the text 32, but the setting is stored as a number.
  EXPECT_EQ(owner->store().storeOfflineSettings["paperWidth"], 32);
  // The two kinds of printer are stored under separate keys, so setting up the network one leaves
  // the bluetooth one in place.
  EXPECT_EQ(owner->store().storeOfflineSettings["selectedPrinter"]["id"], "66:77:88:99:AA:BB") << "kept across types";

  fire(kPrinterPage, "testPrint");
  // The type is now netPos, so the test ticket goes to the network link although a bluetooth
  // printer is still selected.
  ASSERT_EQ(network->sent().size(), 1u);
  EXPECT_EQ(network->sent()[0].printerId, "192.168.1.50:9100");
}

TEST_F(PrintingTest, APrinterChosenOnOnePageOfTheDeviceIsUsedByItsOtherPagesAtOnce) {
  openBill(true);
  // Both pages are opened before a printer is chosen, so they start without one. The first shares
  // its device with the page that chooses; the other is a till of its own.
  runtime::TestSession& secondTab = salePage("test-device");
  runtime::TestSession& otherTill = salePage("till-2");

  // The printer is chosen on the first page only.
  app.session.browse("/settings/printer-settings");
  app.settle();
  // The handler's name is built from the setting's name, as for a field changed by hand.
  fire(kPrinterPage, runtime::bindingHandler("printerType"), "", "btPos");
  bluetooth->setPrinters({{"XP-58", "00:11:22:33:44:55"}});
  fire(kPrinterPage, "listPrinter");
  app.session.fireOn("overlays", "alertRadio", [] {
    runtime::Event e;
    e.arg = "00:11:22:33:44:55";
    return e;
  }());
  overlays().pressAlertButton("Ok");
  app.settle();

  fireOn(secondTab, kBill, "print", "INVOICE");
  ASSERT_EQ(bluetooth->sent().size(), 1u) << "the other tab of the device prints to the printer chosen, without a reload";
  EXPECT_EQ(bluetooth->sent()[0].printerId, "00:11:22:33:44:55");
  // An empty list shows that the tab did not also open the print dialog.
  EXPECT_TRUE(printCommands(&secondTab).empty());

  fireOn(otherTill, kBill, "print", "INVOICE");
  // The count is still 1 from the tab's ticket, so the till sent nothing to the link; with no
  // printer type of its own, it printed through the dialog.
  EXPECT_EQ(bluetooth->sent().size(), 1u) << "another device keeps its own way of printing";
  EXPECT_EQ(printCommands(&otherTill).size(), 1u);
}
