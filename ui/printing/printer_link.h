#pragma once
// The way bytes reach a receipt printer: a Bluetooth serial link to a paired printer, or a
// network printer's raw port. Every call blocks for the printer, within its timeouts, so it runs
// on the worker pool, never on the event thread. Failures are thrown as PrinterError with a
// reason a shopkeeper can act on ("Bluetooth is off, or ...", "the printer did not take the
// ticket in 10 s"); a network printer that cannot be reached is said to be so in one way,
// whatever the reason, so that the message tells nothing about the addresses a member may type.
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/printing/printer_address_rule.h"

namespace vendrika::printing {

struct PrinterError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A printer as a link offers it: `id` is what send() takes (a Bluetooth address
// "00:11:22:33:44:55", or "host:port" for a network printer).
struct PrinterDevice {
  std::string name;
  std::string id;
  bool operator==(const PrinterDevice&) const = default;
};

struct PrinterTimeouts {
  std::chrono::milliseconds connect{5000};
  // For the whole ticket to be taken by the printer.
  std::chrono::milliseconds write{10000};
};

class PrinterLink {
 public:
  virtual ~PrinterLink() = default;
  // The printers this link can reach without being told an address (Bluetooth: the paired ones).
  // No adapter or no Bluetooth service gives an empty list, not an error.
  virtual std::vector<PrinterDevice> listPrinters() = 0;
  // Connects to `printerId`, writes all of `bytes`, and disconnects. Returns once the printer took
  // every byte; throws PrinterError otherwise.
  virtual void send(const std::string& printerId, const std::string& bytes) = 0;
};

// BlueZ: paired devices from its D-Bus objects, RFCOMM to the printer's serial-port channel (from
// SDP, else channel 1).
std::unique_ptr<PrinterLink> makeBluetoothLink(PrinterTimeouts timeouts = {});
// Raw TCP to "host:port" (port 9100 when none is given), at an address `rule` allows. Lists nothing.
std::unique_ptr<PrinterLink> makeNetworkLink(PrinterAddressRule rule = {}, PrinterTimeouts timeouts = {});

// The printer links of a server: real ones, or fakes in tests.
struct PrinterLinks {
  std::shared_ptr<PrinterLink> bluetooth;
  std::shared_ptr<PrinterLink> network;
  static PrinterLinks real(PrinterAddressRule networkPrinters = {}) {
    return {makeBluetoothLink(), makeNetworkLink(std::move(networkPrinters))};
  }
};

}  // namespace vendrika::printing
