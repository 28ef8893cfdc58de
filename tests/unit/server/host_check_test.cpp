// Which hosts and origins the server answers, and what a console line can carry.
#include "src/server/host_check.h"
#include "src/server/http_policy.h"
#include "ui/runtime/console.h"

#include <gtest/gtest.h>

using namespace vendrika;
using namespace vendrika::server;

TEST(HostCheck, LoopbackIpLiteralsAndThePublicHostOnly) {
  struct Case {
    const char* host;
    const char* publicHost;
    bool own;
  } cases[] = {
      {"127.0.0.1:8080", "", true},
      {"localhost:8080", "", true},
      {"LOCALHOST", "", true},
      {"192.168.1.20:8080", "", true},
      {"[::1]:8080", "", true},
      {"pos.duka.ke", "pos.duka.ke", true},
      {"POS.duka.ke:443", "pos.duka.ke", true},
      {"attacker.example:8080", "", false},
      {"attacker.example", "pos.duka.ke", false},
      {"pos.duka.ke.attacker.example", "pos.duka.ke", false},
      {"", "", false},
      {"[::1", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isOwnHost(c.host, c.publicHost), c.own) << c.host;
}

TEST(HostCheck, LiveOriginMustBeThePageOfTheSameHost) {
  // Two things must hold: the host is the server's own, and the origin names that same host. An
  // origin that matches a foreign host still fails, and so does an empty one.
  EXPECT_TRUE(isOwnOrigin("127.0.0.1:8080", "http://127.0.0.1:8080", ""));
  EXPECT_TRUE(isOwnOrigin("pos.duka.ke", "https://pos.duka.ke", "pos.duka.ke"));
  EXPECT_FALSE(isOwnOrigin("127.0.0.1:8080", "http://evil.example", ""));
  EXPECT_FALSE(isOwnOrigin("127.0.0.1:8080", "", ""));
  EXPECT_FALSE(isOwnOrigin("evil.example", "http://evil.example", ""));
  // Scheme, port, path and query are dropped. Without a scheme there is no host to take, and the
  // answer is empty.
  EXPECT_EQ(hostOf("https://pos.duka.ke:8443/auth/reset?x=1"), "pos.duka.ke");
  EXPECT_EQ(hostOf("no scheme"), "");
}

TEST(HttpPolicy, BodyLimitsByRouteAndTheDeviceCookie) {
  // The larger limit needs both POST and a path that starts with /upload/, so a GET or
  // /x/upload/abc gets 1 MiB. The account pages match as whole paths, which is why
  // /auth/reset/more falls back to the shared room.
  const std::size_t upload = 10 << 20, other = 1 << 20;
  struct Case {
    const char* method;
    const char* path;
    std::size_t limit;
    BodyRoom room;
  } cases[] = {
      {"POST", "/upload/abc", upload, BodyRoom::Shared},
      {"GET", "/upload/abc", other, BodyRoom::Shared},
      {"POST", "/v1/add-store", other, BodyRoom::Shared},
      {"POST", "/x/upload/abc", other, BodyRoom::Shared},
      // The routes that must answer however busy the server is take small forms only.
      {"POST", "/c2b/confirm/secret", kAccountFormBytes, BodyRoom::MobileMoney},
      {"POST", "/c2b/validate/secret", kAccountFormBytes, BodyRoom::MobileMoney},
      {"POST", "/auth/reset", kAccountFormBytes, BodyRoom::AccountPages},
      {"POST", "/auth/verify", kAccountFormBytes, BodyRoom::AccountPages},
      {"POST", "/v1/change_owner/confirm", kAccountFormBytes, BodyRoom::AccountPages},
      {"POST", "/auth/reset/more", other, BodyRoom::Shared},
      {"POST", "/v1/change_owner", other, BodyRoom::Shared},
  };
  for (const auto& c : cases) {
    const BodyRule rule = bodyRule(c.method, c.path, upload, other);
    EXPECT_EQ(rule.limit, c.limit) << c.method << " " << c.path;
    EXPECT_EQ(rule.room, c.room) << c.method << " " << c.path;
  }
  EXPECT_EQ(cookieValue("a=1; vendrika_device=xyz; b=2", kDeviceCookie), "xyz");
  EXPECT_EQ(deviceCookie("id", true).find("; Secure") != std::string::npos, true);
  EXPECT_EQ(deviceCookie("id", false).find("Secure"), std::string::npos);
}

// Limits are shared out by client: an IPv4 address, or the /64 network of an IPv6 one.
TEST(HttpPolicy, ClientsAreAddressesOrTheirNetworks) {
  // The last 64 bits of an IPv6 address are dropped, so a device that changes address within its
  // network gets no new share. An IPv4 address written in IPv6 form counts as the plain IPv4 one.
  struct Case {
    const char* peer;
    const char* client;
  } cases[] = {
      {"192.168.1.20", "192.168.1.20"},
      {"::ffff:192.168.1.20", "192.168.1.20"},
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
      {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
      {"::1", "::/64"},
  };
  for (const auto& c : cases) EXPECT_EQ(clientOf(c.peer), c.client) << c.peer;
}

TEST(ConsoleLine, ControlCharactersAreEscapedAndLongTextCut) {
  // Left as it is, the line break would let the text pass for a console line of the server's own.
  EXPECT_EQ(runtime::consoleSafe("gone\nvendrika-server: forged"), "gone\\nvendrika-server: forged");
  // The length is given because a string built from the bare literal would end at the zero byte.
  EXPECT_EQ(runtime::consoleSafe(std::string("a\0b\x1b", 4)), "a\\x00b\\x1b");
  const std::string huge(900 * 1024, 'x');
  // The limit counts the text that is kept; the cut adds three characters after it.
  EXPECT_EQ(runtime::consoleSafe(huge).size(), runtime::kConsoleLineMax + 3);
}
