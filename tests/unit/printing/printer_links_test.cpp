// The printer links against printers faked on this machine: a loopback TCP printer that reads,
// one that never reads, a closed port, a port whose connection queue is full; the rule of the
// addresses a network printer may have; and a private D-Bus bus with a fake bluetoothd for the
// paired-device list.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "ui/printing/fake_printer_link.h"
#include "ui/printing/network_printer_address.h"
#include "ui/printing/printer_address_rule.h"
#include "ui/printing/printer_link.h"
#include "ui/printing/socket_io.h"

using namespace vendrika::printing;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

extern char** environ;

namespace {

Deadline in(std::chrono::milliseconds time) { return std::chrono::steady_clock::now() + time; }

// Every byte value, several times over, so a lost, repeated or reordered chunk shows.
std::string ticketOf(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return bytes;
}

std::string readUntilClosed(int fd) {
  std::string received;
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count <= 0) return received;
    received.append(buffer, static_cast<std::size_t>(count));
  }
}

// A TCP socket on 127.0.0.1 and a free port, bound but not yet listening.
SocketHandle boundLoopbackSocket(int receiveBuffer = 0) {
  SocketHandle socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // Set before listen so that accepted connections take it: the printer's small memory.
  if (receiveBuffer) ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return socket;
}

sockaddr_in addressOf(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  return address;
}

std::string portOf(int fd) { return std::to_string(ntohs(addressOf(fd).sin_port)); }

// The printers on this machine are reached only with loopback added to the rule, as a server
// started with --printer-networks 127.0.0.0/8,::1 reaches them.
PrinterAddressRule loopbackAllowed() {
  PrinterAddressRule rule;
  rule.allowNetwork(*parseIpNetwork("127.0.0.0/8")).allowNetwork(*parseIpNetwork("::1"));
  return rule;
}

// Whether a connection waits to be accepted on the listening socket `fd`.
bool hasWaitingConnection(int fd) {
  pollfd ready{fd, POLLIN, 0};
  return ::poll(&ready, 1, 0) == 1;
}

// A network printer that takes one connection and reads it to the end.
class ReadingPrinter {
 public:
  ReadingPrinter() : socket_(boundLoopbackSocket()) {
    ::listen(socket_.get(), 1);
    reader_ = std::thread([this] {
      const SocketHandle connection(::accept(socket_.get(), nullptr, nullptr));
      received_ = readUntilClosed(connection.get());
    });
  }
  ~ReadingPrinter() {
    if (reader_.joinable()) {
      ::shutdown(socket_.get(), SHUT_RDWR);  // wakes an accept that never got a connection
      reader_.join();
    }
  }
  std::string port() const { return portOf(socket_.get()); }
  std::string received() {
    reader_.join();
    return received_;
  }

 private:
  SocketHandle socket_;
  std::string received_;
  std::thread reader_;
};

// A port whose connection queue is full: the kernel drops further connection requests unanswered,
// as a printer that is switched off does.
struct SilentPort {
  SocketHandle listener = boundLoopbackSocket();
  std::vector<SocketHandle> waiting;

  SilentPort() {
    ::listen(listener.get(), 0);
    const sockaddr_in address = addressOf(listener.get());
    for (int attempt = 0; attempt < 16; ++attempt) {
      SocketHandle client(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
      if (connectBefore(client.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address,
                        in(200ms)) == ETIMEDOUT)
        return;
      waiting.push_back(std::move(client));
    }
    ADD_FAILURE() << "the connection queue never filled";
  }
};

// ---- socket helpers -------------------------------------------------------------------------

TEST(SocketIo, ConnectSucceedsIsRefusedOrGivesUpAtTheDeadline) {
  const SocketHandle listening = boundLoopbackSocket();
  ::listen(listening.get(), 4);
  const SocketHandle closedPort = boundLoopbackSocket();  // bound, not listening: refuses
  const SilentPort silent;

  struct Case {
    const char* target;
    int port;
    int expected;
  };
  for (const Case& c : {Case{"listening", listening.get(), 0}, Case{"closed", closedPort.get(), ECONNREFUSED},
                        Case{"silent", silent.listener.get(), ETIMEDOUT}}) {
    SCOPED_TRACE(c.target);
    const sockaddr_in address = addressOf(c.port);
    const SocketHandle client(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    EXPECT_EQ(
        connectBefore(client.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address, in(300ms)),
        c.expected);
  }
}

TEST(SocketIo, WriteAllDeliversEveryByteOrStopsWithTheReason) {
  enum class Peer { reads, neverReads, closed };
  struct Case {
    const char* name;
    Peer peer;
    bool blocking;
    int expected;
  };
  for (const Case& c : {Case{"reader, non-blocking socket", Peer::reads, false, 0},
                        Case{"reader, blocking socket", Peer::reads, true, 0},
                        // A blocking socket must not stall in send() past the deadline.
                        Case{"never reads, blocking socket", Peer::neverReads, true, ETIMEDOUT},
                        Case{"never reads, non-blocking socket", Peer::neverReads, false, ETIMEDOUT},
                        // No SIGPIPE: it would end this test program.
                        Case{"gone", Peer::closed, false, EPIPE}}) {
    SCOPED_TRACE(c.name);
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    SocketHandle writer(ends[0]);
    SocketHandle peer(ends[1]);
    if (!c.blocking) ::fcntl(writer.get(), F_SETFL, O_NONBLOCK);
    // A small buffer makes the write go in many pieces.
    const int small = 4096;
    ::setsockopt(writer.get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    if (c.peer == Peer::closed) peer = SocketHandle();

    const std::string ticket = ticketOf(3 << 20);
    std::string received;
    std::thread reader;
    if (c.peer == Peer::reads) reader = std::thread([&] { received = readUntilClosed(peer.get()); });
    EXPECT_EQ(writeAllBefore(writer.get(), ticket, in(c.peer == Peer::reads ? 20s : 300ms)), c.expected);
    writer = SocketHandle();
    if (reader.joinable()) {
      reader.join();
      EXPECT_TRUE(received == ticket) << received.size() << " of " << ticket.size() << " bytes arrived";
    }
  }
}

// ---- network printers -----------------------------------------------------------------------

TEST(NetworkPrinterAddress, TakesHostAndPortWithTheRawPortAsDefault) {
  struct Case {
    const char* text;
    std::optional<NetworkPrinterAddress> expected;
    const char* shown;
  };
  const Case cases[] = {
      {"10.0.0.5", NetworkPrinterAddress{"10.0.0.5", 9100}, "10.0.0.5:9100"},
      {"10.0.0.5:9101", NetworkPrinterAddress{"10.0.0.5", 9101}, "10.0.0.5:9101"},
      {"printer-1.local:65535", NetworkPrinterAddress{"printer-1.local", 65535}, "printer-1.local:65535"},
      {"[::1]:9100", NetworkPrinterAddress{"::1", 9100}, "[::1]:9100"},
      {"[fe80::1]", NetworkPrinterAddress{"fe80::1", 9100}, "[fe80::1]:9100"},
      {"fe80::1", NetworkPrinterAddress{"fe80::1", 9100}, "[fe80::1]:9100"},
      {"", std::nullopt, ""},
      {":9100", std::nullopt, ""},
      {"10.0.0.5:", std::nullopt, ""},
      {"10.0.0.5:0", std::nullopt, ""},
      {"10.0.0.5:65536", std::nullopt, ""},
      {"10.0.0.5:91a0", std::nullopt, ""},
      {"10.0.0.5:+9100", std::nullopt, ""},
      {"10.0.0.5:-1", std::nullopt, ""},
      {" 10.0.0.5", std::nullopt, ""},
      {"10.0.0.5 :9100", std::nullopt, ""},
      {"http://10.0.0.5", std::nullopt, ""},
      {"host:9100:1", std::nullopt, ""},
      {"[::1", std::nullopt, ""},
      {"[::1]9100", std::nullopt, ""},
      {"[10.0.0.5]:9100", std::nullopt, ""},
      {"[]:9100", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parseNetworkPrinterAddress(c.text);
    EXPECT_EQ(parsed, c.expected);
    if (parsed) {
      EXPECT_EQ(parsed->text(), c.shown);
    }
  }
}

TEST(NetworkLink, DeliversTheTicketExactly) {
  // "localhost" may resolve to ::1 first, where nothing listens: the link goes on to 127.0.0.1.
  for (const std::string host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    ReadingPrinter printer;
    const std::string ticket = ticketOf(1 << 20);
    makeNetworkLink(loopbackAllowed())->send(host + ":" + printer.port(), ticket);
    EXPECT_TRUE(printer.received() == ticket);
  }
}

// Whether the port is closed, silent, not allowed or the name unknown, the member hears the same:
// anything more would tell a prober what listens behind an address.
std::string cannotReach(const std::string& address) {
  return "Cannot reach the printer at " + address + ": check that it is switched on and that its address is right";
}

TEST(NetworkLink, FailsWithAReasonNamingThePrinter) {
  const PrinterTimeouts timeouts{300ms, 300ms};
  const SocketHandle closedPort = boundLoopbackSocket();
  const SilentPort silent;
  // Accepts connections but never reads them; its small buffer fills at once.
  const SocketHandle stuck = boundLoopbackSocket(4096);
  ::listen(stuck.get(), 4);

  struct Case {
    std::string address;
    std::string ticket;
    std::string error;
  };
  const std::string closed = "127.0.0.1:" + portOf(closedPort.get());
  const std::string unanswered = "127.0.0.1:" + portOf(silent.listener.get());
  const std::string full = "127.0.0.1:" + portOf(stuck.get());
  const Case cases[] = {
      {closed, "x", cannotReach(closed)},
      {unanswered, "x", cannotReach(unanswered)},
      {"no-such-printer.invalid:9100", "x", cannotReach("no-such-printer.invalid:9100")},
      // More than the buffers of both ends hold.
      {full, ticketOf(16 << 20), "The printer at " + full + " did not take the ticket within 0.3 s"},
      // Fits this machine's send buffer but not the printer's: written is not yet taken.
      {full, ticketOf(200 << 10), "The printer at " + full + " did not take the ticket within 0.3 s"},
      {"10.0.0.5:port", "x", "Not a printer address: 10.0.0.5:port"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    try {
      makeNetworkLink(loopbackAllowed(), timeouts)->send(c.address, c.ticket);
      ADD_FAILURE() << "the send succeeded";
    } catch (const PrinterError& error) {
      EXPECT_EQ(std::string(error.what()), c.error);
    }
  }
}

// A member types the address, so by default the server connects only where a shop's printer can
// be: a listening service on this machine is not reached by its address, by a name that resolves
// to it, nor by the IPv4-mapped or unspecified forms of it; and it hears the same as a closed port.
TEST(NetworkLink, ReachesNoAddressTheRuleDoesNotAllow) {
  const SocketHandle listening = boundLoopbackSocket();
  ASSERT_EQ(::listen(listening.get(), 4), 0);
  const std::string port = portOf(listening.get());
  for (const std::string& address : {"127.0.0.1:" + port, "localhost:" + port, "[::ffff:127.0.0.1]:" + port,
                                    "0.0.0.0:" + port, std::string("127.0.0.1:9100")}) {
    SCOPED_TRACE(address);
    try {
      makeNetworkLink(PrinterAddressRule(), {300ms, 300ms})->send(address, "GET /admin HTTP/1.1\r\n\r\n");
      ADD_FAILURE() << "the send succeeded";
    } catch (const PrinterError& error) {
      EXPECT_EQ(std::string(error.what()), cannotReach(parseNetworkPrinterAddress(address)->text()));
    }
    EXPECT_FALSE(hasWaitingConnection(listening.get())) << "the server connected to " << address;
  }
  // The deployment's setting opens loopback: the same listener is reached.
  makeNetworkLink(loopbackAllowed(), {300ms, 300ms})->send("127.0.0.1:" + port, "x");
  EXPECT_TRUE(hasWaitingConnection(listening.get()));
}

TEST(PrinterAddressRule, AllowsTheShopsNetworksOnPrintingPortsAndWhatTheDeploymentAdds) {
  struct Case {
    const char* address;
    std::uint16_t port;
    bool byDefault;
    bool widened;  // with 127.0.0.0/8 and fd00:1::/32 added
  };
  const Case cases[] = {
      {"10.0.0.5", 9100, true, true},          {"10.255.255.255", 9109, true, true},
      {"10.0.0.5", 9110, false, false},        {"10.0.0.5", 9099, false, false},
      {"10.0.0.5", 80, false, false},          {"10.0.0.5", 515, true, true},
      {"10.0.0.5", 631, true, true},           {"10.0.0.5", 6379, false, false},
      {"172.16.0.1", 9100, true, true},        {"172.31.255.255", 9100, true, true},
      {"172.15.255.255", 9100, false, false},  {"172.32.0.0", 9100, false, false},
      {"192.168.1.50", 9100, true, true},      {"192.169.0.1", 9100, false, false},
      {"169.254.10.20", 9100, true, true},     {"169.254.169.254", 80, false, false},
      {"127.0.0.1", 9100, false, true},        {"127.0.0.1", 6379, false, true},
      {"0.0.0.0", 9100, false, false},         {"8.8.8.8", 9100, false, false},
      {"255.255.255.255", 9100, false, false}, {"::1", 9100, false, false},
      {"::", 9100, false, false},              {"fd12:3456::1", 9100, true, true},
      {"fc00::1", 631, true, true},            {"fe80::1", 9100, true, true},
      {"febf::1", 9100, true, true},           {"fec0::1", 9100, false, false},
      {"2001:db8::1", 9100, false, false},     {"::ffff:10.0.0.5", 9100, true, true},
      {"::ffff:127.0.0.1", 9100, false, true}, {"::ffff:8.8.8.8", 9100, false, false},
      {"64:ff9b::a00:5", 9100, false, false},  {"fd00:1::5", 22, false, true},
  };
  PrinterAddressRule widened;
  widened.allowNetwork(*parseIpNetwork("127.0.0.0/8")).allowNetwork(*parseIpNetwork("fd00:1::/32"));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address) + " port " + std::to_string(c.port));
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (auto* ipv4 = reinterpret_cast<sockaddr_in*>(&storage); inet_pton(AF_INET, c.address, &ipv4->sin_addr) == 1) {
      ipv4->sin_family = AF_INET;
      ipv4->sin_port = htons(c.port);
      length = sizeof(sockaddr_in);
    } else {
      auto* ipv6 = reinterpret_cast<sockaddr_in6*>(&storage);
      ASSERT_EQ(inet_pton(AF_INET6, c.address, &ipv6->sin6_addr), 1);
      ipv6->sin6_family = AF_INET6;
      ipv6->sin6_port = htons(c.port);
      length = sizeof(sockaddr_in6);
    }
    const auto* address = reinterpret_cast<const sockaddr*>(&storage);
    EXPECT_EQ(PrinterAddressRule().allows(address, length), c.byDefault);
    EXPECT_EQ(widened.allows(address, length), c.widened);
  }
  sockaddr unixAddress{};
  unixAddress.sa_family = AF_UNIX;
  EXPECT_FALSE(widened.allows(&unixAddress, sizeof unixAddress));
}

TEST(IpNetwork, ParsesRangesAndSingleAddresses) {
  // An address in the IPv4-mapped form it is compared in.
  const auto mapped = [](const char* ipv4) {
    std::array<std::uint8_t, 16> bytes{};
    bytes[10] = bytes[11] = 0xFF;
    inet_pton(AF_INET, ipv4, bytes.data() + 12);
    return bytes;
  };
  struct Case {
    const char* network;
    const char* address;
    bool contained;
  };
  const Case cases[] = {
      {"127.0.0.0/8", "127.200.1.1", true}, {"127.0.0.0/8", "128.0.0.1", false},
      {"10.1.255.255/16", "10.1.0.7", true}, {"10.1.0.0/16", "10.2.0.7", false},
      {"172.16.0.0/12", "172.31.0.1", true}, {"172.16.0.0/12", "172.32.0.1", false},
      {"127.0.0.1", "127.0.0.1", true},     {"127.0.0.1", "127.0.0.2", false},
      {"0.0.0.0/0", "8.8.8.8", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.network) + " " + c.address);
    const auto network = parseIpNetwork(c.network);
    ASSERT_TRUE(network);
    EXPECT_EQ(network->contains(mapped(c.address)), c.contained);
  }
  EXPECT_EQ(parseIpNetwork("fe80::/10")->prefixLength, 10);
  EXPECT_EQ(parseIpNetwork("::1")->prefixLength, 128);
  for (const char* bad : {"", "/8", "127.0.0.0/", "127.0.0.0/33", "::/129", "127.0.0.0/-1", "127.0.0.0/8x",
                          "127.0.0.0/8/", "localhost", "127.1", "10.0.0.0/ 8", " 10.0.0.0/8", "10.0.0.0/0008"})
    EXPECT_EQ(parseIpNetwork(bad), std::nullopt) << bad;
}

TEST(NetworkLink, ListsNoPrinters) { EXPECT_TRUE(makeNetworkLink()->listPrinters().empty()); }

// ---- Bluetooth printers ---------------------------------------------------------------------

// Points the system bus at `address` for one test.
class SystemBusAt {
 public:
  explicit SystemBusAt(const std::string& address) {
    if (const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) old_ = old;
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
  }
  ~SystemBusAt() {
    if (old_)
      ::setenv("DBUS_SYSTEM_BUS_ADDRESS", old_->c_str(), 1);
    else
      ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }

 private:
  std::optional<std::string> old_;
};

// A private message bus (a dbus-daemon of its own) on which a test can stand in for bluetoothd.
class PrivateBus {
 public:
  PrivateBus() {
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // It complains on stderr when it may not raise its file limit, which does not matter here.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>("--session"),
                    const_cast<char*>("--nofork"), const_cast<char*>("--print-address"), nullptr};
    if (posix_spawnp(&daemon_, "dbus-daemon", &actions, nullptr, argv, environ) != 0) daemon_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (daemon_ > 0) {
      FILE* printed = ::fdopen(out[0], "r");
      char line[1024] = {};
      if (std::fgets(line, sizeof line, printed)) address_ = std::string(line, std::strcspn(line, "\n"));
      std::fclose(printed);
    } else {
      ::close(out[0]);
    }
  }
  ~PrivateBus() {
    if (daemon_ > 0) {
      ::kill(daemon_, SIGTERM);
      ::waitpid(daemon_, nullptr, 0);
    }
  }
  const std::string& address() const { return address_; }  // empty when no bus could start

 private:
  pid_t daemon_ = -1;
  std::string address_;
};

// Answers GetManagedObjects on "/" as bluetoothd does, with the objects a test gives.
class FakeBlueZ {
 public:
  FakeBlueZ(const std::string& busAddress, const char* objects) {
    objects_ = g_variant_ref_sink(
        g_variant_parse(G_VARIANT_TYPE("a{oa{sa{sv}}}"), objects, nullptr, nullptr, nullptr));
    bus_ = g_dbus_connection_new_for_address_sync(
        busAddress.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    node_ = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.DBus.ObjectManager'><method name='GetManagedObjects'>"
        "<arg type='a{oa{sa{sv}}}' direction='out'/></method></interface></node>",
        nullptr);
    // Calls are dispatched on the context current at registration: this object's own loop.
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    g_main_context_push_thread_default(context_);
    static const GDBusInterfaceVTable vtable{&FakeBlueZ::answer, nullptr, nullptr, {}};
    registration_ =
        g_dbus_connection_register_object(bus_, "/", node_->interfaces[0], &vtable, this, nullptr, nullptr);
    g_main_context_pop_thread_default(context_);
    loop_thread_ = std::thread([this] { g_main_loop_run(loop_); });
    GVariant* owned = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.bluez", 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    EXPECT_NE(owned, nullptr);
    if (owned) g_variant_unref(owned);
  }
  ~FakeBlueZ() {
    g_main_loop_quit(loop_);
    loop_thread_.join();
    g_dbus_connection_unregister_object(bus_, registration_);
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
    g_dbus_node_info_unref(node_);
    g_variant_unref(objects_);
  }

 private:
  static void answer(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                     GDBusMethodInvocation* invocation, gpointer self) {
    GVariant* objects = static_cast<FakeBlueZ*>(self)->objects_;
    g_dbus_method_invocation_return_value(invocation, g_variant_new_tuple(&objects, 1));
  }

  GVariant* objects_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  guint registration_ = 0;
  std::thread loop_thread_;
};

TEST(BluetoothLink, ListsNothingWithoutBlueZ) {
  const PrivateBus bus;
  std::vector<std::string> buses = {"unix:path=/nonexistent/system_bus_socket"};
  if (!bus.address().empty()) buses.push_back(bus.address());  // a bus where bluetoothd does not run
  for (const std::string& address : buses) {
    SCOPED_TRACE(address);
    const SystemBusAt system(address);
    EXPECT_TRUE(makeBluetoothLink()->listPrinters().empty());
  }
}

TEST(BluetoothLink, ListsThePairedDevicesByTheirBestName) {
  const PrivateBus bus;
  if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon is not installed";
  const FakeBlueZ bluez(bus.address(), R"({
    '/': {'org.freedesktop.DBus.Introspectable': {}},
    '/org/bluez/hci0': {'org.bluez.Adapter1': {'Address': <'00:1A:7D:DA:71:13'>, 'Powered': <true>}},
    '/org/bluez/hci0/dev_1': {'org.bluez.Device1': {'Address': <'66:22:11:00:00:01'>, 'Alias': <'Kitchen'>,
                                                    'Name': <'PT-210'>, 'Paired': <true>}},
    '/org/bluez/hci0/dev_2': {'org.bluez.Device1': {'Address': <'66:22:11:00:00:02'>, 'Name': <'MTP-II'>,
                                                    'Paired': <true>}},
    '/org/bluez/hci0/dev_3': {'org.bluez.Device1': {'Address': <'66:22:11:00:00:03'>, 'Paired': <true>}},
    '/org/bluez/hci0/dev_4': {'org.bluez.Device1': {'Address': <'66:22:11:00:00:04'>, 'Alias': <'Phone'>,
                                                    'Paired': <false>}},
    '/org/bluez/hci0/dev_5': {'org.bluez.Device1': {'Address': <'66:22:11:00:00:05'>, 'Alias': <'Odd'>,
                                                    'Paired': <'yes'>}},
    '/org/bluez/hci0/dev_6': {'org.bluez.Device1': {'Address': <'66:22:11:00:00:06'>, 'Alias': <'Unknown'>}},
    '/org/bluez/hci0/dev_7': {'org.bluez.Device1': {'Alias': <'No address'>, 'Paired': <true>}},
    '/org/bluez/hci0/dev_8': {'org.bluez.Battery1': {'Percentage': <byte 80>}}
  })");
  const SystemBusAt system(bus.address());
  const std::vector<PrinterDevice> expected = {
      {"66:22:11:00:00:03", "66:22:11:00:00:03"},
      {"Kitchen", "66:22:11:00:00:01"},
      {"MTP-II", "66:22:11:00:00:02"},
  };
  EXPECT_EQ(makeBluetoothLink()->listPrinters(), expected);
}

TEST(BluetoothLink, RefusesWhatIsNotABluetoothAddress) {
  for (const std::string address : {"", "00:11:22:33:44", "00:11:22:33:44:GG", "00-11-22-33-44-55",
                                    "00:11:22:33:44:55:66", "10.0.0.5:9100"}) {
    SCOPED_TRACE(address);
    try {
      makeBluetoothLink()->send(address, "x");
      ADD_FAILURE() << "the send succeeded";
    } catch (const PrinterError& error) {
      EXPECT_EQ(std::string(error.what()), "Not a Bluetooth address: " + address);
    }
  }
}

// This machine has no Bluetooth adapter: the send fails with a reason, it neither hangs nor crashes.
TEST(BluetoothLink, SendWithoutAnAdapterFailsWithAReason) {
  try {
    makeBluetoothLink({300ms, 300ms})->send("00:11:22:33:44:55", "x");
    ADD_FAILURE() << "the send succeeded";
  } catch (const PrinterError& error) {
    EXPECT_THAT(std::string(error.what()), HasSubstr("Bluetooth"));
  }
}

// ---- the fake for page tests ----------------------------------------------------------------

TEST(FakePrinterLink, RecordsSendsFromManyThreadsAndFailsOnRequest) {
  FakePrinterLink link;
  link.setPrinters({{"Kitchen", "66:22:11:00:00:01"}});
  EXPECT_EQ(link.listPrinters(), (std::vector<PrinterDevice>{{"Kitchen", "66:22:11:00:00:01"}}));

  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i)
    workers.emplace_back([&link, i] {
      for (int j = 0; j < 100; ++j) link.send("printer" + std::to_string(i), std::to_string(j));
    });
  for (auto& worker : workers) worker.join();
  const auto sent = link.sent();
  ASSERT_EQ(sent.size(), 400u);
  // Each thread's sends are kept whole and in their order.
  std::vector<int> next(4, 0);
  for (const auto& each : sent) {
    const int thread = each.printerId.back() - '0';
    EXPECT_EQ(each.bytes, std::to_string(next[thread]++));
  }

  link.failSends("connection refused");
  link.failListing("Bluetooth is off");
  EXPECT_THROW(link.send("p", "lost"), PrinterError);
  EXPECT_THROW(link.listPrinters(), PrinterError);
  EXPECT_EQ(link.sent().size(), 400u);
  link.failSends(std::nullopt);
  link.send("p", "again");
  EXPECT_EQ(link.sent().back(), (FakePrinterLink::Sent{"p", "again"}));
}

}  // namespace
