#pragma once
// app-full-bill: one bill and what is done to it: client name and table number, the pending
// lines (this session's order, not yet on the bill) and the confirmed ones, the total, and
// confirming or cancelling the pending order. The bill is read afresh on every render through
// `bill`, so every device shows each change as it lands.
#include "ui/context/store_context.h"
#include "ui/runtime/component.h"
#include "ui/printing/bill_documents.h"
#include "ui/printing/pages/device_printer.h"
#include "ui/sales/pages/payment_panel.h"

#include "ui/catalogue/alert_text.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vendrika {

class FullBill : public runtime::Component {
 public:
  struct Host {
    std::function<const Json*()> bill;               // the bill shown; null when gone
    // The order was written to another bill than the one shown: a new bill's first save (under
    // the reference it claimed), or the bill the shown one was combined into.
    std::function<void(Json stored)> billStored;
    std::function<void(std::size_t position, const Json& line)> editPending;  // a pending line was tapped
    std::function<void(const Json& line)> addFromCart;  // " Add " on a confirmed line
    std::function<void()> closeBill;                    // the bill was deleted, split or closed
    std::function<void(const std::string& invoiceNumber)> openBill;  // a combined bill to show
  };
  FullBill(runtime::Session& session, StoreContext& store, Host host);
  ~FullBill() override;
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
  // The dialogs of the panel, one at a time, each mirrored in the address (`combineBills`,
  // `splitBill`, `printCaptainOrder`) so that the back button closes it.
  void openCombine();
  void openSplit();
  void openCaptainOrder();
  // "Get Payments" (`processPaymentReq`, members with `receivePayments`): opens the payment
  // panel, mirrored in the address as `processPaymentReq`; "Back" (`backProcessPayment`) closes it.
  void processPaymentReq();
  void backProcessPayment();
  // " get mpesa QR code ": asks the store service for a payment QR code for the balance.
  void genQR();
  // "Print Invoice" (an open bill) and " Print receipt " (a settled one), the way this device
  // prints.
  void print(printing::BillDocumentKind kind);

 private:
  bool isStored(const Json& bill) const;
  bool isSupervisor() const;
  // Who prints a document, as it names them.
  std::string printedBy() const;
  // Shows what a bill operation refused or why its write failed; true when it went through.
  bool reported(const std::function<std::optional<AlertText>()>& operation, const std::string& failureHeader);
  void renderActions(runtime::Html& html, const Json& bill);
  // What was paid on the bill and what is still owed (payments are taken in the payment panel).
  void renderPayments(runtime::Html& html, const Json& bill);
  void followAddress(const runtime::Url& url);
  // Prints the captain order the way this device prints. `done(true)` once a receipt printer took
  // it; through the print dialog, once the user says it came out.
  void printCaptainOrder(const Json& bill, const Json& lines, std::function<void(bool printed)> done);
  void closeDialog(const char* parameter);
  void renderLine(runtime::Html& html, const Json& line, bool pending, std::size_t index);
  // The total, payments and the buttons under the lines.
  void renderFooter(runtime::Html& html, const Json& bill, const Json& pending, bool open);
  void renderQrBlock(runtime::Html& html, const Json& bill, double owed);

  StoreContext& store_;
  Host host_;
  // What was typed for a bill not yet stored; written with its first lines.
  std::string clientName_;
  std::string tableNo_;
  int lineMenu_ = -1;  // confirmed line whose pop-over is open
  bool settledMenu_ = false;  // the owner's menu of a settled bill
  std::unique_ptr<runtime::Component> dialog_;
  std::unique_ptr<runtime::Component> closedDialog_;  // let go at the next render
  std::string dialogParameter_;
  std::unique_ptr<PaymentPanel> payment_;  // while payments are taken
  std::unique_ptr<PaymentPanel> closedPayment_;
  // The payment QR code of the bill shown (`mpesaQr`): `state`, `qrBody`, `plainQR`,
  // `decodedText`, `total`; never stored.
  Json mpesaQr_;
  std::string mpesaQrBill_;  // the bill it was asked for
  printing::DevicePrinter printer_;
  int routeListener_ = -1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vendrika
