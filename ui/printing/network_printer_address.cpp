/*
 * Turns typed text into a host and port, and an address back into text. The parser picks one of
 * three forms by its punctuation: a leading bracket, more than one colon, or at most one colon.
 * The host is checked before withPort reads what follows it, and one bad part rejects the whole
 * text.
 */
#include "ui/printing/network_printer_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>

namespace vendrika::printing {

namespace {

// Copies the view because inet_pton reads up to a terminating null, which a string_view does not
// promise.
bool isIpv6(std::string_view text) {
  in6_addr address;
  return inet_pton(AF_INET6, std::string(text).c_str(), &address) == 1;
}

// A host name or IPv4 address: only what names may hold, so nothing else reaches the resolver.
bool isHostName(std::string_view text) {
  return !text.empty() && text.size() <= 253 && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
  });
}

// The five-digit limit keeps the value at 99999 or less, so from_chars cannot overflow. "09100"
// gives 9100; "0" and "65536" are rejected.
std::optional<std::uint16_t> parsePort(std::string_view text) {
  if (text.empty() || text.size() > 5 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  unsigned value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// The port after a host: "" (the default) or ":port".
std::optional<NetworkPrinterAddress> withPort(std::string_view host, std::string_view rest) {
  if (rest.empty()) return NetworkPrinterAddress{std::string(host), kRawPrintingPort};
  if (rest.front() != ':') return std::nullopt;
  const auto port = parsePort(rest.substr(1));
  if (!port) return std::nullopt;
  return NetworkPrinterAddress{std::string(host), *port};
}

}  // namespace

std::string NetworkPrinterAddress::text() const {
  // Of the hosts the parser accepts, only IPv6 ones contain a colon, so the brackets let the
  // result parse back to an equal address.
  const bool bracketed = host.find(':') != std::string::npos;
  return (bracketed ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::optional<NetworkPrinterAddress> parseNetworkPrinterAddress(std::string_view text) {
  if (text.starts_with('[')) {
    const auto close = text.find(']');
    if (close == std::string_view::npos || !isIpv6(text.substr(1, close - 1))) return std::nullopt;
    // For "[fe80::1]:9100" the bracket closes at index 8: the host is "fe80::1" and the rest
    // ":9100".
    return withPort(text.substr(1, close - 1), text.substr(close + 1));
  }
  const auto colons = std::count(text.begin(), text.end(), ':');
  if (colons > 1) {
    // A bare IPv6 address: it cannot carry a port without brackets.
    if (!isIpv6(text)) return std::nullopt;
    return NetworkPrinterAddress{std::string(text), kRawPrintingPort};
  }
  const auto colon = text.find(':');
  const auto host = text.substr(0, colon);
  if (!isHostName(host)) return std::nullopt;
  return withPort(host, colon == std::string_view::npos ? std::string_view{} : text.substr(colon));
}

}  // namespace vendrika::printing
