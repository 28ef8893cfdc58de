#pragma once
// " Use Wired Payments ": the store's M-Pesa payments not yet used, newest first (one the
// customer paid with this bill's invoice number as account comes first), searchable, each with
// a " use " button that applies it to the bill.
#include "ui/context/store_context.h"
#include "ui/runtime/component.h"

#include <functional>
#include <string>

namespace vendrika {

class WiredPaymentsDialog : public runtime::Component {
 public:
  struct Host {
    std::function<void(const std::string& wiredPaymentId)> use;
    std::function<void()> closed;  // the back arrow or the backdrop
  };
  WiredPaymentsDialog(runtime::Session& session, StoreContext& store, std::string invoiceNumber, Host host);
  void render(runtime::Html& html) override;

 private:
  StoreContext& store_;
  std::string invoiceNumber_;
  Host host_;
  std::string search_;
};

}  // namespace vendrika
