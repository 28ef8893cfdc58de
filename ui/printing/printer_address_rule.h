#pragma once
// Which addresses the server connects to for a network receipt printer. The printer's address
// is typed by a member, and anyone can become one, so without a rule a visitor could make the
// server open a connection anywhere and send it bytes. A shop's printer sits on the shop's own
// network and listens on a printing port: by default only private and link-local addresses
// (10/8, 172.16/12, 192.168/16, 169.254/16; IPv6 unique-local fc00::/7 and link-local fe80::/10)
// on the printing ports are allowed. A deployment may add networks of its own, on any port (a
// printer shared by the server's own machine: 127.0.0.1/32).
#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vendrika::printing {

// Raw printing (AppSocket / JetDirect): 9100, and 9101–9109 for the further ports of a print
// server with several printers.
inline constexpr std::uint16_t kRawPrintingPorts[] = {9100, 9101, 9102, 9103, 9104,
                                                      9105, 9106, 9107, 9108, 9109};
inline constexpr std::uint16_t kLinePrinterDaemonPort = 515;         // LPD
inline constexpr std::uint16_t kInternetPrintingProtocolPort = 631;  // IPP

bool isPrintingPort(std::uint16_t port);

// An address range: IPv4 ranges are kept as IPv4-mapped IPv6 (::ffff:a.b.c.d), so an IPv4
// address reached through an IPv6 socket falls in the same range.
struct IpNetwork {
  std::array<std::uint8_t, 16> address{};
  int prefixLength = 128;  // of the 128 bits
  bool contains(const std::array<std::uint8_t, 16>& other) const;
  bool operator==(const IpNetwork&) const = default;
};

// "10.0.0.0/8", "fe80::/10", or one address ("127.0.0.1", "::1"); nothing when it is none.
std::optional<IpNetwork> parseIpNetwork(std::string_view text);

class PrinterAddressRule {
 public:
  // The shop's own networks on the printing ports.
  PrinterAddressRule() = default;
  // Lets printers be reached on any port of `network` too.
  PrinterAddressRule& allowNetwork(const IpNetwork& network);

  // Whether a connection to `address` (an AF_INET or AF_INET6 socket address with its port) is
  // allowed. Any other kind of address is not.
  bool allows(const sockaddr* address, socklen_t length) const;

 private:
  std::vector<IpNetwork> extraNetworks_;
};

}  // namespace vendrika::printing
