#pragma once
// app-printer-settings: how this device prints for the store. The printer type (the print
// dialog, a Bluetooth receipt printer paired with the machine that runs the server, or a network
// receipt printer), the chosen printer, the paper width of a receipt printer, and a test print.
// Every device of a store can print differently: the choice is kept in its device settings.
#include "ui/context/store_context.h"
#include "ui/printing/pages/device_printer.h"
#include "ui/runtime/component.h"

#include <memory>
#include <string>

namespace vendrika::printing {

class PrinterSettingsPage : public runtime::Component {
 public:
  PrinterSettingsPage(runtime::Session& session, StoreContext& store);
  ~PrinterSettingsPage() override { *alive_ = false; }
  void render(runtime::Html& html) override;

  // ---- operations ----
  void printerTypeUpdated(const std::string& type);
  // Lists the paired Bluetooth printers and lets the user choose one.
  void listPrinter();
  // Leaving the network printer's address field with `typed` in it.
  void networkPrinterTyped(const std::string& typed);
  void paperWidthUpdated(const std::string& width);
  void testPrint();

 private:
  void choosePrinter(const std::vector<PrinterDevice>& printers);

  StoreContext& store_;
  DevicePrinter printer_;
  std::string addressError_;
  int addressRevision_ = 0;  // re-renders the field with the stored address after each edit
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The small ticket of "test print": the store, the printer and a ruler of the paper's width.
PrintJob testPrintJob(const Json& store, const Json& offlineSettings);

}  // namespace vendrika::printing
