#pragma once
// The address of a network receipt printer as a shopkeeper types it: "10.0.0.5", "10.0.0.5:9100",
// "printer.local:9101", "[fe80::1]:9100" or a bare IPv6 address. Without a port it is the raw
// printing port 9100 every network receipt printer listens on.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vendrika::printing {

inline constexpr std::uint16_t kRawPrintingPort = 9100;

struct NetworkPrinterAddress {
  std::string host;  // a name, an IPv4 or an IPv6 address (without brackets)
  std::uint16_t port = kRawPrintingPort;
  // "host:port", with brackets around an IPv6 host: how errors name the printer.
  std::string text() const;
  bool operator==(const NetworkPrinterAddress&) const = default;
};

// Nothing when `text` is not a printer address (empty, a bad port, stray characters).
std::optional<NetworkPrinterAddress> parseNetworkPrinterAddress(std::string_view text);

}  // namespace vendrika::printing
