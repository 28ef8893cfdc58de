/*
 * Draws a searchable list of wired payments and passes the id of the chosen one to the host,
 * writing nothing itself. Each render asks wiredPaysToShow for the list again, from the store
 * context's payments, the invoice number fixed at construction and the bound search text. The
 * event names used in the markup must match the handlers the constructor registers, and those
 * handlers leave through the host's callbacks.
 */
#include "ui/sales/pages/wired_payments_dialog.h"

#include "ui/sales/pages/bill_dialog_parts.h"
#include "ui/sales/wired_payments.h"

namespace vendrika {

using runtime::Event;
using runtime::Html;

WiredPaymentsDialog::WiredPaymentsDialog(runtime::Session& session, StoreContext& store, std::string invoiceNumber,
                                         Host host)
    : Component(session), store_(store), invoiceNumber_(std::move(invoiceNumber)), host_(std::move(host)) {
  bindField("search", search_);
  handle("useWiredPay", [this](const Event& e) {
    if (host_.use) host_.use(e.arg);
  });
  handle("closeWiredPays", [this](const Event&) {
    // The local copy keeps the function object alive while it runs, since host_ is destroyed along
    // with the dialog.
    auto closed = host_.closed;  // the host destroys this dialog
    if (closed) closed();
  });
}

void WiredPaymentsDialog::render(Html& html) {
  billDialog(html, "wired-pays-dialog", " Use Wired Payments ", "closeWiredPays", [&] {
    runtime::Attrs search = runtime::binding("search", search_, 300);
    search.push_back({"type", "search"});
    search.push_back({"placeholder", "Search phone, name, amount or code"});
    html.el("input", search);
    const auto shown = wiredPaysToShow(store_.wiredPays(), invoiceNumber_, search_);
    if (shown.empty()) html.el("p", {{"class", "bill-dialog-note"}}, "No wired payments");
    for (const Json* pay : shown)
      html.keyed(text(*pay, "id"), [&] {
        html.el("div", {{"class", "card wired-pay"}}, [&] {
          html.el("p", {}, wiredPaymentText(*pay));
          // The payment's id travels as the event argument and comes back as e.arg in the handler.
          html.el("button", {{"class", "chip color-corvane"}, {"type", "button"}, runtime::on("click", "useWiredPay"),
                             runtime::arg(text(*pay, "id"))},
                  " use ");
        });
      });
  });
}

}  // namespace vendrika
