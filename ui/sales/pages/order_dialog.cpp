/*
 * Takes the inputs for one line of a bill's pending order and hands them to the line rules, which
 * accept the line or answer with alerts and reset values. mayOpenOrderDialog and uniqItem come
 * before the dialog: one decides whether it may open, the other builds a line for something
 * outside the catalogue. The dialog keeps quantity and price as typed text and turns them into
 * numbers when they are used. Accepted and deleted lines change the store's unsavedItems, after
 * which the host is told to drop the dialog, so the closed callback has to be the last step of an
 * operation.
 */
#include "ui/sales/pages/order_dialog.h"

#include "ui/catalogue/item.h"
#include "ui/catalogue/pages/item_component.h"
#include "ui/catalogue/pages/item_display.h"
#include "ui/common/number_format.h"
#include "ui/common/plain_text.h"
#include "ui/kit/alert_text.h"
#include "ui/kit/form_fields.h"
#include "ui/kit/icons.h"
#include "ui/sales/cart_line.h"

#include <cmath>
#include <exception>

namespace vendrika {

using runtime::Event;
using runtime::Html;

namespace {

constexpr int kClosedBillToastMs = 3000;

// An input as a number: blanks around are ignored; empty, or anything that is not a finite
// number ("1,5", "2 3", "abc"), reads as 0, which the line's checks refuse rather than guess.
double typedValue(const std::string& typed) {
  // "2.5" gives 2.5, while "1,5" gives 0 and is then left to the line's checks.
  const std::optional<double> value = numberFromText(typed);
  return value && std::isfinite(*value) ? *value : 0;
}

// The price the "Ksh:" input starts with: the line's own when it has one, else the upper price
// of a price range or the marked price.
std::string startingPrice(const Json& item) {
  const std::string own = text(item, "sellingPrice");
  if (!own.empty()) return own;
  return text(item, flag(item, "priceVary") ? "markedPriceTo" : "markedPrice");
}

// A position sent back by the page, or nullopt for anything that is not one.
std::optional<std::size_t> position(const std::string& typed) {
  const std::optional<double> value = numberFromText(typed);
  // "2" gives 2; "-1", "1.5" and "" give nullopt. The empty text matters because the placeholder
  // of each option group carries the value "", which must not be taken for option 0.
  if (typed.empty() || !value || *value < 0 || *value != std::floor(*value)) return std::nullopt;
  return static_cast<std::size_t>(*value);
}

}  // namespace

bool mayOpenOrderDialog(StoreContext& store, const Json& bill, const Json& item, bool fromCatalogue) {
  // The owner check stands first, so a member who fails it hears nothing about whether the bill is
  // closed or the item is taken.
  if (!store.adminTest(bill)) return false;
  if (!flag(bill, "active")) {
    // The line break is part of the text: the toast keeps it, nothing is read as markup.
    store.corvane.presentToast(
        {"The bill is already closed,\n create a new bill instead", "", "top", kClosedBillToastMs, "danger"});
    return false;
  }
  // Only a fresh pick is held back here. A line opened from the bill for editing is itself one of
  // the picks being counted, so the same test would stop it from being edited.
  if (fromCatalogue && isIndividualItem(item) && store.temStock(item) > 0) {
    kit::presentAlertText(store.corvane, {"Item already picked", "",
                                          "the Item is registered as an individual item and it is already on the cart",
                                          {"okay"}});
    return false;
  }
  return true;
}

void uniqItem(StoreContext& store, const Json& bill, std::function<void(Json line)> open) {
  if (!store.adminTest(bill)) return;
  runtime::AlertOptions alert;
  alert.header = "Add new item";
  // A tap beside the alert would otherwise throw away a half-typed item.
  alert.backdropDismiss = false;
  alert.inputs = {kit::alertInput("name", "text", "Item Name"), kit::alertInput("description", "text", "Description"),
                  kit::alertInput("sellingPrice", "number", "sellingPrice")};
  alert.buttons.push_back({"Cancel", "cancel", nullptr});
  alert.buttons.push_back({"Ok", "", [&store, open = std::move(open)](runtime::AlertResponse& response) {
                             // Name and price are trimmed before the check, so a name of blanks
                             // counts as empty. The description is optional and goes through as
                             // typed.
                             const std::string name(util::trim(response.values["name"]));
                             const std::string price(util::trim(response.values["sellingPrice"]));
                             // Refused, the dialog stays under the refusal with what was typed.
                             if (auto refusal = checkAdHocLine(name, price)) {
                               kit::presentAlertText(store.corvane, *refusal);
                               return false;
                             }
                             // The price reaches this point as text that checkAdHocLine accepted,
                             // and is turned into a number only now. Returning true afterwards
                             // lets the alert close.
                             open(adHocLine(name, response.values["description"], num(Json(price)),
                                            store.actingContext()));
                             return true;
                           }});
  store.corvane.presentAlert(std::move(alert));
}

OrderDialog::OrderDialog(runtime::Session& session, StoreContext& store, Host host, Json item,
                         std::optional<PendingLineEdit> edited)
    : Component(session), store_(store), host_(std::move(host)), item_(std::move(item)), edited_(std::move(edited)) {
  // The working copy records whether it came from a pending line, so code that receives item_
  // later can tell an edit from a new pick.
  item_["functionFromCart"] = editing();
  // An individual item is fixed at one piece, even when the line being edited holds another
  // quantity. Other items start at the edited line's quantity, or at 1 for a new pick.
  orderQuantity = quantityFixed() ? "1" : editing() ? text(edited_->line, "orderQuantity") : "1";
  comment = editing() ? text(edited_->line, "comment") : "";
  sellingPrice = startingPrice(item_);
  // The catalogue view is built only for an item found there now; renderItem falls back to the
  // line's own fields when there is none.
  if (store_.findItem(itemId(item_))) itemView_ = std::make_unique<ItemComponent>(session, store_, itemId(item_));

  bindField("orderQuantity", orderQuantity);
  bindField("sellingPrice", sellingPrice);
  bindField("comment", comment);
  // Any argument but "-1" counts as one step up.
  handle("add", [this](const Event& e) { add(e.arg == "-1" ? -1 : 1); });
  handle("addOrder", [this](const Event&) { addOrder(); });
  handle("deleteItem", [this](const Event&) { deleteItem(); });
  handle("closeItem", [this](const Event&) { closeItem(); });
  // The select sends its group as the argument and the chosen option as the value. Both must read
  // as positions, otherwise the event is dropped.
  handle("selectOption", [this](const Event& e) {
    const auto group = position(e.arg);
    const auto option = position(e.value);
    if (group && option) selectOption(*group, *option);
  });
}

// deleteItem gives this flag to its alert as owner. It drops to false before the members go,
// marking the `this` held by the alert's button as no longer usable.
OrderDialog::~OrderDialog() { *alive_ = false; }

bool OrderDialog::quantityFixed() const { return isIndividualItem(item_); }

bool OrderDialog::priceEditable() const {
  // Either the store lets prices be negotiated on everything, or this one item has a price range.
  return flag(store_.operatingStore, "negotiatePrice") || flag(item_, "priceVary");
}

// ---- operations ------------------------------------------------------------------------------

void OrderDialog::add(int step) {
  const Json* bill = host_.bill();
  // The bill is asked for again at each operation, because it can go away while the dialog is
  // open; there is then nothing to order on and the dialog closes.
  if (!bill) return closeItem();
  if (quantityFixed() || !store_.adminTest(*bill)) return;
  // Steps from whatever is typed: "2.5" goes to 3.5 or 1.5. Unreadable text counts as 0, so plus
  // gives 1 and minus gives -1, which the next test ignores.
  const double quantity = typedValue(orderQuantity) + step;
  // At 1 the minus chip does nothing: an order of nothing is never a line.
  if (!(quantity > 0)) return;
  orderQuantity = jsNumber(quantity);
}

void OrderDialog::addOrder() {
  const Json* bill = host_.bill();
  if (!bill) return closeItem();
  // Set again just before use, so the one-piece rule does not depend on what the field holds by
  // now.
  if (quantityFixed()) orderQuantity = "1";
  const OrderInputs inputs{typedValue(orderQuantity), typedValue(sellingPrice), comment};
  LineCheck check;
  try {
    // The qualifier is needed because the member of the same name hides the free function. edited_
    // goes along so that the rules can tell a changed line from a new one, and item_ carries the
    // options chosen so far.
    check = vendrika::addOrder(store_.unsavedItems, *bill, item_, inputs, store_.catalogue(), store_.now(), edited_);
  } catch (const std::exception& e) {
    kit::presentAlertText(store_.corvane, {"Failed to add order!", "", e.what(), {"okay"}});
    return;
  }
  if (!check.accepted()) {
    // The dialog stays open with the user's input. Only an input for which the check returns a
    // reset value is overwritten, so a refused price leaves the typed quantity alone unless that
    // is reset too.
    for (const AlertText& alert : check.alerts) kit::presentAlertText(store_.corvane, alert);
    if (check.quantityReset) orderQuantity = jsNumber(*check.quantityReset);
    if (check.priceReset) sellingPrice = jsNumber(*check.priceReset);
    return;
  }
  // The page drops the dialog once it is closed: nothing of it is touched afterwards.
  const Host host = host_;
  // accepted runs first, while the dialog still exists; closed may destroy the dialog and host_
  // with it, which is why both are called on the local copy.
  host.accepted();
  host.closed();
}

void OrderDialog::deleteItem() {
  // A new pick is not in the pending order yet, so there is nothing to remove; its footer offers
  // Discard instead.
  if (!edited_) return;
  runtime::AlertOptions alert;
  alert.header = "remove the item?";
  alert.owner = alive_;
  alert.owned = true;
  alert.buttons.push_back({"Cancel", "cancel", nullptr});
  alert.buttons.push_back({"Ok", "", [this](runtime::AlertResponse&) {
                             // The line leaves the pending order before the page drops the dialog,
                             // since edited_ and store_ are members and cannot be read afterwards.
                             vendrika::deleteItem(store_.unsavedItems, *edited_);
                             const auto closed = host_.closed;
                             closed();
                             return true;
                           }});
  store_.corvane.presentAlert(std::move(alert));
}

void OrderDialog::closeItem() {
  // Called through a copy, because the page may destroy the dialog, and the stored function with
  // it, while the call is still running.
  const auto closed = host_.closed;
  closed();
}

void OrderDialog::selectOption(std::size_t group, std::size_t option) {
  Json& groups = item_["linkedOptions"];
  if (!groups.is_array() || group >= groups.size()) return;
  const Json& options = listField(groups[group], "options");
  if (option >= options.size()) return;
  // The whole option is copied into the group, not its position. It travels inside item_ when the
  // line is added, and renderOptions recognises it by comparing values.
  groups[group]["selected"] = options[option];
}

// ---- render ----------------------------------------------------------------------------------

void OrderDialog::render(Html& html) {
  html.el("div", {{"class", "order-dialog"}}, [&] {
    // The backdrop is a sibling of the dialog section, not its parent, so a tap inside the section
    // does not bubble up to closeItem.
    html.el("div", {{"class", "modal-backdrop"}, runtime::on("click", "closeItem")});
    html.el("section", {{"class", "modal item-modal order-modal"}, {"role", "dialog"}}, [&] {
      html.el("div", {{"class", "modal-content"}}, [&] {
        renderItem(html);
        kit::formField(html, "comment", "Comment:", comment, "order-comment");
        renderOptions(html);
        renderInputs(html);
      });
      html.el("div", {{"class", "form-buttons modal-footer"}}, [&] {
        if (editing())
          html.el("button", {{"type", "button"}, {"class", "color-danger"}, runtime::on("click", "deleteItem")}, " Delete ");
        else
          html.el("button", {{"type", "button"}, {"class", "color-medium"}, runtime::on("click", "closeItem")}, " Discard ");
        html.el("button", {{"type", "button"}, {"class", "color-corvane"}, runtime::on("click", "addOrder")}, "Okay");
      });
    });
  });
}

void OrderDialog::renderItem(Html& html) {
  // The catalogue is asked again on each render, since the item can be removed after the
  // constructor built its view.
  if (itemView_ && store_.findItem(itemView_->itemId())) {
    html.mount(*itemView_, "item");
    return;
  }
  // An ad-hoc line, or an item the catalogue no longer holds: the line as it was picked.
  html.el("div", {{"class", "item-detail order-line-view"}}, [&] {
    html.el("p", {{"class", "item-detail-price"}}, " Ksh " + util::formatNumberWithCommas(num(item_, "markedPrice")));
    html.el("h2", {{"class", "item-detail-name color-corvane-gold"}}, displayName(item_));
    if (!text(item_, "description").empty()) html.el("p", {{"class", "item-description-line"}}, text(item_, "description"));
  });
}

void OrderDialog::renderOptions(Html& html) {
  const Json& groups = linkedOptions(item_);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const Json& chosen = field(groups[g], "selected");
    const Json& options = listField(groups[g], "options");
    html.el("label", {{"class", "form-field order-option"}}, [&] {
      html.el("select", {runtime::on("change", "selectOption"), runtime::arg(std::to_string(g))}, [&] {
        // The group's name stands in as the selected entry until a choice is made. It is disabled,
        // so a choice can be changed for another option but not taken back.
        html.el("option", {{"value", ""}, {"disabled", ""}, runtime::Attr::flag("selected", !chosen.is_object())},
                text(groups[g], "name"));
        for (std::size_t o = 0; o < options.size(); ++o)
          html.el("option", {{"value", std::to_string(o)}, runtime::Attr::flag("selected", chosen == options[o])},
                  text(options[o], "name"));
      });
    });
  }
}

void OrderDialog::renderInputs(Html& html) {
  // A disabled input carries no binding, so a value for it cannot be sent at all.
  auto numberInput = [&](const char* name, const char* label, const std::string& value, bool enabled) {
    html.el("label", {{"class", "form-field order-number"}}, [&] {
      html.el("span", {}, [&] {
        html.text(label);
        html.el("span", {{"class", "required-mark"}}, " *");
      });
      runtime::Attrs attrs = enabled ? runtime::binding(name, value) : runtime::Attrs{{"value", value}, {"disabled", ""}};
      // The id is given to enabled and disabled inputs alike, "order-orderQuantity" for instance;
      // only the binding and the key filter depend on being enabled.
      attrs.push_back({"id", std::string("order-") + name});
      attrs.push_back({"inputmode", "decimal"});
      if (enabled) attrs.push_back(runtime::keyFilter("decimal"));
      html.el("input", attrs);
    });
  };
  html.el("div", {{"class", "order-quantity"}}, [&] {
    numberInput("orderQuantity", "Qty:", orderQuantity, !quantityFixed());
    // Leaves just this block: an individual item gets no chips, but its price input is still drawn
    // below.
    if (quantityFixed()) return;
    html.el("button", {{"type", "button"}, {"class", "chip"}, {"aria-label", "less"}, runtime::on("click", "add"),
                       runtime::arg("-1")},
            "-");
    html.el("button", {{"type", "button"}, {"class", "chip"}, {"aria-label", "more"}, runtime::on("click", "add"),
                       runtime::arg("1")},
            [&] { kit::icon(html, kit::Icon::add); });
  });
  numberInput("sellingPrice", "Ksh:", sellingPrice, priceEditable());
}

}  // namespace vendrika
