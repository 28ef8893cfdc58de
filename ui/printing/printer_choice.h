#pragma once
// How this device prints, read from its settings for the store (`printerType`,
// `selectedPrinter`, `networkPrinter`, `paperWidth`): through the print dialog, or as ESC/POS
// bytes to a Bluetooth or network receipt printer of a given paper width.
#include "ui/common/record.h"

#include <string>

namespace vendrika::printing {

enum class PrintPath { dialog, bluetooth, network };

// The printer types as stored.
inline constexpr const char* kNativeType = "native";
inline constexpr const char* kBluetoothType = "btPos";
inline constexpr const char* kNetworkType = "netPos";

// Unset, "native" or anything unknown prints through the dialog.
PrintPath printPath(const Json& offlineSettings);
// The chosen printer of a thermal path ({name, id}); null when none is chosen.
const Json& chosenPrinter(const Json& offlineSettings, PrintPath path);
// Characters per line of the paper: 32 (58 mm), 42 or 48 (80 mm); 42 when unset.
int paperColumns(const Json& offlineSettings);
inline constexpr int kPaperWidths[] = {32, 42, 48};

// A network printer's address as typed ("10.0.0.5", "printer.local:9100", "[fe80::1]:9100")
// made into the printer id "host:port", or "" when it is not one.
std::string networkPrinterId(std::string_view typed);

}  // namespace vendrika::printing
