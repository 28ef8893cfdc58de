#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "src/server/server.h"

namespace vendrika::server {
namespace {

ServerOptions parse(std::vector<std::string> args) {
  args.insert(args.begin(), "vendrika-server");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  return ServerOptions::fromCommandLine(static_cast<int>(argv.size()), argv.data());
}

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
  };
  for (const auto& c : cases) {
    const std::string message = refusal(c.args);
    EXPECT_NE(message.find(c.message), std::string::npos) << c.args[0] << ": " << message;
    EXPECT_NE(message.find("usage: vendrika-server"), std::string::npos) << c.args[0];
  }
  EXPECT_EQ(refusal({"--help"}).find("GOOGLE"), std::string::npos);
}

}  // namespace
}  // namespace vendrika::server
