#pragma once
// app-full-bill: one bill and what is done to it: client name and table number, the pending
// lines (this session's order, not yet on the bill) and the confirmed ones, the total, and
// confirming or cancelling the pending order. The bill is read afresh on every render through
// `bill`, so every device shows each change as it lands.
#include "ui/context/store_context.h"
#include "ui/runtime/component.h"

#include "ui/catalogue/alert_text.h"

#include <functional>
#include <optional>
#include <string>

namespace vendrika {

class FullBill : public runtime::Component {
 public:
  struct Host {
    std::function<const Json*()> bill;               // the bill shown; null when gone
    std::function<void(Json stored)> billStored;     // a new bill was written with its first lines
    std::function<void(const Json& line)> editPending;  // a pending line was tapped
    std::function<void(const Json& line)> addFromCart;  // " Add " on a confirmed line
    std::function<void()> closeBill;                    // the bill was deleted, split or closed
  };
  FullBill(runtime::Session& session, StoreContext& store, Host host);
  void render(runtime::Html& html) override;

  bool viewItemsOnly = false;

  void cancelOrder();
  void confirmOrder();
  void updateBill(const std::string& field, const std::string& value);
  // Supervisors: a confirmed line, or the whole bill, deleted with a reason; the bill handed to
  // another member.
  void deleteItemFromCart(const Json& line);
  void archiveBill();
  void transferOwnership();
  void compressBill();

 private:
  bool isStored(const Json& bill) const;
  bool isSupervisor() const;
  // Shows what a bill operation refused or why its write failed; true when it went through.
  bool reported(const std::function<std::optional<AlertText>()>& operation, const std::string& failureHeader);
  void renderActions(runtime::Html& html, const Json& bill);
  void renderLine(runtime::Html& html, const Json& line, bool pending, std::size_t index);

  StoreContext& store_;
  Host host_;
  // What was typed for a bill not yet stored; written with its first lines.
  std::string clientName_;
  std::string tableNo_;
  int lineMenu_ = -1;  // confirmed line whose pop-over is open
  bool settledMenu_ = false;  // the owner's menu of a settled bill
};

}  // namespace vendrika
