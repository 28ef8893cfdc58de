/*
 * Turns a device's stored settings into a print path, the printer for that path and a paper width,
 * falling back to the dialog, to null and to 42 columns when a value is not recognised.
 */
#include "ui/printing/printer_choice.h"

#include "ui/printing/network_printer_address.h"

#include <algorithm>
#include <cctype>

namespace vendrika::printing {

PrintPath printPath(const Json& offlineSettings) {
  const std::string type = text(offlineSettings, "printerType");
  if (type == kBluetoothType) return PrintPath::bluetooth;
  if (type == kNetworkType) return PrintPath::network;
  return PrintPath::dialog;
}

const Json& chosenPrinter(const Json& offlineSettings, PrintPath path) {
  static const Json none;
  // The null is static because a reference to it is returned and must outlive the call.
  if (path == PrintPath::dialog) return none;
  const Json& printer = field(offlineSettings, path == PrintPath::bluetooth ? "selectedPrinter" : "networkPrinter");
  return text(printer, "id").empty() ? none : printer;
}

int paperColumns(const Json& offlineSettings) {
  const int width = static_cast<int>(num(offlineSettings, "paperWidth"));
  // An unlisted width is not rounded to its neighbour: 40 gives 42, and so does 58.
  return std::find(std::begin(kPaperWidths), std::end(kPaperWidths), width) != std::end(kPaperWidths) ? width : 42;
}

// Blanks around the typed text are dropped first; the id is then written from the parsed address,
// not copied from the input.
std::string networkPrinterId(std::string_view typed) {
  while (!typed.empty() && std::isspace(static_cast<unsigned char>(typed.front()))) typed.remove_prefix(1);
  while (!typed.empty() && std::isspace(static_cast<unsigned char>(typed.back()))) typed.remove_suffix(1);
  const auto address = parseNetworkPrinterAddress(typed);
  return address ? address->text() : "";
}

}  // namespace vendrika::printing
