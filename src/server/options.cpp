/*
 * Fills a ServerOptions from environment variables and command-line flags. One table ties each
 * flag to its variable and to a setter, so both sources pass through the same parsing and range
 * checks. Values are layered: the defaults first, then the variables that are not empty, then the
 * flags from left to right, a later write replacing an earlier one. A value that fails its check,
 * an unknown flag or a missing value ends in std::invalid_argument carrying the usage text. The
 * data folder is only named here, and the listen address only split; Server::start creates the one
 * and parses the other.
 */
#include "src/server/server.h"

#include <cstdlib>
#include <map>
#include <stdexcept>

namespace vendrika::server {

namespace {
// Kept by hand beside the table in flags(): a flag added there shows up in --help and in error
// messages only once it is written here too.
const char* kUsage =
    "usage: vendrika-server [--listen ADDR:PORT] [--data DIR] [--database URL] [--public-url URL]\n"
    "                       [--smtp-url URL] [--smtp-user USER] [--smtp-password PASSWORD]\n"
    "                       [--mail-from ADDRESS] [--mpesa-token TOKEN]\n"
    "                       [--daraja-consumer-key KEY] [--daraja-consumer-secret SECRET]\n"
    "                       [--daraja-url URL]\n"
    "                       [--store-service-url URL] [--retention-days DAYS]\n"
    "                       [--max-connections-per-address N] [--workers N]\n"
    "                       [--printer-networks NETWORK[,NETWORK...]]\n"
    "Each flag may also be given as an environment variable: VENDRIKA_LISTEN, VENDRIKA_DATA,\n"
    "VENDRIKA_DATABASE, VENDRIKA_PUBLIC_URL, VENDRIKA_SMTP_URL, VENDRIKA_SMTP_USER,\n"
    "VENDRIKA_SMTP_PASSWORD, VENDRIKA_MAIL_FROM, VENDRIKA_MPESA_TOKEN,\n"
    "VENDRIKA_DARAJA_CONSUMER_KEY, VENDRIKA_DARAJA_CONSUMER_SECRET, VENDRIKA_DARAJA_URL,\n"
    "VENDRIKA_STORE_SERVICE_URL, VENDRIKA_RETENTION_DAYS, VENDRIKA_MAX_CONNECTIONS_PER_ADDRESS,\n"
    "VENDRIKA_WORKERS, VENDRIKA_PRINTER_NETWORKS.\n"
    "Network receipt printers are reached on the shop's private networks (10/8, 172.16/12,\n"
    "192.168/16, 169.254/16, fc00::/7, fe80::/10) on the printing ports 9100-9109, 515 and 631;\n"
    "--printer-networks adds networks where any port may be used, e.g. 127.0.0.1/32.\n";

// Splits at the last colon, because an IPv6 host holds colons of its own: "[::1]:8080" gives host
// "::1" and port 8080. Both fields are written after all checks pass, so a refused value leaves
// the options as they were.
void setListen(ServerOptions& o, const std::string& value) {
  auto colon = value.rfind(':');
  if (colon == std::string::npos) throw std::invalid_argument("--listen needs ADDR:PORT\n" + std::string(kUsage));
  std::string host = value.substr(0, colon);
  // The brackets only set the host apart from the port; Server::start hands the host to
  // make_address, which takes an IPv6 address without them.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  char* end = nullptr;
  long port = std::strtol(value.c_str() + colon + 1, &end, 10);
  // A number too large for long comes back from strtol as LONG_MAX, so the range check refuses it
  // as well; text after the digits, as in "80x", leaves `end` short of the terminator.
  if (host.empty() || *end != '\0' || port < 0 || port > 65535)
    throw std::invalid_argument("bad --listen value '" + value + "'\n" + kUsage);
  o.listenAddress = host;
  o.port = static_cast<unsigned short>(port);
}

// Tries XDG_DATA_HOME, then HOME, then a folder relative to the working directory. With only
// HOME=/home/shop set the result is /home/shop/.local/share/vendrika. An empty variable counts as
// unset, since joining onto an empty path would give a relative folder.
std::filesystem::path defaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "vendrika";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local/share/vendrika";
  return "vendrika-data";
}

using Setter = void (*)(ServerOptions&, const std::string&);

int parseDays(const std::string& value) {
  char* end = nullptr;
  long days = std::strtol(value.c_str(), &end, 10);
  // The whole text must be a number, so "30d" is refused; the upper bound also keeps the cast to
  // int below from losing digits.
  if (value.empty() || *end != '\0' || days < 1 || days > 36500)
    throw std::invalid_argument("bad --retention-days value '" + value + "'\n" + kUsage);
  return static_cast<int>(days);
}

// A count between 1 and `most`, or a refusal that names the flag.
std::size_t parseCount(const std::string& value, const char* flag, long most) {
  char* end = nullptr;
  long count = std::strtol(value.c_str(), &end, 10);
  // The lower bound matters for the cast as well: -1 turned into std::size_t would become an
  // enormous limit.
  if (value.empty() || *end != '\0' || count < 1 || count > most)
    throw std::invalid_argument(std::string("bad ") + flag + " value '" + value + "'\n" + kUsage);
  return static_cast<std::size_t>(count);
}

// Networks written as "10.1.0.0/16,::1", added to the shop's own networks. Like every flag, it
// replaces what the environment gave.
void setPrinterNetworks(ServerOptions& o, const std::string& value) {
  // Starting from a fresh rule drops the networks an earlier call added, so a flag's list stands
  // alone instead of joining the environment's.
  o.networkPrinters = printing::PrinterAddressRule();
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = value.find(',', start);
    const std::string network = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const auto parsed = printing::parseIpNetwork(network);
    if (!parsed) throw std::invalid_argument("bad --printer-networks value '" + network + "'\n" + kUsage);
    o.networkPrinters.allowNetwork(*parsed);
    if (comma == std::string::npos) return;
    start = comma + 1;
  }
}

// Each flag with the environment variable that gives it when the flag is absent.
const std::map<std::string, std::pair<const char*, Setter>>& flags() {
  // Built on the first call and shared afterwards. The lambdas capture nothing, which is what lets
  // them convert to the plain function pointer Setter.
  static const std::map<std::string, std::pair<const char*, Setter>> table = {
      {"--listen", {"VENDRIKA_LISTEN", [](ServerOptions& o, const std::string& v) { setListen(o, v); }}},
      {"--data", {"VENDRIKA_DATA", [](ServerOptions& o, const std::string& v) { o.dataDir = v; }}},
      {"--database", {"VENDRIKA_DATABASE", [](ServerOptions& o, const std::string& v) { o.databaseUrl = v; }}},
      {"--public-url", {"VENDRIKA_PUBLIC_URL", [](ServerOptions& o, const std::string& v) { o.publicUrl = v; }}},
      {"--smtp-url", {"VENDRIKA_SMTP_URL", [](ServerOptions& o, const std::string& v) { o.smtpUrl = v; }}},
      {"--smtp-user", {"VENDRIKA_SMTP_USER", [](ServerOptions& o, const std::string& v) { o.smtpUser = v; }}},
      {"--smtp-password",
       {"VENDRIKA_SMTP_PASSWORD", [](ServerOptions& o, const std::string& v) { o.smtpPassword = v; }}},
      {"--mail-from", {"VENDRIKA_MAIL_FROM", [](ServerOptions& o, const std::string& v) { o.mailFrom = v; }}},
      {"--mpesa-token", {"VENDRIKA_MPESA_TOKEN", [](ServerOptions& o, const std::string& v) { o.mpesaToken = v; }}},
      {"--daraja-consumer-key",
       {"VENDRIKA_DARAJA_CONSUMER_KEY", [](ServerOptions& o, const std::string& v) { o.darajaConsumerKey = v; }}},
      {"--daraja-consumer-secret",
       {"VENDRIKA_DARAJA_CONSUMER_SECRET", [](ServerOptions& o, const std::string& v) { o.darajaConsumerSecret = v; }}},
      {"--daraja-url", {"VENDRIKA_DARAJA_URL", [](ServerOptions& o, const std::string& v) { o.darajaUrl = v; }}},
      {"--store-service-url",
       {"VENDRIKA_STORE_SERVICE_URL", [](ServerOptions& o, const std::string& v) { o.storeServiceUrl = v; }}},
      {"--retention-days",
       {"VENDRIKA_RETENTION_DAYS", [](ServerOptions& o, const std::string& v) { o.retentionDays = parseDays(v); }}},
      {"--max-connections-per-address",
       {"VENDRIKA_MAX_CONNECTIONS_PER_ADDRESS", [](ServerOptions& o, const std::string& v) {
          // The message names the flag even when the value came from the environment variable.
          o.maxConnectionsPerAddress = parseCount(v, "--max-connections-per-address", 1000000);
        }}},
      {"--workers",
       {"VENDRIKA_WORKERS", [](ServerOptions& o, const std::string& v) { o.workers = parseCount(v, "--workers", 64); }}},
      {"--printer-networks", {"VENDRIKA_PRINTER_NETWORKS", setPrinterNetworks}},
  };
  return table;
}

}  // namespace

// Visits the table in flag-name order, which has no effect on the result because each setter
// writes fields of its own.
ServerOptions ServerOptions::fromEnvironment() {
  ServerOptions o;
  o.dataDir = defaultDataDir();
  for (const auto& [flag, entry] : flags()) {
    if (const char* env = std::getenv(entry.first); env && *env) entry.second(o, env);
  }
  return o;
}

ServerOptions ServerOptions::fromCommandLine(int argc, char** argv) {
  // The variables are parsed before any argument is looked at, so a malformed one throws even if a
  // flag would have replaced it.
  ServerOptions o = fromEnvironment();
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") throw std::invalid_argument(kUsage);
    std::string value;
    auto eq = arg.find('=');
    if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    } else if (i + 1 < argc) {
      // The next argument is taken whatever it looks like, even with leading dashes, and the
      // increment keeps the loop from reading it again as a flag.
      value = argv[++i];
    } else {
      throw std::invalid_argument("missing value for " + arg + "\n" + kUsage);
    }
    auto it = flags().find(arg);
    if (it == flags().end()) throw std::invalid_argument("unknown option " + arg + "\n" + kUsage);
    it->second.second(o, value);
  }
  return o;
}

}  // namespace vendrika::server
