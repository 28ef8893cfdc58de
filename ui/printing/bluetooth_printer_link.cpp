// Bluetooth printing through BlueZ: the paired devices come from bluetoothd's D-Bus objects, the
// ticket goes over RFCOMM to the printer's serial-port service.
#include <bluetooth/bluetooth.h>
#include <bluetooth/hci.h>
#include <bluetooth/hci_lib.h>
#include <bluetooth/rfcomm.h>
#include <bluetooth/sdp.h>
#include <bluetooth/sdp_lib.h>
#include <gio/gio.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <tuple>

#include "ui/printing/printer_link.h"
#include "ui/printing/socket_io.h"

namespace vendrika::printing {

namespace {

using std::chrono::steady_clock;

// bluetoothd answers at once when it runs; a longer wait only delays the printer settings page.
constexpr int kBusTimeoutMs = 3000;
// The channel printers without a serial-port service record listen on.
constexpr std::uint8_t kDefaultChannel = 1;

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GVariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using Variant = std::unique_ptr<GVariant, GVariantUnref>;

std::string stringProperty(GVariant* properties, const char* name) {
  const Variant value(g_variant_lookup_value(properties, name, G_VARIANT_TYPE_STRING));
  return value ? g_variant_get_string(value.get(), nullptr) : "";
}

// The paired devices among BlueZ's objects (a{oa{sa{sv}}}: path → interface → property → value).
std::vector<PrinterDevice> pairedDevices(GVariant* objects) {
  std::vector<PrinterDevice> devices;
  GVariantIter iterator;
  g_variant_iter_init(&iterator, objects);
  const gchar* path = nullptr;
  GVariant* interfaces = nullptr;
  while (g_variant_iter_loop(&iterator, "{&o@a{sa{sv}}}", &path, &interfaces)) {
    const Variant device(g_variant_lookup_value(interfaces, "org.bluez.Device1", G_VARIANT_TYPE("a{sv}")));
    if (!device) continue;
    const Variant paired(g_variant_lookup_value(device.get(), "Paired", G_VARIANT_TYPE_BOOLEAN));
    const std::string address = stringProperty(device.get(), "Address");
    if (!paired || !g_variant_get_boolean(paired.get()) || address.empty()) continue;
    std::string name = stringProperty(device.get(), "Alias");
    if (name.empty()) name = stringProperty(device.get(), "Name");
    if (name.empty()) name = address;
    devices.push_back({std::move(name), address});
  }
  std::sort(devices.begin(), devices.end(), [](const PrinterDevice& a, const PrinterDevice& b) {
    return std::tie(a.name, a.id) < std::tie(b.name, b.id);
  });
  return devices;
}

// A connection of its own rather than the shared system-bus singleton: that one ends the whole
// process when the bus goes away, and a server must outlive a restarted bluetoothd or D-Bus.
std::unique_ptr<GDBusConnection, GObjectUnref> openSystemBus() {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  if (!address) return nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  return std::unique_ptr<GDBusConnection, GObjectUnref>(bus);
}

std::vector<PrinterDevice> listPairedDevices() {
  const auto bus = openSystemBus();
  if (!bus) return {};
  const Variant reply(g_dbus_connection_call_sync(
      bus.get(), "org.bluez", "/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", nullptr,
      G_VARIANT_TYPE("(a{oa{sa{sv}}})"), G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, nullptr));
  g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
  if (!reply) return {};
  const Variant objects(g_variant_get_child_value(reply.get(), 0));
  return pairedDevices(objects.get());
}

// Where an SDP search stands; its callback fills it in.
struct ChannelSearch {
  bool done = false;
  std::optional<std::uint8_t> channel;
};

// Reads the RFCOMM channel of the first serial-port record in an attribute-search response.
void onSearchAnswered(std::uint8_t type, std::uint16_t status, std::uint8_t* response, std::size_t size,
                      void* data) {
  auto& search = *static_cast<ChannelSearch*>(data);
  search.done = true;
  if (status == 0xffff || type == SDP_ERROR_RSP || !response) return;
  std::uint8_t sequenceType = 0;
  int sequenceSize = 0;
  int left = static_cast<int>(size);
  const int header = sdp_extract_seqtype(response, left, &sequenceType, &sequenceSize);
  if (header <= 0) return;
  response += header;
  left -= header;
  while (left > 0 && !search.channel) {
    int used = 0;
    sdp_record_t* record = sdp_extract_pdu(response, left, &used);
    if (!record || used <= 0) {
      if (record) sdp_record_free(record);
      return;
    }
    sdp_list_t* protocols = nullptr;
    if (sdp_get_access_protos(record, &protocols) == 0) {
      const int channel = sdp_get_proto_port(protocols, RFCOMM_UUID);
      if (channel > 0 && channel <= 30) search.channel = static_cast<std::uint8_t>(channel);
      sdp_list_foreach(protocols, reinterpret_cast<sdp_list_func_t>(sdp_list_free), nullptr);
      sdp_list_free(protocols, nullptr);
    }
    sdp_record_free(record);
    response += used;
    left -= used;
  }
}

// Asks the printer's SDP server for its serial-port channel, giving up at `deadline`. The
// library's blocking search waits up to 20 s per answer, so the asynchronous calls are driven
// here with poll instead.
std::optional<std::uint8_t> serialPortChannel(const bdaddr_t& printer, Deadline deadline) {
  const bdaddr_t anyAdapter{};
  const std::unique_ptr<sdp_session_t, decltype(&sdp_close)> session(
      sdp_connect(&anyAdapter, &printer, SDP_NON_BLOCKING), &sdp_close);
  if (!session) return std::nullopt;
  const int fd = sdp_get_socket(session.get());
  pollfd connected{fd, POLLOUT, 0};
  if (::poll(&connected, 1, millisecondsLeft(deadline)) != 1) return std::nullopt;
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0 || error) return std::nullopt;

  ChannelSearch search;
  if (sdp_set_notify(session.get(), &onSearchAnswered, &search) < 0) return std::nullopt;
  uuid_t serialPort;
  sdp_uuid16_create(&serialPort, SERIAL_PORT_SVCLASS_ID);
  std::uint32_t allAttributes = 0x0000ffff;
  sdp_list_t* services = sdp_list_append(nullptr, &serialPort);
  sdp_list_t* attributes = sdp_list_append(nullptr, &allAttributes);
  const int asked = sdp_service_search_attr_async(session.get(), services, SDP_ATTR_REQ_RANGE, attributes);
  sdp_list_free(services, nullptr);
  sdp_list_free(attributes, nullptr);
  if (asked < 0) return std::nullopt;
  while (!search.done) {
    pollfd answered{fd, POLLIN, 0};
    if (::poll(&answered, 1, millisecondsLeft(deadline)) != 1) return std::nullopt;
    if (sdp_process(session.get()) < 0) break;
  }
  return search.channel;
}

bool noBluetooth(int error) {
  return error == EAFNOSUPPORT || error == EPROTONOSUPPORT || error == ESOCKTNOSUPPORT ||
         error == EPFNOSUPPORT;
}

class BluetoothPrinterLink final : public PrinterLink {
 public:
  explicit BluetoothPrinterLink(PrinterTimeouts timeouts) : timeouts_(timeouts) {}

  std::vector<PrinterDevice> listPrinters() override { return listPairedDevices(); }

  void send(const std::string& printerId, const std::string& bytes) override {
    if (bachk(printerId.c_str()) < 0) throw PrinterError("Not a Bluetooth address: " + printerId);
    bdaddr_t printer;
    str2ba(printerId.c_str(), &printer);

    SocketHandle socket(::socket(AF_BLUETOOTH, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, BTPROTO_RFCOMM));
    if (!socket.valid()) {
      if (noBluetooth(errno)) throw PrinterError("This machine has no Bluetooth");
      throw PrinterError("Bluetooth cannot be used on this machine: " + errorText(errno));
    }
    if (hci_get_route(nullptr) < 0)
      throw PrinterError("Bluetooth is off, or this machine has no Bluetooth adapter");

    const std::string cannotReach = "Cannot reach the Bluetooth printer " + printerId + ": ";
    // The service search and the connection share the one connect timeout.
    const Deadline connectDeadline = steady_clock::now() + timeouts_.connect;
    sockaddr_rc remote{};
    remote.rc_family = AF_BLUETOOTH;
    remote.rc_bdaddr = printer;
    remote.rc_channel = serialPortChannel(printer, connectDeadline).value_or(kDefaultChannel);
    const int refused = connectBefore(socket.get(), reinterpret_cast<const sockaddr*>(&remote), sizeof remote,
                                      connectDeadline);
    if (refused == ETIMEDOUT)
      throw PrinterError(cannotReach + "it did not answer within " + secondsText(timeouts_.connect));
    if (refused) throw PrinterError(cannotReach + errorText(refused));

    const Deadline writeDeadline = steady_clock::now() + timeouts_.write;
    const int error = writeAllBefore(socket.get(), bytes, writeDeadline);
    const std::string printerName = "The Bluetooth printer " + printerId;
    if (error == ETIMEDOUT)
      throw PrinterError(printerName + " did not take the ticket within " + secondsText(timeouts_.write));
    if (error) throw PrinterError(printerName + " stopped taking the ticket: " + errorText(error));
    // Closing waits, within what is left of the write timeout, for the link to send what is
    // still queued and close, so the end of the ticket is not cut off.
    const linger drain{1, std::max(1, (millisecondsLeft(writeDeadline) + 999) / 1000)};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_LINGER, &drain, sizeof drain);
  }

 private:
  PrinterTimeouts timeouts_;
};

}  // namespace

std::unique_ptr<PrinterLink> makeBluetoothLink(PrinterTimeouts timeouts) {
  return std::make_unique<BluetoothPrinterLink>(timeouts);
}

}  // namespace vendrika::printing
