/*
 * Checks how command-line flags and the environment become ServerOptions, and which printer
 * addresses the result allows. The tests go through parse, which builds the argument array for
 * fromCommandLine, or through refusal, which turns the exception for bad arguments into text to
 * search. The printer test goes past the parsing and puts socket addresses to the finished
 * options.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "src/server/server.h"

namespace vendrika::server {
namespace {

ServerOptions parse(std::vector<std::string> args) {
  // The program name goes in before any pointer is taken, because inserting moves the strings. The
  // pointers then stay valid until the return, as args is this function's own copy.
  args.insert(args.begin(), "vendrika-server");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  return ServerOptions::fromCommandLine(static_cast<int>(argv.size()), argv.data());
}

// An empty answer means the arguments were accepted. Only std::invalid_argument counts as a
// refusal; any other exception fails the test.
std::string refusal(std::vector<std::string> args) {
  try {
    parse(std::move(args));
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "";
}

TEST(ServerOptions, FlagsTakeTheirValueAfterASpaceOrAnEqualsSign) {
  const ServerOptions o = parse({"--listen", "0.0.0.0:9090", "--retention-days=30", "--mpesa-token", "t0k"});
  EXPECT_EQ(o.listenAddress, "0.0.0.0");
  EXPECT_EQ(o.port, 9090);
  EXPECT_EQ(o.retentionDays, 30);
  EXPECT_EQ(o.mpesaToken, "t0k");
}

TEST(ServerOptions, RefusesUnknownFlagsAndBadValuesWithTheUsage) {
  // An IPv4 prefix has at most 32 bits, so /33 is refused. The message quotes the one bad entry
  // and not the whole list: the gap between the two commas is reported as ''. Host names are not
  // accepted as networks.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      // Sign-in is by e-mail and password only: there is no Google client to configure.
      {{"--google-client-id", "123.apps.example"}, "unknown option --google-client-id"},
      {{"--colour", "red"}, "unknown option --colour"},
      {{"--listen", "8080"}, "--listen needs ADDR:PORT"},
      {{"--retention-days", "0"}, "bad --retention-days value '0'"},
      {{"--data"}, "missing value for --data"},
      {{"--printer-networks", "127.0.0.0/33"}, "bad --printer-networks value '127.0.0.0/33'"},
      {{"--printer-networks", "10.0.0.0/8,,::1"}, "bad --printer-networks value ''"},
      {{"--printer-networks", "printer.local"}, "bad --printer-networks value 'printer.local'"},
  };
  for (const auto& c : cases) {
    const std::string message = refusal(c.args);
    EXPECT_NE(message.find(c.message), std::string::npos) << c.args[0] << ": " << message;
    EXPECT_NE(message.find("usage: vendrika-server"), std::string::npos) << c.args[0];
  }
  EXPECT_EQ(refusal({"--help"}).find("GOOGLE"), std::string::npos);
}

// Whether the server's network printers may be reached at the IPv4 `address` and `port`.
bool reachesPrinterAt(const ServerOptions& o, const char* address, std::uint16_t port) {
  sockaddr_in socketAddress{};
  socketAddress.sin_family = AF_INET;
  // Socket addresses hold the port in network byte order.
  socketAddress.sin_port = htons(port);
  inet_pton(AF_INET, address, &socketAddress.sin_addr);
  return o.networkPrinters.allows(reinterpret_cast<const sockaddr*>(&socketAddress), sizeof socketAddress);
}

TEST(ServerOptions, PrinterNetworksWidenWhereNetworkPrintersAreReached) {
  // With no networks given, a private address is reached at port 9100 but not at 8080, and
  // loopback is not reached.
  const ServerOptions plain = parse({});
  EXPECT_TRUE(reachesPrinterAt(plain, "192.168.1.50", 9100));
  EXPECT_FALSE(reachesPrinterAt(plain, "127.0.0.1", 9100));
  EXPECT_FALSE(reachesPrinterAt(plain, "192.168.1.50", 8080));

  const ServerOptions widened = parse({"--printer-networks", "127.0.0.1/32,192.168.7.0/24"});
  EXPECT_TRUE(reachesPrinterAt(widened, "127.0.0.1", 40123));
  EXPECT_TRUE(reachesPrinterAt(widened, "192.168.7.9", 8080));
  EXPECT_FALSE(reachesPrinterAt(widened, "192.168.1.50", 8080));
  EXPECT_FALSE(reachesPrinterAt(widened, "127.0.0.2", 40123));

  // From the environment, and a flag given as well replaces it.
  ::setenv("VENDRIKA_PRINTER_NETWORKS", "127.0.0.0/8", 1);
  EXPECT_TRUE(reachesPrinterAt(ServerOptions::fromEnvironment(), "127.0.0.9", 40123));
  const ServerOptions replaced = parse({"--printer-networks=10.9.0.0/16"});
  ::unsetenv("VENDRIKA_PRINTER_NETWORKS");
  EXPECT_FALSE(reachesPrinterAt(replaced, "127.0.0.9", 40123));
  EXPECT_TRUE(reachesPrinterAt(replaced, "10.9.1.1", 22));
}

}  // namespace
}  // namespace vendrika::server
