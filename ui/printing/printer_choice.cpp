#include "ui/printing/printer_choice.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace vendrika::printing {

PrintPath printPath(const Json& offlineSettings) {
  const std::string type = text(offlineSettings, "printerType");
  if (type == kBluetoothType) return PrintPath::bluetooth;
  if (type == kNetworkType) return PrintPath::network;
  return PrintPath::dialog;
}

const Json& chosenPrinter(const Json& offlineSettings, PrintPath path) {
  static const Json none;
  if (path == PrintPath::dialog) return none;
  const Json& printer = field(offlineSettings, path == PrintPath::bluetooth ? "selectedPrinter" : "networkPrinter");
  return text(printer, "id").empty() ? none : printer;
}

int paperColumns(const Json& offlineSettings) {
  const int width = static_cast<int>(num(offlineSettings, "paperWidth"));
  return std::find(std::begin(kPaperWidths), std::end(kPaperWidths), width) != std::end(kPaperWidths) ? width : 42;
}

std::string networkPrinterId(std::string_view typed) {
  while (!typed.empty() && std::isspace(static_cast<unsigned char>(typed.front()))) typed.remove_prefix(1);
  while (!typed.empty() && std::isspace(static_cast<unsigned char>(typed.back()))) typed.remove_suffix(1);
  std::string_view host = typed;
  std::string_view port;
  if (!typed.empty() && typed.front() == '[') {  // [IPv6]:port
    const auto close = typed.find(']');
    if (close == std::string_view::npos) return "";
    host = typed.substr(0, close + 1);
    std::string_view rest = typed.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return "";
      port = rest.substr(1);
    }
  } else if (const auto colon = typed.rfind(':'); colon != std::string_view::npos) {
    if (typed.find(':') != colon) return "";  // a bare IPv6 address needs brackets
    host = typed.substr(0, colon);
    port = typed.substr(colon + 1);
  }
  const bool hostOk = !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '[' || c == ']' || c == ':';
  });
  if (!hostOk) return "";
  int number = 9100;
  if (!port.empty()) {
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (error != std::errc() || end != port.data() + port.size() || number < 1 || number > 65535) return "";
  }
  return std::string(host) + ":" + std::to_string(number);
}

}  // namespace vendrika::printing
