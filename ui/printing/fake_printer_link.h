#pragma once
// A printer link for page tests: it keeps what was sent instead of printing it, offers the
// printers a test gives it, and fails the way a test asks. Sends come from worker threads, so
// every member takes the lock.
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/printing/printer_link.h"

namespace vendrika::printing {

class FakePrinterLink final : public PrinterLink {
 public:
  struct Sent {
    std::string printerId;
    std::string bytes;
    bool operator==(const Sent&) const = default;
  };

  std::vector<PrinterDevice> listPrinters() override {
    std::lock_guard lock(mutex_);
    if (listingFailure_) throw PrinterError(*listingFailure_);
    return printers_;
  }

  // A failing send records nothing: the printer never took the ticket.
  void send(const std::string& printerId, const std::string& bytes) override {
    std::lock_guard lock(mutex_);
    if (sendFailure_) throw PrinterError(*sendFailure_);
    sent_.push_back({printerId, bytes});
  }

  void setPrinters(std::vector<PrinterDevice> printers) {
    std::lock_guard lock(mutex_);
    printers_ = std::move(printers);
  }
  // Every later send throws PrinterError(reason); std::nullopt makes them succeed again.
  void failSends(std::optional<std::string> reason) {
    std::lock_guard lock(mutex_);
    sendFailure_ = std::move(reason);
  }
  // Every later listPrinters() throws PrinterError(reason); std::nullopt lists again.
  void failListing(std::optional<std::string> reason) {
    std::lock_guard lock(mutex_);
    listingFailure_ = std::move(reason);
  }
  std::vector<Sent> sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<PrinterDevice> printers_;
  std::optional<std::string> sendFailure_;
  std::optional<std::string> listingFailure_;
  std::vector<Sent> sent_;
};

}  // namespace vendrika::printing
