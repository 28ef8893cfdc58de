// Raw TCP printing: the ticket's bytes go to the printer's raw port as they are, and only to an
// address the server's rule allows.
#include <linux/sockios.h>
#include <netdb.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <thread>

#include "ui/printing/network_printer_address.h"
#include "ui/printing/printer_address_rule.h"
#include "ui/printing/printer_link.h"
#include "ui/printing/socket_io.h"

namespace vendrika::printing {

namespace {

using std::chrono::steady_clock;

// Waits until the printer has acknowledged every byte written, so success means the printer
// holds the ticket, not that it sits in this machine's send buffer.
int waitUntilAcknowledged(int fd, Deadline deadline) {
  for (;;) {
    int queued = 0;
    if (::ioctl(fd, SIOCOUTQ, &queued) < 0) return errno;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) < 0) return errno;
    // A reset connection drops its queue: its error tells it apart from a delivered ticket.
    if (error) return error;
    if (queued == 0) return 0;
    const int left = millisecondsLeft(deadline);
    if (left == 0) return ETIMEDOUT;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, 5)));
  }
}

class NetworkPrinterLink final : public PrinterLink {
 public:
  NetworkPrinterLink(PrinterAddressRule rule, PrinterTimeouts timeouts) : rule_(std::move(rule)), timeouts_(timeouts) {}

  std::vector<PrinterDevice> listPrinters() override { return {}; }

  void send(const std::string& printerId, const std::string& bytes) override {
    const auto address = parseNetworkPrinterAddress(printerId);
    if (!address) throw PrinterError("Not a printer address: " + printerId);
    const std::string name = address->text();
    const SocketHandle socket = connect(*address, name);
    const Deadline deadline = steady_clock::now() + timeouts_.write;
    int error = writeAllBefore(socket.get(), bytes, deadline);
    if (!error) error = waitUntilAcknowledged(socket.get(), deadline);
    if (error == ETIMEDOUT)
      throw PrinterError("The printer at " + name + " did not take the ticket within " +
                         secondsText(timeouts_.write));
    if (error)
      throw PrinterError("The printer at " + name + " stopped taking the ticket: " + errorText(error));
  }

 private:
  // Tries each address the host resolves to that the rule allows, all within the one connect
  // timeout. The name is looked up once and the addresses checked are the ones connected to, so
  // a name cannot be made to point elsewhere in between. Every failure gives the same message:
  // whether a port is closed, filtered or not allowed would tell a prober what is behind it.
  SocketHandle connect(const NetworkPrinterAddress& address, const std::string& name) const {
    const PrinterError cannotReach("Cannot reach the printer at " + name +
                                   ": check that it is switched on and that its address is right");
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints, &found) != 0)
      throw cannotReach;
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> results(found, &::freeaddrinfo);

    const Deadline deadline = steady_clock::now() + timeouts_.connect;
    for (const addrinfo* each = results.get(); each; each = each->ai_next) {
      if (!rule_.allows(each->ai_addr, each->ai_addrlen)) continue;
      SocketHandle socket(
          ::socket(each->ai_family, each->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, each->ai_protocol));
      if (!socket.valid()) continue;
      const int error = connectBefore(socket.get(), each->ai_addr, each->ai_addrlen, deadline);
      if (!error) return socket;
      if (error == ETIMEDOUT) break;
    }
    throw cannotReach;
  }

  PrinterAddressRule rule_;
  PrinterTimeouts timeouts_;
};

}  // namespace

std::unique_ptr<PrinterLink> makeNetworkLink(PrinterAddressRule rule, PrinterTimeouts timeouts) {
  return std::make_unique<NetworkPrinterLink>(std::move(rule), timeouts);
}

}  // namespace vendrika::printing
