/*
 * Shows and changes how this device prints for the store, and prints a test ticket. User input
 * arrives through the bindings made in the constructor, is checked by an operation, and is written
 * to the offline settings, from which render draws the page again. Finding a Bluetooth printer
 * takes two later callbacks, one with the list and one with the user's choice, and both check that
 * the page still exists before touching it. The test print goes through the same DevicePrinter as
 * other jobs, using the settings in force at that moment.
 */
#include "ui/printing/pages/printer_settings_page.h"

#include "src/html/html_writer.h"
#include "ui/kit/icons.h"
#include "ui/kit/page_header.h"
#include "ui/printing/amount_table.h"
#include "ui/printing/escpos_encoder.h"
#include "ui/runtime/session.h"
#include "ui/settings/back_to_settings.h"

#include <algorithm>

namespace vendrika::printing {

using runtime::Html;

namespace {

struct TypeOption {
  const char* value;
  const char* label;
};
// The values both fill the select and decide what printerTypeUpdated accepts, so a type added here
// is offered and accepted together.
constexpr TypeOption kTypes[] = {
    {kNativeType, " Native "}, {kBluetoothType, " Bluetooth ESP-POS "}, {kNetworkType, " Network ESC/POS "}};

// Any width other than 32 or 48 gets the 42-character label, so a new entry in kPaperWidths needs
// its own case here.
std::string paperLabel(int columns) {
  switch (columns) {
    case 32: return "58 mm (32 characters)";
    case 48: return "80 mm (48 characters)";
    default: return "80 mm (42 characters)";
  }
}

// Prints the last digit of each position, counting from 1: 32 columns end in "9012" and 48 end in
// "5678". The line is exactly as long as the configured width, so on narrower paper the printer
// wraps it and the wrong setting shows.
std::string ruler(int columns) {
  std::string line;
  for (int i = 1; i <= columns; ++i) line += static_cast<char>('0' + i % 10);
  return line;
}

}  // namespace

// Builds both renderings, because the path is chosen only when the job is printed. The HTML is
// made now; the ticket is made when escPos is called with a paper width.
PrintJob testPrintJob(const Json& store, const Json& offlineSettings) {
  html::HtmlWriter out;
  out.el("div", {{"class", "print-document test-print"}}, [&] {
    out.el("p", {{"class", "center"}}, [&] { out.el("b", {}, text(store, "name")); });
    out.el("p", {{"class", "center"}}, "Test print");
    out.el("p", {}, "Printing through the print dialog works.");
  });
  PrintJob job;
  job.html = out.take();
  const std::string name = text(store, "name");
  const std::string printer = text(chosenPrinter(offlineSettings, printPath(offlineSettings)), "name");
  // Captures copies of the two texts, since the function may run after the store and settings
  // references have ended.
  job.escPos = [name, printer](int columns) {
    EscPosEncoder ticket(columns);
    ticket.initialize().align(Align::center).bold(true).text(name).bold(false).newline();
    ticket.invert(true).text("|  TEST PRINT  |").invert(false).newline().align(Align::left);
    ticket.text("Printer: " + printer).newline();
    ticket.text("Paper: " + paperLabel(columns)).newline();
    ticket.text(ruler(columns)).newline();
    // The headings are bold through their cells' own flag, so no style has to be switched off
    // after the table.
    amountTable(ticket, {{Cell("QTY X Item", true), Cell("Amount", true)}, {Cell("1 X Test line @1.00"), Cell("1.00")}});
    // Three blank lines move the last printed line on before the cut.
    ticket.newline(3).cutPartial();
    return ticket.encode();
  };
  return job;
}

PrinterSettingsPage::PrinterSettingsPage(runtime::Session& session, StoreContext& store)
    : Component(session), store_(store), printer_(store) {
  // The names bound here must match the data-bind and event names that render writes; a control
  // whose name differs would reach no operation.
  bindField("printerType", [this](const std::string& value) { printerTypeUpdated(value); });
  bindField("paperWidth", [this](const std::string& value) { paperWidthUpdated(value); });
  handle("listPrinter", [this](const runtime::Event&) { listPrinter(); });
  handle("networkPrinterTyped", [this](const runtime::Event& e) { networkPrinterTyped(e.value); });
  handle("testPrint", [this](const runtime::Event&) { testPrint(); });
}

void PrinterSettingsPage::printerTypeUpdated(const std::string& type) {
  // The value comes from the browser, so it is compared with the offered types, and an unknown one
  // changes nothing.
  const bool known = std::any_of(std::begin(kTypes), std::end(kTypes), [&](const TypeOption& o) { return type == o.value; });
  if (!known) return;
  // The chosen printers stay: switching back finds them again.
  store_.updateStoreOfflineSettings([&](Json& settings) { settings["printerType"] = type; });
}

void PrinterSettingsPage::paperWidthUpdated(const std::string& width) {
  const auto columns = numberFromText(width);
  // Text that is not a number and widths not on offer are ignored, leaving the stored width as it
  // was.
  if (!columns || std::find(std::begin(kPaperWidths), std::end(kPaperWidths), static_cast<int>(*columns)) == std::end(kPaperWidths))
    return;
  store_.updateStoreOfflineSettings([&](Json& settings) { settings["paperWidth"] = static_cast<int>(*columns); });
}

void PrinterSettingsPage::networkPrinterTyped(const std::string& typed) {
  // Counted up even when the stored address stays the same. After a rejected entry the value
  // attribute is unchanged, and the new data-revision is what makes the rendered field differ, so
  // that the typed text gives way to the stored address.
  ++addressRevision_;
  // Emptying the field removes the error but does not forget the printer: the stored address stays
  // and is shown again.
  if (typed.empty()) {
    addressError_.clear();
    return;
  }
  const std::string id = networkPrinterId(typed);
  if (id.empty()) {
    addressError_ = "Not a printer address: type it as 192.168.1.50 or 192.168.1.50:9100";
    return;
  }
  addressError_.clear();
  // The id serves as the name too, so messages about a network printer show its address.
  store_.updateStoreOfflineSettings([&](Json& settings) { settings["networkPrinter"] = Json{{"name", id}, {"id", id}}; });
}

void PrinterSettingsPage::listPrinter() {
  // The loader closes by itself after 5 seconds if the listing has not answered by then.
  const int loader = store_.corvane.presentLoading({"Searching paired bluetooth device...", 5000, ""});
  std::weak_ptr<bool> alive = alive_;
  printer_.listBluetoothPrinters([this, alive, loader](std::vector<PrinterDevice> printers, std::string error) {
    // The page may have been left while the listing ran. This test must precede every use of this,
    // the loader's dismissal included.
    if (!alive.lock()) return;
    store_.corvane.dismissLoading(loader);
    if (!error.empty()) {
      runtime::AlertOptions alert;
      alert.message = "list : " + error;
      alert.buttons.push_back({"okay", "cancel", {}});
      store_.corvane.presentAlert(std::move(alert));
      return;
    }
    // An empty list goes on too: choosePrinter then explains that nothing was found.
    choosePrinter(printers);
  });
}

void PrinterSettingsPage::choosePrinter(const std::vector<PrinterDevice>& printers) {
  runtime::AlertOptions alert;
  alert.header = printers.empty() ? "No bluetooth device found, make sure the bluetooth is on" : "select bluetooth printer";
  const std::string current = text(field(store_.storeOfflineSettings, "selectedPrinter"), "id");
  for (const PrinterDevice& device : printers) {
    runtime::AlertInput choice = runtime::radioChoice("printer", device.name + device.id, device.id);
    // Preselects the stored printer by its id, since two devices may share a name.
    choice.checked = device.id == current;
    alert.inputs.push_back(std::move(choice));
  }
  std::weak_ptr<bool> alive = alive_;
  // The list is captured by value because the button is pressed long after this call, and the
  // parameter it refers to, has ended.
  alert.buttons.push_back({"Ok", "", [this, alive, printers](runtime::AlertResponse& response) {
                             if (!alive.lock()) return true;
                             // No choice keeps the printer already chosen.
                             for (const PrinterDevice& device : printers) {
                               // The radio value is the device id given to radioChoice above. With
                               // an empty list the loop does nothing, so Ok changes no setting.
                               if (device.id != response.radio) continue;
                               store_.updateStoreOfflineSettings([&](Json& settings) {
                                 settings["selectedPrinter"] = Json{{"name", device.name}, {"id", device.id}};
                               });
                               store_.corvane.presentToast({device.name + " is selected!", "", "top", 1000, "success"});
                             }
                             return true;
                           }});
  store_.corvane.presentAlert(std::move(alert));
}

void PrinterSettingsPage::testPrint() {
  // The callback is empty because print itself shows the toast, the alert or the dialog.
  printer_.print(testPrintJob(store_.operatingStore, store_.storeOfflineSettings), [](PrintOutcome) {});
}

void PrinterSettingsPage::render(Html& html) {
  const Json& settings = store_.storeOfflineSettings;
  const std::string type = text(settings, "printerType");
  // The sections below follow the path that printing will take, not the raw type text, so the page
  // shows the fields that apply to the next print.
  const PrintPath path = printPath(settings);
  html.el("app-printer-settings", {{"class", "page"}}, [&] {
    kit::pageHeader(html, store_, "printer-settings", [&] { backToSettings(html); });
    html.el("div", {{"class", "page-content printer-settings"}}, [&] {
      html.el("div", {{"class", "settings-card"}}, [&] {
        html.el("label", {{"class", "setting-row"}}, [&] {
          kit::icon(html, kit::Icon::print);
          html.el("span", {{"class", "setting-label"}}, "Printer Type");
          html.el("select", {{"data-bind", "printerType"}, {"class", "printer-type"}}, [&] {
            // The disabled first entry shows the state before a type was chosen; it is selected
            // only while the type is empty and cannot be picked again.
            html.el("option", {{"value", ""}, {"disabled", ""}, runtime::Attr::flag("selected", type.empty())},
                    type.empty() ? "not set (print dialog)" : type);
            for (const TypeOption& option : kTypes)
              html.el("option", {{"value", option.value}, runtime::Attr::flag("selected", type == option.value)},
                      option.label);
          });
        });
        if (path == PrintPath::bluetooth) {
          const Json& chosen = field(settings, "selectedPrinter");
          std::string label = " selected printer : ";
          // Without a chosen printer the label ends after the colon, and the button still starts
          // the search.
          if (!text(chosen, "id").empty()) label += text(chosen, "name") + " " + text(chosen, "id");
          html.el("button", {{"type", "button"}, {"class", "chip selected-printer"}, runtime::on("click", "listPrinter")}, label);
          html.el("p", {{"class", "setting-note"}},
                  "Bluetooth printers are paired with the computer that runs Vendrika; phones and other tills "
                  "print through it.");
        }
        if (path == PrintPath::network) {
          html.el("label", {{"class", "setting-row"}}, [&] {
            html.el("span", {{"class", "setting-label"}}, "Printer address");
            html.el("input", {{"type", "text"},
                              {"class", "network-printer"},
                              {"placeholder", "192.168.1.50:9100"},
                              {"inputmode", "url"},
                              {"value", text(field(settings, "networkPrinter"), "id")},
                              {"data-revision", std::to_string(addressRevision_)},
                              runtime::on("change", "networkPrinterTyped")});
          });
          if (!addressError_.empty()) html.el("p", {{"class", "input-error"}, {"role", "alert"}}, addressError_);
        }
        // The width is passed only to the ticket rendering, so the dialog path has no use for it.
        // The selected entry comes from paperColumns, the same function that print uses.
        if (path != PrintPath::dialog) {
          const int columns = paperColumns(settings);
          html.el("label", {{"class", "setting-row"}}, [&] {
            html.el("span", {{"class", "setting-label"}}, "Paper width");
            html.el("select", {{"data-bind", "paperWidth"}, {"class", "paper-width"}}, [&] {
              for (int width : kPaperWidths)
                html.el("option", {{"value", std::to_string(width)}, runtime::Attr::flag("selected", width == columns)},
                        paperLabel(width));
            });
          });
        }
        html.el("button", {{"type", "button"}, {"class", "chip test-print"}, runtime::on("click", "testPrint")}, "test print");
      });
    });
  });
}

}  // namespace vendrika::printing
