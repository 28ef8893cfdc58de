/*
 * Decides whether the server may connect to a socket address. IPv4 and IPv6 addresses are both
 * brought to 16 bytes, so one prefix comparison in contains() serves the built-in shop networks
 * and those added through allowNetwork(). The shop networks also demand a printing port, while an
 * added network admits its whole range on any port. parseIpNetwork() turns text into the same
 * form.
 */
#include "ui/printing/printer_address_rule.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace vendrika::printing {

namespace {

using Bytes = std::array<std::uint8_t, 16>;

Bytes mappedIpv4(const in_addr& ipv4) {
  Bytes bytes{};
  bytes[10] = bytes[11] = 0xFF;
  std::memcpy(bytes.data() + 12, &ipv4, 4);
  return bytes;
}

Bytes ipv6Bytes(const in6_addr& ipv6) {
  Bytes bytes{};
  std::memcpy(bytes.data(), &ipv6, 16);
  return bytes;
}

// The 96 fixed bits of the mapped form come before the IPv4 ones, so 172.16/12 is kept with a
// prefix of 108.
IpNetwork ipv4Network(std::uint8_t a, std::uint8_t b, int prefixLength) {
  IpNetwork network;
  network.address[10] = network.address[11] = 0xFF;
  network.address[12] = a;
  network.address[13] = b;
  network.prefixLength = 96 + prefixLength;
  return network;
}

IpNetwork ipv6Network(std::uint8_t first, std::uint8_t second, int prefixLength) {
  IpNetwork network;
  network.address[0] = first;
  network.address[1] = second;
  network.prefixLength = prefixLength;
  return network;
}

// Where a shop's own printers are: the private IPv4 ranges, IPv4 link-local (a printer that
// found no DHCP server), IPv6 unique-local and link-local.
const IpNetwork kShopNetworks[] = {
    ipv4Network(10, 0, 8),     ipv4Network(172, 16, 12), ipv4Network(192, 168, 16),
    ipv4Network(169, 254, 16), ipv6Network(0xFC, 0, 7),  ipv6Network(0xFE, 0x80, 10),
};

}  // namespace

bool isPrintingPort(std::uint16_t port) {
  return std::find(std::begin(kRawPrintingPorts), std::end(kRawPrintingPorts), port) !=
             std::end(kRawPrintingPorts) ||
         port == kLinePrinterDaemonPort || port == kInternetPrintingProtocolPort;
}

// Compares the whole bytes first, then the leading bits of the next one. For 172.16/12 the prefix
// 108 gives 13 whole bytes and 4 bits, mask 0xF0: 172.31 matches (31 & 0xF0 is 16), 172.32 does
// not. A prefix of 128 must return before the last line, since address[16] does not exist.
bool IpNetwork::contains(const Bytes& other) const {
  const int whole = prefixLength / 8;
  if (!std::equal(address.begin(), address.begin() + whole, other.begin())) return false;
  const int rest = prefixLength % 8;
  if (rest == 0) return true;
  const auto mask = static_cast<std::uint8_t>(0xFF << (8 - rest));
  return (address[whole] & mask) == (other[whole] & mask);
}

std::optional<IpNetwork> parseIpNetwork(std::string_view text) {
  const auto slash = text.find('/');
  const std::string host(text.substr(0, slash));
  IpNetwork network;
  int width = 128;
  in_addr ipv4;
  in6_addr ipv6;
  if (inet_pton(AF_INET, host.c_str(), &ipv4) == 1) {
    network.address = mappedIpv4(ipv4);
    width = 32;
  } else if (inet_pton(AF_INET6, host.c_str(), &ipv6) == 1) {
    network.address = ipv6Bytes(ipv6);
  } else {
    return std::nullopt;
  }
  int prefix = width;
  if (slash != std::string_view::npos) {
    const std::string_view digits = text.substr(slash + 1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), prefix);
    if (digits.empty() || digits.size() > 3 || error != std::errc() || end != digits.data() + digits.size() ||
        prefix < 0 || prefix > width)
      return std::nullopt;
  }
  network.prefixLength = prefix + (128 - width);
  return network;
}

PrinterAddressRule& PrinterAddressRule::allowNetwork(const IpNetwork& network) {
  extraNetworks_.push_back(network);
  return *this;
}

bool PrinterAddressRule::allows(const sockaddr* address, socklen_t length) const {
  Bytes bytes;
  std::uint16_t port = 0;
  // The length is checked before the cast, so no field is read beyond what the caller passed.
  if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
    const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(address);
    bytes = mappedIpv4(ipv4->sin_addr);
    port = ntohs(ipv4->sin_port);
  } else if (address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
    const auto* ipv6 = reinterpret_cast<const sockaddr_in6*>(address);
    bytes = ipv6Bytes(ipv6->sin6_addr);
    port = ntohs(ipv6->sin6_port);
  } else {
    return false;
  }
  const auto holds = [&bytes](const IpNetwork& network) { return network.contains(bytes); };
  if (std::any_of(extraNetworks_.begin(), extraNetworks_.end(), holds)) return true;
  return isPrintingPort(port) && std::any_of(std::begin(kShopNetworks), std::end(kShopNetworks), holds);
}

}  // namespace vendrika::printing
