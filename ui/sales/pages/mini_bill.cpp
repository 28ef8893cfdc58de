/*
 * Draws one bill as a small card: its heading lines, one row per cart line, then the total behind
 * a coloured person icon. Both functions work only from the bill and viewer handed to them and
 * keep no state, so a card shows what that bill held when it was drawn.
 */
#include "ui/sales/pages/mini_bill.h"

#include "ui/catalogue/item.h"
#include "ui/common/bill_lines.h"
#include "ui/common/date_string.h"
#include "ui/common/number_format.h"
#include "ui/kit/icons.h"

#include <cstdio>

namespace vendrika {

std::string billOwnerColor(const Json& bill, const BillViewer& viewer) {
  // Ownership is tested before the role, so a supervisor's own bill is "success" and not
  // "warning".
  if (text(bill, "tableOwner") == viewer.email) return "success";
  return viewer.supervisor ? "warning" : "danger";
}

void miniBill(runtime::Html& html, const Json& bill, const BillViewer& viewer, std::string_view onTap) {
  runtime::Attrs attrs{{"class", "mini-bill"}, {"type", "button"}};
  if (!onTap.empty()) {
    attrs.push_back(runtime::on("click", onTap));
    attrs.push_back(runtime::arg(text(bill, "invoiceNumber")));
  }
  html.el(onTap.empty() ? "div" : "button", attrs, [&] {
    html.el("app-mini-bill", {{"class", "mini-bill-body"}}, [&] {
      auto line = [&](const char* label, const std::string& value) {
        html.el("span", {{"class", "mini-bill-line"}}, [&] {
          html.el("b", {}, label);
          html.text(" " + value);
        });
      };
      line("DATE:", util::monthDayTime(static_cast<std::int64_t>(num(field(bill, "created"), "time"))));
      const std::string owner = text(bill, "tableOwnerName");
      // The fallback is the same field that billOwnerColor compares with the viewer's email, so a
      // bill stored without an owner name still says whose it is.
      line("SERVED BY:", owner.empty() ? text(bill, "tableOwner") : owner);
      line("SERIAL:", text(bill, "invoiceNumber"));
      if (!text(bill, "clientName").empty()) line("NAME:", text(bill, "clientName"));
      if (!text(bill, "tableNo").empty()) line("TABLE:", text(bill, "tableNo"));
      html.el("span", {{"class", "mini-bill-row mini-bill-head"}}, [&] {
        html.el("span", {}, " Item ");
        html.el("span", {}, " Amount ");
      });
      for (const Json& cartLine : listField(bill, "cart"))
        html.el("span", {{"class", "mini-bill-row"}}, [&] {
          html.el("span", {}, util::formatPlain(num(cartLine, "orderQuantity")) + " X " + text(cartLine, "name"));
          // Quantity times unit price, so 3 at 250 shows 750. The rows are not summed here: the
          // total below comes from util::total on the whole bill.
          html.el("span", {}, util::formatPlain(num(cartLine, "orderQuantity") * num(cartLine, "sellingPrice")));
        });
      html.el("span", {{"class", "mini-bill-total"}}, [&] {
        kit::icon(html, kit::Icon::person, "color-" + billOwnerColor(bill, viewer));
        html.text("Total: " + util::formatMoney(util::total(bill)) + " /=");
      });
    });
  });
}

}  // namespace vendrika
