/*
 * Draws the shared pieces of the bill dialogs as HTML. billDialog builds the frame and runs the
 * caller's `body` inside it, where the other functions add the heading, the header row, the lines,
 * the total and the buttons. They keep no state: handlers are passed as names, which the calling
 * component has to register itself.
 */
#include "ui/sales/pages/bill_dialog_parts.h"

#include "ui/catalogue/pages/item_display.h"
#include "ui/common/number_format.h"
#include "ui/kit/icons.h"

namespace vendrika {

using runtime::Html;

void billDialog(Html& html, std::string_view cssClass, std::string_view title, std::string_view onClose,
                const std::function<void()>& body) {
  html.el("div", {{"class", "bill-dialog " + std::string(cssClass)}}, [&] {
    // The backdrop is a sibling of the modal, not its parent, so a click inside the modal does not
    // bubble to it and close the dialog.
    html.el("div", {{"class", "modal-backdrop"}, runtime::on("click", onClose)});
    html.el("section", {{"class", "modal"}, {"role", "dialog"}}, [&] {
      html.el("div", {{"class", "modal-bar"}}, [&] {
        html.el("h2", {}, title);
        html.el("button", {{"class", "icon-button"}, {"type", "button"}, {"aria-label", "close"}, runtime::on("click", onClose)},
                [&] { kit::icon(html, kit::Icon::close); });
      });
      html.el("div", {{"class", "modal-content"}}, body);
    });
  });
}

void billDialogHeading(Html& html, const Json& bill) {
  auto line = [&](const char* label, const std::string& value) {
    html.el("p", {{"class", "bill-dialog-note"}}, [&] {
      html.el("b", {}, label);
      html.text(" " + value);
    });
  };
  // The invoice label is drawn even when the number is empty; the client and table lines are left
  // out when they have no text.
  line("Invoice No.:", text(bill, "invoiceNumber"));
  if (!text(bill, "clientName").empty()) line("Name:", text(bill, "clientName"));
  if (!text(bill, "tableNo").empty()) line("Table:", text(bill, "tableNo"));
}

void billDialogHead(Html& html, bool withControl) {
  html.el("div", {{"class", withControl ? "bill-dialog-row head with-control" : "bill-dialog-row head"}}, [&] {
    // The empty cell stands above the control of each row; without it the titles would sit one
    // column too far left.
    if (withControl) html.el("span", {});
    html.el("span", {}, "QTY");
    html.el("span", {}, "Item");
    html.el("span", {}, "Amount ");
  });
}

// An empty `control` draws no first cell at all, so the caller has to pass billDialogHead a
// `withControl` that agrees with it, or titles and cells no longer line up.
void billDialogLine(Html& html, const Json& line, const std::function<void()>& control, std::string_view extraClass) {
  std::string cssClass = control ? "bill-dialog-row with-control" : "bill-dialog-row";
  if (!extraClass.empty()) cssClass += " " + std::string(extraClass);
  const double quantity = num(line, "orderQuantity");
  const double price = num(line, "sellingPrice");
  html.el("div", {{"class", cssClass}}, [&] {
    if (control) html.el("span", {{"class", "bill-dialog-control"}}, control);
    html.el("span", {}, util::formatPlain(quantity));
    html.el("span", {}, [&] {
      html.el("b", {}, displayName(line));
      if (!text(line, "brand").empty()) html.text(" " + text(line, "brand"));
      if (!text(line, "comment").empty()) html.el("i", {}, " (" + text(line, "comment") + ")");
      html.text(" @" + util::formatPlain(price) + "/=");
    });
    // The amount is worked out here from quantity and unit price, so 3 at 2.50 shows 7.50; a
    // stored line total is not read.
    html.el("span", {}, util::formatMoney(quantity * price));
  });
}

// The caller supplies the sum; it is not added up from the rows drawn above.
void billDialogTotal(Html& html, double amount) {
  html.el("p", {{"class", "bill-dialog-total"}}, [&] {
    html.el("span", {}, "Total:");
    html.el("b", {}, "ksh. " + util::formatMoney(amount));
  });
}

void billDialogButtons(Html& html, std::string_view cancelText, std::string_view onCancel, std::string_view confirmText,
                       std::string_view onConfirm) {
  html.el("div", {{"class", "form-buttons"}}, [&] {
    html.el("button", {{"type", "button"}, {"class", "color-medium"}, runtime::on("click", onCancel)}, cancelText);
    html.el("button", {{"type", "button"}, {"class", "color-corvane"}, runtime::on("click", onConfirm)}, confirmText);
  });
}

}  // namespace vendrika
