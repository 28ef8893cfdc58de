#pragma once
// Prints a document the way this device prints (its printer settings for the store): through
// the page's print dialog, or as ESC/POS bytes to its Bluetooth or network receipt printer. The
// bytes are sent on the printer threads; success is said only once the printer took them, and a
// failure is shown with its reason. Owned by the component that prints: an answer arriving after
// the component is gone is dropped.
#include "ui/context/store_context.h"
#include "ui/printing/printer_choice.h"
#include "ui/printing/printer_link.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vendrika::printing {

struct PrintJob {
  std::string html;                                // the print-dialog rendering
  std::function<std::string(int columns)> escPos;  // the thermal rendering for a paper width
};

struct PrintOutcome {
  bool sent = false;           // handed to the print dialog, or taken by the printer
  bool throughDialog = false;  // the dialog says nothing of whether it printed
};

class DevicePrinter {
 public:
  explicit DevicePrinter(StoreContext& store) : store_(store) {}
  ~DevicePrinter() { *alive_ = false; }
  DevicePrinter(const DevicePrinter&) = delete;
  DevicePrinter& operator=(const DevicePrinter&) = delete;

  PrintPath path() const { return printPath(store_.storeOfflineSettings); }
  // Prints `job`; `done` runs on the event thread with how it went (a failure was shown).
  void print(PrintJob job, std::function<void(PrintOutcome)> done);
  // The same behind "printing...": the note closes once a receipt printer took the job, or a
  // moment after the print dialog was asked to open (at the latest after 20 s).
  void printWithNote(PrintJob job);
  // The paired Bluetooth printers, listed on the printer threads; `done(printers, error)`.
  void listBluetoothPrinters(std::function<void(std::vector<PrinterDevice>, std::string error)> done);

 private:
  void showFailure(const std::string& reason);

  StoreContext& store_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vendrika::printing
