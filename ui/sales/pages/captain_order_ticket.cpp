/*
 * Builds the HTML of the kitchen ticket from a bill and its chosen lines and returns it as text.
 * Prices are left out.
 */
#include "ui/sales/pages/captain_order_ticket.h"

#include "src/html/html_writer.h"

namespace vendrika {

std::string captainOrderHtml(const Json& bill, const Json& lines) {
  html::HtmlWriter out;
  out.el("div", {{"class", "captain-order"}}, [&] {
    out.el("h3", {}, "Captain Order");
    out.el("p", {}, "Invoice No.: " + text(bill, "invoiceNumber"));
    // Client and table take a line on the ticket only when they have text.
    if (!text(bill, "clientName").empty()) out.el("p", {}, "Name: " + text(bill, "clientName"));
    if (!text(bill, "tableNo").empty()) out.el("p", {}, "Table: " + text(bill, "tableNo"));
    out.el("table", {}, [&] {
      out.el("tr", {}, [&] {
        out.el("th", {}, "QTY");
        out.el("th", {}, "Item");
      });
      // Anything but an array yields a ticket with its header row and no lines. The conditional
      // makes a temporary list, which the range-for keeps alive until the loop ends.
      for (const Json& line : lines.is_array() ? lines : Json::array())
        out.el("tr", {}, [&] {
          out.el("td", {}, jsNumber(num(line, "orderQuantity")));
          out.el("td", {}, [&] {
            out.el("b", {}, text(line, "name"));
            if (!text(line, "comment").empty()) out.el("i", {}, " (" + text(line, "comment") + ")");
          });
        });
    });
  });
  return out.take();
}

}  // namespace vendrika
