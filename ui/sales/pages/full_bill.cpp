/*
 * Draws the bill shown in the side panel and turns each press on it into an operation on that
 * bill. The bill belongs to the host and is asked for again by each handler, since it can change
 * or vanish between a render and a press. Writes go through the free functions of the sales code,
 * mostly wrapped in `reported`, which turns refusals and exceptions into alerts. One dialog or the
 * payment panel can be open on top; each is tied to a query parameter of the address, and when
 * closed is set aside and destroyed later. Lines not yet confirmed live in the store's
 * `unsavedItems` and, while there are any, replace the payment part with Cancel and Confirm.
 */
#include "ui/sales/pages/full_bill.h"

#include "ui/catalogue/item.h"
#include "ui/catalogue/pages/item_display.h"
#include "ui/common/bill_lines.h"
#include "ui/common/date_string.h"
#include "ui/common/number_format.h"
#include "ui/kit/icons.h"
#include "ui/kit/alert_text.h"
#include "ui/sales/bill.h"
#include "ui/sales/bill_merging.h"
#include "ui/sales/bill_operations.h"
#include "ui/sales/pages/captain_order_dialog.h"
#include "ui/sales/pages/combine_dialog.h"
#include "ui/sales/pages/mini_bill.h"
#include "ui/sales/pages/split_dialog.h"
#include "ui/cloud/store_service_paths.h"
#include "ui/common/barcode_reader.h"
#include "ui/common/money.h"

#include <cstdio>

namespace vendrika {

using runtime::Event;
using runtime::Html;

FullBill::FullBill(runtime::Session& session, StoreContext& store, Host host)
    : Component(session), store_(store), host_(std::move(host)), printer_(store) {
  handle("toggleItemsOnly", [this](const Event&) { viewItemsOnly = !viewItemsOnly; });
  handle("cancelOrder", [this](const Event&) { cancelOrder(); });
  handle("confirmOrder", [this](const Event&) { confirmOrder(); });
  handle("editPending", [this](const Event& e) {
    const Json& pending = asList(store_.unsavedItems);
    // The argument is the row's position as text. The list may have become shorter since that row
    // was drawn, hence the bounds check before the host is called.
    const std::size_t index = static_cast<std::size_t>(num(Json(e.arg)));
    if (index < pending.size()) host_.editPending(index, pending[index]);
  });
  // `lineMenu_` is a position in the saved cart, not a copy of the line; -1 means no menu is open.
  handle("lineMenu", [this](const Event& e) { lineMenu_ = static_cast<int>(num(Json(e.arg))); });
  handle("closeLineMenu", [this](const Event&) { lineMenu_ = -1; });
  handle("addFromCart", [this](const Event&) {
    const Json* bill = host_.bill();
    if (!bill || lineMenu_ < 0) return;
    const Json& cart = listField(*bill, "cart");
    // The cart is read afresh, so the position is checked again: with three lines left and
    // `lineMenu_` at 3, nothing is added and the menu just closes.
    if (static_cast<std::size_t>(lineMenu_) < cart.size()) host_.addFromCart(cart[static_cast<std::size_t>(lineMenu_)]);
    lineMenu_ = -1;
  });
  handle("deleteLine", [this](const Event&) {
    const Json* bill = host_.bill();
    if (!bill || lineMenu_ < 0) return;
    const Json& cart = listField(*bill, "cart");
    if (static_cast<std::size_t>(lineMenu_) < cart.size()) deleteItemFromCart(cart[static_cast<std::size_t>(lineMenu_)]);
    // The menu closes at once, while the deletion still waits for its alert; the alert holds its
    // own copy of the line, so resetting the position does not matter to it.
    lineMenu_ = -1;
  });
  handle("archiveBill", [this](const Event&) {
    // archiveBill is reached from this menu and from the Delete chip of an open bill; closing the
    // menu is harmless in the second case.
    settledMenu_ = false;
    archiveBill();
  });
  handle("settledMenu", [this](const Event&) { settledMenu_ = !settledMenu_; });
  handle("transferOwnership", [this](const Event&) { transferOwnership(); });
  handle("compressBill", [this](const Event&) { compressBill(); });
  handle("close", [this](const Event&) { host_.closeBill(); });
  handle("openCombine", [this](const Event&) { openCombine(); });
  handle("openSplit", [this](const Event&) { openSplit(); });
  handle("openCaptainOrder", [this](const Event&) { openCaptainOrder(); });
  handle("processPaymentReq", [this](const Event&) { processPaymentReq(); });
  handle("backProcessPayment", [this](const Event&) { backProcessPayment(); });
  handle("savePayments", [this](const Event&) {
    // The press can arrive after the panel was put away, for instance when the address changed
    // first.
    if (payment_) payment_->savePayments();
  });
  handle("genQR", [this](const Event&) { genQR(); });
  handle("print", [this](const Event& e) {
    // Only the exact argument "RECEIPT" means a receipt; anything else is treated as an invoice.
    print(e.arg == "RECEIPT" ? printing::BillDocumentKind::receipt : printing::BillDocumentKind::invoice);
  });
  // Callbacks that may run after the panel is gone hold a weak pointer to `alive_` and return when
  // it no longer locks, before touching `this`.
  std::weak_ptr<bool> alive = alive_;
  routeListener_ = session.router().listen([this, alive](const runtime::Url& url) {
    if (alive.lock()) followAddress(url);
  });
  // Leaving a field writes it; a bill not yet stored keeps it for its first save.
  handle("leaveClientName", [this](const Event& e) { updateBill("clientName", e.value); });
  handle("leaveTableNo", [this](const Event& e) { updateBill("tableNo", e.value); });
}

FullBill::~FullBill() {
  *alive_ = false;
  // The listener captures `this`, so it is taken off the router before the members are destroyed.
  session().router().unlisten(routeListener_);
}

// ---- dialogs -------------------------------------------------------------------------------------

void FullBill::followAddress(const runtime::Url& url) {
  // An open dialog lives as long as its parameter is in the address, so going back in the browser
  // closes it. With `dialogParameter_` at "combineBills", any address without that key sets the
  // dialog aside. The closers empty these members before they change the address, so this finds
  // nothing left to do for them.
  if (dialog_ && !dialogParameter_.empty() && !url.query.count(dialogParameter_)) {
    closedDialog_ = std::move(dialog_);
    dialogParameter_.clear();
  }
  if (payment_ && !url.query.count("processPaymentReq")) closedPayment_ = std::move(payment_);
}

// ---- payments ------------------------------------------------------------------------------------

void FullBill::processPaymentReq() {
  const Json* bill = host_.bill();
  // The button is drawn only under these conditions, but the bill may have been settled or the
  // permission withdrawn since, so they are checked again.
  if (!bill || !flag(*bill, "active") || !store_.actingContext().holds("receivePayments")) return;
  if (!isStored(*bill)) return;  // payments are taken on a bill once its first lines are saved
  // An open dialog gives way to the payment panel, and its parameter is forgotten so that
  // followAddress no longer looks for it.
  closedDialog_ = std::move(dialog_);
  dialogParameter_.clear();
  payment_ = std::make_unique<PaymentPanel>(session(), store_,
                                            PaymentPanel::Host{[this] { return host_.bill(); }, [this] { backProcessPayment(); }});
  // With this in the address, going back leaves payment taking by way of followAddress.
  session().router().setQueryParam("processPaymentReq", "true");
}

void FullBill::backProcessPayment() {
  // The panel may be the caller: it is let go after this render.
  closedPayment_ = std::move(payment_);
  // The panel has been moved out before the address changes; followAddress then sees no `payment_`
  // and leaves `closedPayment_` as it is.
  session().router().setQueryParam("processPaymentReq", "");
}

void FullBill::genQR() {
  const Json* bill = host_.bill();
  if (!bill || !isStored(*bill)) return;
  // The code is asked for what the stored bill still owes; lines not yet confirmed are left out.
  const double owed = balance(*bill, Json::array(), {});
  // A bill that is paid up gets no code, and a second press while an answer is awaited is ignored,
  // so one request runs at a time.
  if (owed <= 0 || text(mpesaQr_, "state") == "pending") return;
  const std::string billId = text(*bill, "id");
  // Replacing the whole object drops the previous image and total, so an old code cannot be drawn
  // or printed beside the new request.
  mpesaQr_ = Json{{"state", "pending"}};
  mpesaQrBill_ = billId;
  std::weak_ptr<bool> alive = alive_;
  store_.callStoreService(
      endpoints::getMpesaQR, Json{{"storeID", store_.storeId()}, {"invoiceNo", text(*bill, "invoiceNumber")}, {"total", owed}},
      [this, alive, billId, owed](const cloud::ServiceAnswer& answer) {
        // An answer that arrives after the panel has gone, or once the code belongs to another
        // bill, is dropped.
        if (!alive.lock() || mpesaQrBill_ != billId) return;
        const std::string png = text(field(answer.body, "body"), "QRCode");
        // Three things must hold: the call succeeded, the status code inside the body is 200, and
        // an image came back. A failed call shows its own error, the other two cases the general
        // text. Setting the state to complete ends the spinner and brings the button back.
        if (!answer.ok() || num(answer.body, "statusCode") != 200 || png.empty()) {
          mpesaQr_["state"] = "complete";
          store_.corvane.presentToast({answer.ok() ? "No M-Pesa QR code came back" : answer.error, "", "top", 3000, "danger"});
          return;
        }
        // The code is read back on a worker: what is printed is the text a wallet app will read.
        const std::string dataUrl = "data:image/png;base64," + png;
        store_.services().cloud.workers->run<std::optional<std::string>>(
            store_.workOwner(), runtime::WorkKind::Long,
            [dataUrl] { return util::decodeQRCodeFromDataURL(dataUrl); },
            [this, alive, billId, owed, dataUrl, png](runtime::WorkResult<std::optional<std::string>> decoded) {
              if (!alive.lock() || mpesaQrBill_ != billId) return;
              mpesaQr_["state"] = "complete";
              // If the image cannot be read back, no total is stored. renderQrBlock then does not
              // count the code as current and offers the button again.
              if (!decoded.ok() || !decoded.value()) return;
              mpesaQr_["qrBody"] = dataUrl;
              mpesaQr_["plainQR"] = png;
              mpesaQr_["decodedText"] = *decoded.value();
              // The amount asked for is kept, not the balance at this moment, so that a later
              // change of the balance shows the code to be out of date.
              mpesaQr_["total"] = number(owed);
            });
      });
}

void FullBill::renderQrBlock(Html& html, const Json& bill, double owed) {
  if (!flag(store_.operatingStore, "mpesaQRCodeActive") || owed <= 0) return;
  const bool mine = mpesaQrBill_ == text(bill, "id");
  const bool pending = mine && text(mpesaQr_, "state") == "pending";
  // A code counts only for its own bill and its own amount. One made for 500 disappears when the
  // bill comes to owe 700, and the button returns. Spinner, button and image exclude one another,
  // because a pending request holds no total.
  const bool current = mine && field(mpesaQr_, "total").is_number() && sameMoney(num(mpesaQr_, "total"), owed);
  html.el("div", {{"class", "mpesa-qr"}}, [&] {
    if (pending) html.el("span", {{"class", "spinner"}, {"role", "status"}, {"aria-label", "loading"}});
    else if (!current)
      html.el("button", {{"class", "chip color-corvane"}, {"type", "button"}, runtime::on("click", "genQR")}, " get mpesa QR code ");
    if (current) html.el("img", {{"class", "mpesa-qr-image"}, {"src", text(mpesaQr_, "qrBody")}, {"alt", "M-Pesa QR code"}});
  });
}

void FullBill::closeDialog(const char* parameter) {
  // The dialog may be the caller: it is let go after this render.
  closedDialog_ = std::move(dialog_);
  dialogParameter_.clear();
  // An empty parameter closes the dialog and leaves the address alone.
  if (*parameter) session().router().setQueryParam(parameter, "");
}

void FullBill::openCombine() {
  closedDialog_ = std::move(dialog_);
  dialog_ = std::make_unique<CombineDialog>(
      session(), store_,
      CombineDialog::Host{[this] { return host_.bill(); },
                          [this](const std::string& invoiceNumber) {
                            closeDialog("combineBills");
                            // The dialog is closed first, so that the host moves to the combined
                            // bill with no dialog parameter left in the address.
                            host_.openBill(invoiceNumber);
                          },
                          [this] { closeDialog("combineBills"); }});
  // The parameter is remembered before the address changes, so followAddress already knows which
  // key keeps this dialog open.
  dialogParameter_ = "combineBills";
  session().router().setQueryParam("combineBills", "true");
}

void FullBill::openSplit() {
  closedDialog_ = std::move(dialog_);
  auto split = std::make_unique<SplitDialog>(session(), store_,
                                             SplitDialog::Host{[this] { return host_.bill(); },
                                                               [this] {
                                                                 closeDialog("splitBill");
                                                                 host_.closeBill();
                                                               },
                                                               [this] { closeDialog("splitBill"); }});
  // The split dialog can refuse while it is being built. It is held in a local until then, so a
  // refused one is never mounted and the address does not change; a dialog that was open before
  // has been put away all the same.
  if (split->refused()) return;
  dialog_ = std::move(split);
  dialogParameter_ = "splitBill";
  session().router().setQueryParam("splitBill", "true");
}

void FullBill::openCaptainOrder() {
  closedDialog_ = std::move(dialog_);
  dialog_ = std::make_unique<CaptainOrderDialog>(
      session(), store_,
      CaptainOrderDialog::Host{[this] { return host_.bill(); }, [this] { closeDialog("printCaptainOrder"); },
                               [this](const Json& lines, std::function<void(bool)> done) {
                                 // The bill is read when the user prints, not when the dialog
                                 // opened. If it has gone by then, nothing is printed and `done`
                                 // is not called.
                                 if (const Json* bill = host_.bill()) printCaptainOrder(*bill, lines, std::move(done));
                               }});
  dialogParameter_ = "printCaptainOrder";
  session().router().setQueryParam("printCaptainOrder", "true");
}

void FullBill::printCaptainOrder(const Json& bill, const Json& lines, std::function<void(bool printed)> done) {
  // Bill, lines, name and time are gathered once, so the page and the ticket printer's version
  // agree whichever of them is used.
  printing::PrintedCaptainOrder order{bill, store_.operatingStore, lines,
                                      printedBy(), store_.now()};
  // The job carries both forms: finished HTML, and a function that lays the ticket out for the
  // number of columns it is given.
  printing::PrintJob job{printing::captainOrderHtml(order),
                         [order](int columns) { return printing::captainOrderEscPos(order, columns); }};
  // Several callbacks may give the answer (the outcome itself, or the No and Yes buttons), so they
  // share one `done`.
  auto answer = std::make_shared<std::function<void(bool)>>(std::move(done));
  std::weak_ptr<bool> alive = alive_;
  printer_.print(std::move(job), [this, alive, answer](printing::PrintOutcome outcome) {
    if (!alive.lock()) return;
    // The outcome settles it unless a print dialog was used: not sent answers false, sent straight
    // to a printer answers true. Only a job sent through a dialog goes on to the question below.
    if (!outcome.sent || !outcome.throughDialog) {
      (*answer)(outcome.sent);
      return;
    }
    // A print dialog tells the page nothing: the lines are marked only once the user says the
    // ticket came out, so a cancelled print can be made again.
    runtime::AlertOptions alert;
    alert.header = "Print Captain Order";
    alert.message = "Did the captain order print?";
    // A press outside the alert must not close it, since then `done` would get no answer.
    alert.backdropDismiss = false;
    alert.buttons.push_back({"No", "cancel", [answer](runtime::AlertResponse&) {
                               (*answer)(false);
                               return true;
                             }});
    alert.buttons.push_back({"Yes", "", [answer](runtime::AlertResponse&) {
                               (*answer)(true);
                               return true;
                             }});
    store_.corvane.presentAlert(std::move(alert));
  });
}

void FullBill::print(printing::BillDocumentKind kind) {
  const Json* bill = host_.bill();
  if (!bill) return;
  const bool receipt = kind == printing::BillDocumentKind::receipt;
  // A receipt is of a settled bill, an invoice of an open one.
  if (receipt == flag(*bill, "active")) return;
  // The document is a set of copies. The print job can therefore be laid out later without
  // depending on the host's bill, which may have changed by then.
  printing::PrintedBill document;
  document.kind = kind;
  document.bill = *bill;
  document.store = store_.operatingStore;
  // Only saved lines and saved payments are counted, not pending lines or amounts being entered in
  // the payment panel.
  document.total = total(*bill, Json::array());
  document.totalPay = totalPay(*bill, {});
  document.printedBy = printedBy();
  const std::string site = store_.services().config.publicSiteUrl;
  // The page address needs both the site and the store's user name, joined by a slash; if either
  // is empty the field is left unset.
  if (!site.empty() && !text(store_.operatingStore, "userName").empty())
    document.storePageUrl = site + "/" + text(store_.operatingStore, "userName");
  // The code held may have been made for another bill shown earlier; it is then left off the
  // document.
  if (mpesaQrBill_ == text(*bill, "id")) document.mpesaQr = mpesaQr_;
  const std::string title = printing::documentTitle(kind);
  store_.corvane.presentToast({"Printing " + title, "", "top", 2000, ""});
  printer_.printWithNote({printing::billHtml(document),
                          [document](int columns) { return printing::billEscPos(document, columns); }});
}

// A bill has no id until its first save. Operations that write to a stored bill or name it to a
// service check this first.
bool FullBill::isStored(const Json& bill) const { return !text(bill, "id").empty(); }

std::string FullBill::printedBy() const {
  // A member who set no name is named by their e-mail.
  const ActingContext acting = store_.actingContext();
  return acting.adminName().empty() ? acting.adminEmail() : acting.adminName();
}

bool FullBill::isSupervisor() const { return flag(field(store_.admin, "roles"), "supervisor"); }

// Runs a write and tells the user when it did not go through. A returned refusal is shown as it
// stands; an exception is shown under `failureHeader` with its own text. True means neither
// happened, which is what archiveBill waits for before it closes the bill. The operation runs
// before this returns, so callers may capture locals by reference.
bool FullBill::reported(const std::function<std::optional<AlertText>()>& operation, const std::string& failureHeader) {
  try {
    if (const auto refusal = operation()) {
      kit::presentAlertText(store_.corvane, *refusal);
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    kit::presentAlertText(store_.corvane, {failureHeader, "", e.what(), {"Okay"}});
    return false;
  }
}

void FullBill::deleteItemFromCart(const Json& line) {
  runtime::AlertOptions alert;
  alert.header = "Deleting an already confirmed order";
  alert.message = "Kindly indicate the reason";
  alert.inputs.push_back(kit::alertInput("reason", "text", "Reason"));
  alert.buttons.push_back({"Cancel", "cancel", nullptr});
  // The line is copied into the handler, while the bill is fetched again on Delete: the alert can
  // stay open while the bill changes, and if the bill has gone the answer does nothing.
  alert.buttons.push_back({"Delete", "", [this, line](runtime::AlertResponse& response) {
                             const Json* bill = host_.bill();
                             if (!bill) return true;
                             const std::string reason = response.values["reason"];
                             reported([&] {
                               return vendrika::deleteItemFromCart(store_.documents(), store_.actingContext(), *bill, line,
                                                                   reason, store_.catalogue());
                             }, "Failed to delete \xF0\x9F\x98\x9E");
                             return true;
                           }});
  store_.corvane.presentAlert(std::move(alert));
}

void FullBill::archiveBill() {
  // The chip is drawn for supervisors only, but the settled bill's menu is drawn for the owner,
  // who may not hold that role; such an owner gets this refusal.
  if (!isSupervisor()) {
    kit::presentAlertText(store_.corvane, {"\xF0\x9F\x98\x9E", "", "You Don't have permission to perform this action", {"Okay"}});
    return;
  }
  runtime::AlertOptions alert;
  alert.header = "Delete the whole bill\xE2\x9A\xA0\xEF\xB8\x8F";
  alert.message = "The bill will be deleted before settling";
  alert.inputs.push_back(kit::alertInput("reason", "text", "Reason for deleting..."));
  alert.buttons.push_back({"cancel", "cancel", nullptr});
  alert.buttons.push_back({"okay", "", [this](runtime::AlertResponse& response) {
                             const Json* bill = host_.bill();
                             if (!bill) return true;
                             const std::string reason = response.values["reason"];
                             // A copy, so the bill handed to the write does not depend on the
                             // host's pointer while the write runs.
                             const Json shown = *bill;
                             if (reported([&] {
                                   return vendrika::archiveBill(store_.documents(), store_.actingContext(), shown, reason,
                                                                store_.catalogue());
                                 }, "Failed to archive \xF0\x9F\x98\x9E"))
                               host_.closeBill();
                             return true;
                           }});
  store_.corvane.presentAlert(std::move(alert));
}

void FullBill::transferOwnership() {
  const Json* bill = host_.bill();
  if (!bill) return;
  const std::string owner = text(*bill, "tableOwner");
  runtime::AlertOptions alert;
  alert.header = "Change ownership";
  alert.message = "Select the new table owner";
  for (const Json& member : listField(store_.operatingStore, "adminsDetails")) {
    const std::string email = text(field(member, "details"), "email");
    // Members without an e-mail cannot be told apart by the answer, and the present owner would be
    // no change, so neither is offered.
    if (email.empty() || email == owner) continue;
    runtime::AlertInput choice;
    choice.name = "owner";
    choice.type = "radio";
    choice.label = email;
    choice.value = email;
    alert.inputs.push_back(std::move(choice));
  }
  alert.buttons.push_back({"Cancel", "cancel", nullptr});
  alert.buttons.push_back({"Select", "", [this](runtime::AlertResponse& response) {
                             const Json* bill = host_.bill();
                             if (!bill || response.radio.empty()) return true;
                             // The answer is only an e-mail, so the member is looked up again in
                             // the store's current list. Someone removed while the alert was open
                             // is not found, and nothing is written.
                             for (const Json& member : listField(store_.operatingStore, "adminsDetails"))
                               if (text(field(member, "details"), "email") == response.radio) {
                                 const Json shown = *bill;
                                 reported([&] {
                                   return vendrika::transferOwnership(store_.documents(), store_.actingContext(), shown,
                                                                      member);
                                 }, "Change ownership");
                                 break;
                               }
                             return true;
                           }});
  store_.corvane.presentAlert(std::move(alert));
}

void FullBill::compressBill() {
  const Json* bill = host_.bill();
  if (!bill || !isStored(*bill)) return;
  const Json shown = *bill;
  // This write has no refusal to return, only exceptions, so the lambda reports success with an
  // empty optional. Its return type is spelled out because `std::nullopt` alone would give it a
  // different one.
  reported([&]() -> std::optional<AlertText> {
    storeCompressedBill(store_.documents(), store_.actingContext(), shown);
    return std::nullopt;
  }, "Compress Bill");
}

void FullBill::updateBill(const std::string& name, const std::string& value) {
  // An emptied field is ignored: the stored value stays and is drawn again.
  if (value.empty()) return;
  (name == "clientName" ? clientName_ : tableNo_) = value;
  const Json* bill = host_.bill();
  // For a bill not yet stored the typed value now waits in the member, and confirmOrder adds it.
  // For a stored one, leaving the field unchanged causes no write.
  if (!bill || !isStored(*bill) || text(*bill, name) == value) return;
  reported([&] {
    return vendrika::updateBill(store_.documents(), store_.actingContext(), text(*bill, "id"),
                                name == "clientName" ? BillDetail::clientName : BillDetail::tableNo, value);
  }, "Update bill");
}

void FullBill::cancelOrder() {
  runtime::AlertOptions alert;
  alert.header = "Cancel Order \xE2\x9A\xA0\xEF\xB8\x8F";
  alert.message = "collected data will be lost";
  alert.buttons.push_back({"back", "cancel", nullptr});
  alert.buttons.push_back({"Ok", "", [this](runtime::AlertResponse&) {
                             // Only the pending lines are dropped; lines already saved in the
                             // bill's cart stay.
                             store_.unsavedItems = Json::array();
                             return true;
                           }});
  store_.corvane.presentAlert(std::move(alert));
}

void FullBill::confirmOrder() {
  runtime::AlertOptions alert;
  alert.header = "Confirm Order";
  alert.buttons.push_back({"Cancel", "cancel", nullptr});
  alert.buttons.push_back({"Ok", "", [this](runtime::AlertResponse&) {
                             const Json* shown = host_.bill();
                             if (!shown) return true;
                             // A copy, so the typed details can be added without touching the
                             // host's bill. They fill only empty fields and never replace a stored
                             // name or table.
                             Json bill = *shown;
                             // What was typed before the first save goes with it.
                             if (text(bill, "clientName").empty() && !clientName_.empty()) bill["clientName"] = clientName_;
                             if (text(bill, "tableNo").empty() && !tableNo_.empty()) bill["tableNo"] = tableNo_;
                             // The number identifies this loading note. Each path dismisses it
                             // before showing an alert, so the message is not covered by it.
                             const int loading = store_.corvane.presentLoading({"Please Wait", 20000, ""});
                             try {
                               ConfirmResult result = vendrika::confirmOrder(store_.documents(), store_.actingContext(), bill,
                                                                             store_.unsavedItems, store_.catalogue());
                               store_.corvane.dismissLoading(loading);
                               if (result.refusal) {
                                 kit::presentAlertText(store_.corvane, *result.refusal);
                                 return true;
                               }
                               // A first save, or an order that went to the bill this one was
                               // combined into: the page follows the bill written.
                               if (text(result.bill, "id") != text(*shown, "id")) host_.billStored(std::move(result.bill));
                             } catch (const std::exception& e) {
                               // The pending order stays, so nothing picked is lost.
                               store_.corvane.dismissLoading(loading);
                               kit::presentAlertText(store_.corvane, {"Failed to confirm order", "", e.what(), {"okay"}});
                             }
                             return true;
                           }});
  store_.corvane.presentAlert(std::move(alert));
}

// Draws one row for either list. A pending line opens for editing and a saved one opens its menu;
// `index` is the position within its own list and comes back as the event's argument. The amount
// is quantity times price, so 2 at 150 shows 300.
void FullBill::renderLine(Html& html, const Json& line, bool pending, std::size_t index) {
  const double quantity = num(line, "orderQuantity");
  const double price = num(line, "sellingPrice");
  html.el("button", {{"class", pending ? "bill-line pending" : "bill-line"}, {"type", "button"},
                     runtime::on("click", pending ? "editPending" : "lineMenu"), runtime::arg(std::to_string(index))},
          [&] {
            html.el("span", {{"class", "bill-line-qty"}}, jsNumber(quantity));
            html.el("span", {{"class", "bill-line-item"}}, [&] {
              html.el("b", {}, displayName(line));
              if (!text(line, "brand").empty()) html.text(" " + text(line, "brand"));
              if (!text(line, "comment").empty()) html.el("i", {}, " (" + text(line, "comment") + ")");
              html.text(" @" + jsNumber(price) + "/=");
            });
            html.el("span", {{"class", "bill-line-amount"}}, util::formatMoney(quantity * price));
          });
}

void FullBill::renderPayments(Html& html, const Json& bill) {
  const Json& payments = listField(bill, "payments");
  const Json& debits = listField(bill, "debits");
  if (!payments.empty() || !debits.empty()) {
    html.el("p", {{"class", "bill-payments-title"}}, "Transactions");
    for (const Json& payment : payments)
      html.el("p", {{"class", "bill-payment"}},
              text(payment, "name") + ": " + text(payment, "number") + " " +
                  util::monthDayTime(static_cast<std::int64_t>(num(payment, "time"))) + " Ksh. " +
                  util::formatMoney(num(payment, "amount")));
    for (const Json& debit : debits)
      html.el("p", {{"class", "bill-payment"}},
              text(debit, "role") + " -" + util::monthDayTime(static_cast<std::int64_t>(num(debit, "time"))) + " Ksh ." +
                  util::formatMoney(num(debit, "amount")));
  }
  // While payments are taken, the figures count what is entered, as a save would record it.
  double paid = totalPay(bill, {});
  // These start as the recorded figures: payments already on the bill and what remains of its
  // total.
  double owed = balance(bill, Json::array(), {});
  if (payment_) {
    html.mount(*payment_, "payment-panel");
    const PaymentPlan plan = payment_->plan(bill);
    // The plan gives what is entered beyond the amount due, so its negative is what is still owed,
    // and paid is the total less that. For a bill of 1000, an excess of -400 shows 600 paid and
    // 400 owed; an excess of 50 shows 1050 paid and a balance of -50.
    owed = -plan.excess;
    paid = moneyDifference(util::total(bill), owed);
  }
  html.el("p", {{"class", "bill-total"}}, [&] {
    html.el("span", {}, "Payments:");
    html.el("b", {}, util::formatMoney(paid));
  });
  // A negative balance, meaning more was paid than is due, gets its own colour.
  html.el("p", {{"class", owed < 0 ? "bill-total color-corvane-love" : "bill-total"}}, [&] {
    html.el("span", {}, " Balance: ");
    html.el("b", {}, util::formatMoney(owed));
  });
}

void FullBill::renderActions(Html& html, const Json& bill) {
  // All of these work on a stored bill, so one without an id gets no chips at all.
  if (!isStored(bill)) return;
  html.el("div", {{"class", "bill-actions"}}, [&] {
    const auto chip = [&](const char* label, const char* handler, const char* color) {
      html.el("button", {{"class", std::string("chip ") + color}, {"type", "button"}, runtime::on("click", handler)}, label);
    };
    // Deleting the bill and changing its owner are for supervisors; the other chips are drawn for
    // whoever sees the open bill.
    if (isSupervisor()) {
      chip(" Delete ", "archiveBill", "color-danger");
      chip(" Change Admin ", "transferOwnership", "color-corvane");
    }
    chip(" Combine Bills ", "openCombine", "color-corvane");
    chip(" Split Bill ", "openSplit", "color-corvane");
    chip(" Compress Bill ", "compressBill", "color-corvane");
    chip(" Print CO ", "openCaptainOrder", "color-corvane");
  });
}

void FullBill::render(Html& html) {
  // What earlier events put away is destroyed here and not in the event, which may have come from
  // inside the dialog or panel itself.
  closedDialog_.reset();
  // The check just below may put another payment panel away during this render; that one is kept
  // until the next render.
  closedPayment_.reset();
  const Json* bill = host_.bill();
  // Adding a pending line, or the bill closing elsewhere, ends payment taking.
  if (payment_ && (!bill || !flag(*bill, "active") || !asList(store_.unsavedItems).empty())) backProcessPayment();
  html.el("app-full-bill", {{"class", "full-bill"}}, [&] {
    // With no bill the outer element stays but is empty, and no dialog is mounted.
    if (!bill) return;
    const bool open = flag(*bill, "active");
    // On narrow screens the lowered sheet shows the bill's card; the stylesheet picks one.
    // The panel's parts are rows, so that what changes in one (a total, a field) travels alone.
    html.keyed("card", [&] {
      html.el("div", {{"class", "bill-top-card"}}, [&] {
        miniBill(html, *bill, {text(field(store_.admin, "details"), "email"), isSupervisor()}, "");
      });
    });
    html.keyed("ref", [&] {
      html.el("div", {{"class", "bill-ref"}}, [&] {
        html.text(" REF: " + text(*bill, "invoiceNumber"));
        if (!open && flag(store_.admin, "owner"))
          html.el("button", {{"class", "icon-button"}, {"type", "button"}, {"aria-label", "bill menu"}, runtime::on("click", "settledMenu")},
                  [&] { kit::icon(html, kit::Icon::ellipsis); });
      });
    });
    // Both conditions matter: `settledMenu_` may still be set when an open bill is shown, and the
    // menu must not appear there.
    if (settledMenu_ && !open) {
      html.el("div", {{"class", "popover-backdrop"}, runtime::on("click", "settledMenu")});
      html.el("div", {{"class", "popover menu-popover"}}, [&] {
        html.el("button", {{"class", "menu-entry"}, {"type", "button"}, runtime::on("click", "archiveBill")}, " Delete ");
      });
    }
    // From here to the end of render this lambda hides the free function `field`, so JSON lookups
    // by that name have to come before it.
    auto field = [&](const char* label, const char* name, const std::string& typed, const char* onLeave) {
      html.keyed(name, [&] {
        html.el("label", {{"class", "form-field bill-field"}}, [&] {
          html.el("span", {}, label);
          const std::string stored = text(*bill, name);
          // The stored value wins. What was typed shows only while the bill has none, which keeps
          // it on screen across redraws until the first save.
          html.el("input", {{"value", stored.empty() ? typed : stored}, runtime::on("focusout", onLeave)});
        });
      });
    };
    field("Client Name:", "clientName", clientName_, "leaveClientName");
    field("Table no.:", "tableNo", tableNo_, "leaveTableNo");
    html.keyed("head", [&] {
      html.el("div", {{"class", "bill-line bill-head"}}, [&] {
        html.el("span", {}, "QTY");
        html.el("span", {}, [&] {
          html.text("Item");
          html.el("button", {{"class", "icon-button"}, {"type", "button"}, {"aria-label", "items only"},
                             runtime::on("click", "toggleItemsOnly")},
                  [&] { kit::icon(html, kit::Icon::list); });
        });
        html.el("span", {}, "Amount ");
      });
    });
    const Json& pending = asList(store_.unsavedItems);
    // Pending lines are drawn above the saved ones. Both lists count from 0, so their row keys
    // need different prefixes to stay distinct.
    const Json& cart = listField(*bill, "cart");
    html.el("div", {{"class", "bill-lines"}}, [&] {
      // Rows, so that a line added or changed travels alone.
      for (std::size_t i = 0; i < pending.size(); ++i)
        html.keyed("pending-" + std::to_string(i), [&] { renderLine(html, pending[i], true, i); });
      for (std::size_t i = 0; i < cart.size(); ++i)
        html.keyed("line-" + std::to_string(i), [&] { renderLine(html, cart[i], false, i); });
    });
    // The cart may have become shorter since the menu was opened, so the position is checked
    // before the line is read; a position past the end draws no menu.
    if (lineMenu_ >= 0 && static_cast<std::size_t>(lineMenu_) < cart.size()) {
      const Json& line = cart[static_cast<std::size_t>(lineMenu_)];
      html.el("div", {{"class", "popover-backdrop"}, runtime::on("click", "closeLineMenu")});
      html.el("div", {{"class", "popover popover-center bill-line-menu"}}, [&] {
        const std::string photo = coverPhoto(line, "thumbnail");
        if (!photo.empty()) cachedImage(html, photo, false);
        html.el("p", {}, jsNumber(num(line, "orderQuantity")) + " X " + displayName(line) + " " + text(line, "brand"));
        if (!text(line, "comment").empty()) html.el("p", {}, text(line, "comment"));
        html.el("p", {}, util::formatMoney(num(line, "orderQuantity") * num(line, "sellingPrice")) + "/=");
        html.el("p", {{"class", "item-description-line"}}, text(line, "description"));
        // A settled bill's line can be looked at but not changed; on an open bill, anyone may add
        // the item again and supervisors may delete it.
        if (open) {
          html.el("button", {{"class", "chip color-corvane"}, {"type", "button"}, runtime::on("click", "addFromCart")}, " Add ");
          if (isSupervisor())
            html.el("button", {{"class", "chip color-danger"}, {"type", "button"}, runtime::on("click", "deleteLine")}, " Delete");
        }
      });
    }
    // A bill without lines has nothing to total or pay, so the footer is left out, and with it any
    // dialog.
    if (pending.empty() && cart.empty()) return;
    html.keyed("footer", [&] { renderFooter(html, *bill, pending, open); });
    if (dialog_) html.mount(*dialog_, "dialog");
  });
}

// Draws the total and then exactly one set of buttons, the first that applies: settled bill,
// pending lines, payment taking, or the plain open bill. Each earlier case returns, so the later
// ones can rely on its condition being false.
void FullBill::renderFooter(Html& html, const Json& bill, const Json& pending, bool open) {
  html.el("div", {{"class", "bill-footer"}}, [&] {
    html.el("p", {{"class", "bill-total"}}, [&] {
      html.el("span", {}, "Total:");
      // Pending lines are counted, so the total shows what the bill would come to once they are
      // confirmed.
      html.el("b", {}, "ksh. " + util::formatMoney(total(bill, pending)));
    });
    // The items-only view stops after the total, which hides payments and all the buttons below
    // it.
    if (viewItemsOnly) return;
    // Recorded payments and the balance ignore pending lines, so they are held back until the
    // order is confirmed or cancelled rather than shown beside a total that includes them.
    if (pending.empty()) renderPayments(html, bill);
    if (!open) {
      html.el("div", {{"class", "form-buttons"}}, [&] {
        html.el("button", {{"type", "button"}, {"class", "color-medium"}, runtime::on("click", "close")},
                " close ");
        html.el("button",
                {{"type", "button"},
                 {"class", "color-corvane print-receipt"},
                 runtime::on("click", "print"),
                 runtime::arg("RECEIPT")},
                " Print receipt ");
      });
      return;
    }
    if (!pending.empty()) {
      html.el("div", {{"class", "form-buttons"}}, [&] {
        html.el("button",
                {{"type", "button"}, {"class", "color-medium"}, runtime::on("click", "cancelOrder")},
                "cancel");
        html.el("button",
                {{"type", "button"}, {"class", "color-corvane"}, runtime::on("click", "confirmOrder")},
                "Confirm");
      });
      return;
    }
    if (payment_) {
      html.el("div", {{"class", "form-buttons"}}, [&] {
        html.el("button",
                {{"type", "button"}, {"class", "color-medium"}, runtime::on("click", "backProcessPayment")},
                "Back");
        html.el("button",
                {{"type", "button"}, {"class", "color-corvane"}, runtime::on("click", "savePayments")},
                "Save");
      });
      return;
    }
    renderActions(html, bill);
    // The balance is that of the saved bill, the same sum genQR asks for, so a fresh code matches
    // it.
    renderQrBlock(html, bill, balance(bill, Json::array(), {}));
    html.el("div", {{"class", "form-buttons"}}, [&] {
      html.el("button",
              {{"type", "button"},
               {"class", "color-medium print-invoice"},
               runtime::on("click", "print"),
               runtime::arg("INVOICE")},
              "Print Invoice");
      // The same test as in processPaymentReq, so the button is not offered where pressing it
      // would do nothing.
      if (isStored(bill) && store_.actingContext().holds("receivePayments"))
        html.el("button",
                {{"type", "button"}, {"class", "color-corvane"}, runtime::on("click", "processPaymentReq")},
                "Get Payments");
    });
  });
}

}  // namespace vendrika
