/*
 * Draws the page of one item and carries out the stock actions started from it. Only the item's id
 * is kept: render and the actions take a fresh copy through loadItemData. Events arrive by name at
 * the handlers set in the constructor, and typed receipt values gather in newStock until
 * saveStoke. Stock actions ask in an alert first, then call the free function that does the write;
 * updatingStock wraps the two that move stock and reports refusals and exceptions.
 */
#include "ui/catalogue/pages/item_component.h"

#include "ui/catalogue/item.h"
#include "ui/catalogue/item_details.h"
#include "ui/catalogue/item_operations.h"
#include "ui/catalogue/member_rights.h"
#include "ui/catalogue/pages/item_display.h"
#include "ui/catalogue/stock_movements.h"
#include "ui/common/date_string.h"
#include "ui/common/html_sanitizer.h"
#include "ui/common/number_format.h"
#include "ui/kit/alert_text.h"
#include "ui/kit/icons.h"
#include "ui/kit/load_more.h"

#include <ctime>
#include <exception>

namespace vendrika {

using runtime::Event;
using runtime::Html;

namespace {
// One step for both histories, stock and sales, as they share maxTrans.
constexpr int kMoreHistory = 10;

std::string plain(double value) { return util::formatNumberWithCommas(value); }

// A number field of the receipt form: digits only, null when empty. However many digits come,
// the figure is a number (above every limit, for the checks to refuse).
Json digitsValue(const std::string& typed) {
  // One character that is not a digit makes the whole value null, so "1.5" is read neither as 1
  // nor as 15.
  if (typed.empty() || typed.find_first_not_of("0123456789") != std::string::npos) return nullptr;
  return number(numberFromText(typed).value_or(0));
}

// Null and other kinds become an empty text, so an unset field is drawn empty. Strings are taken
// as well because the supplier's phone is kept as one.
std::string fieldText(const Json& value) {
  if (value.is_number()) return jsNumber(value.get<double>());
  return value.is_string() ? value.get<std::string>() : std::string();
}
}  // namespace

std::string historyTime(std::int64_t ms) {
  const std::tm local = util::localTime(ms);
  char month[8];
  std::strftime(month, sizeof month, "%b", &local);
  // Hours 0 and 12 both leave 0 after % 12 and are shown as 12; the AM or PM below tells them
  // apart. 00:05 on 3 March reads "3 Mar, 12:05 AM" and 15:07 reads "3 Mar, 3:07 PM".
  const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  char text[40];
  std::snprintf(text, sizeof text, "%d %s, %d:%02d %s", local.tm_mday, month, hour, local.tm_min,
                local.tm_hour < 12 ? "AM" : "PM");
  return text;
}

ItemComponent::ItemComponent(runtime::Session& session, StoreContext& store, std::string itemId)
    : Component(session), store_(store), itemId_(std::move(itemId)) {
  // The names given to handle and bindField must match those the render methods pass to
  // runtime::on and runtime::binding, or the event finds no handler here.
  handle("toggleMore", [this](const Event&) { viewMore = !viewMore; });
  // Text that is not a number gives 0 and a negative number is raised to 0. The upper end is
  // limited in render, where the current number of photos is known.
  handle("showPhoto", [this](const Event& e) { photoShown = std::max(0, std::atoi(e.arg.c_str())); });
  handle("addStock", [this](const Event&) { addStock(); });
  handle("discardStock", [this](const Event&) { addStockModelOpen = false; });
  handle("saveStoke", [this](const Event&) { saveStoke(); });
  handle("addStockFrom", [this](const Event&) { addStockFrom(); });
  handle("updateStockAlertLimit", [this](const Event&) { updateStockAlertLimit(); });
  handle("updateMaxTrans", [this](const Event&) { updateMaxTrans(); });
  bindField("quantity", [this](const std::string& v) { newStock["quantity"] = digitsValue(v); });
  bindField("buyingPrice", [this](const std::string& v) { newStock["buyingPrice"] = digitsValue(v); });
  // An emptied field is stored as null, not as an empty string.
  bindField("supplierName", [this](const std::string& v) { newStock["supplier"]["name"] = v.empty() ? Json() : Json(v); });
  // The phone stays text: as a number, 0712345678 would lose its leading zero.
  bindField("supplierPhone", [this](const std::string& v) {
    newStock["supplier"]["phone"] = v.empty() ? Json() : Json(v);
  });
  bindField("sellByDate", [this](const std::string& v) {
    // The disabled input in the form only binds the browser, so the right is checked again when a
    // value arrives.
    if (holds(right::readReports)) newStock["sellByDate"] = v.empty() ? Json() : Json(v);
  });
}

// Returns a copy with the details added under the current reservations, or null when the item is
// no longer loaded. The copy may be changed freely without touching the shared record, and it does
// not follow later changes, so take a new one for each event instead of keeping it.
Json ItemComponent::loadItemData() const {
  const Json* stored = store_.findItem(itemId_);
  if (!stored) return nullptr;
  Json item = *stored;
  addItemDetails(item, store_.reservations());
  return item;
}

// Answers from the acting context of the moment, so a changed right shows at the next render.
bool ItemComponent::holds(std::string_view right) const { return store_.actingContext().holds(right); }

// ---- operations ------------------------------------------------------------------------------

void ItemComponent::addStock() {
  const Json item = loadItemData();
  if (item.is_null()) return;
  // A new form replaces whatever was typed before. That is why discardStock only has to lower the
  // flag and can leave newStock as it is.
  newStock = receiptForm(item, store_.actingContext());
  addStockModelOpen = true;
}

void ItemComponent::saveStoke() {
  // A submit that arrives after the form was discarded or saved does nothing.
  if (!addStockModelOpen) return;
  // The form is checked before the alert opens, so the member is not asked to confirm a receipt
  // that would be turned down.
  if (auto refusal = receiptRefusal(newStock)) {
    store_.corvane.presentToast({*refusal, "", "top", 2000, "danger"});
    return;
  }
  const Json item = loadItemData();
  runtime::AlertOptions alert;
  alert.header = "Warning";
  alert.subHeader = "Updating Stock";
  alert.message = "Add " + jsNumber(num(newStock, "quantity")) + " -" + text(item, "name") + " to stocks";
  alert.buttons.push_back({"Cancel", "cancel", nullptr});
  alert.buttons.push_back({"Update", "", [this](runtime::AlertResponse&) {
                             const bool written = updatingStock([&] {
                               // The qualification is needed: inside the class the plain name
                               // finds the member function, which would open the alert again
                               // instead of writing. The write takes newStock as it stands when
                               // Update is pressed.
                               const auto refusal = vendrika::saveStoke(store_.documents(), store_.actingContext(), newStock);
                               // The single refusal is wrapped in a list because updatingStock
                               // also serves addStockFrom, which can return several.
                               return refusal ? std::vector<AlertText>{*refusal} : std::vector<AlertText>{};
                             });
                             // A refusal or an error leaves the form open with its values, so the
                             // member can correct them and try again.
                             if (!written) return true;
                             store_.corvane.presentToast({"Stock updated successfully ", "", "top", 2000, "success"});
                             addStockModelOpen = false;
                             return true;
                           }});
  store_.corvane.presentAlert(std::move(alert));
}

// Runs the movement under a loading sign and returns true only when it neither threw nor refused.
// The sign is dismissed on both paths before a message appears; a new early return must do the
// same, or the sign would stay.
bool ItemComponent::updatingStock(const std::function<std::vector<AlertText>()>& movement) {
  const int loading = store_.corvane.presentLoading({"Updating stock...", 0, ""});
  std::vector<AlertText> refusals;
  try {
    refusals = movement();
  } catch (const std::exception& e) {
    store_.corvane.dismissLoading(loading);
    kit::presentMessage(store_.corvane, std::string("error: ") + e.what());
    return false;
  }
  store_.corvane.dismissLoading(loading);
  for (const AlertText& refusal : refusals) kit::presentAlertText(store_.corvane, refusal);
  return refusals.empty();
}

void ItemComponent::addStockFrom() {
  const Json subItem = loadItemData();
  if (subItem.is_null()) return;
  const Catalogue catalogue = store_.catalogue();
  // Known refusals are shown before asking. The movement gives its own list when it runs, since
  // stock can change while the alert is open.
  const auto refusals = splitRefusals(subItem, catalogue);
  if (!refusals.empty()) {
    for (const auto& refusal : refusals) kit::presentAlertText(store_.corvane, refusal);
    return;
  }
  runtime::AlertOptions alert;
  alert.header = "Warning";
  // For an item with splitInto 12, the text says that one main item is deducted to add 12 here.
  alert.subHeader = "One Item from main item will be deducted to add " + jsNumber(num(subItem, "splitInto")) + " here";
  alert.buttons.push_back({"Cancel", "cancel", nullptr});
  alert.buttons.push_back({"Update", "", [this](runtime::AlertResponse&) {
                             const bool written = updatingStock([&] {
                               // The id is passed, not the copy loaded above, which may be out of
                               // date by the time Update is pressed.
                               return vendrika::addStockFrom(store_.documents(), store_.actingContext(), itemId_,
                                                             store_.reservations());
                             });
                             if (!written) return true;
                             kit::presentMessage(store_.corvane, "Stock updated successfully ");
                             addStockModelOpen = false;
                             return true;
                           }});
  store_.corvane.presentAlert(std::move(alert));
}

void ItemComponent::updateStockAlertLimit() {
  const Json item = loadItemData();
  if (item.is_null()) return;
  const Json& limit = field(item, "stockAlertLimit");
  runtime::AlertOptions alert;
  alert.header = "Min stock";
  alert.message = "set stock limit to get notification of stock shortage";
  // The 5 only fills the input when the item has no numeric limit; it is not written unless the
  // member presses Update.
  alert.inputs.push_back(
      kit::alertInput("stockAlertLimit", "number", "min stock", limit.is_number() ? jsNumber(limit.get<double>()) : "5"));
  alert.buttons.push_back({"Cancel", "cancel", nullptr});
  alert.buttons.push_back({"Update", "", [this](runtime::AlertResponse& response) {
                             const std::string typed = response.values["stockAlertLimit"];
                             // An emptied input goes on as null, which is different from a limit
                             // of 0.
                             Json value = nullptr;
                             if (!typed.empty()) {
                               // Text that cannot be read becomes -1, so the one test below
                               // refuses both it and negative numbers: "abc" and "-3" are invalid,
                               // while "0" passes.
                               const double limit = numberFromText(typed).value_or(-1);
                               // Written as a negation so that a NaN, for which any comparison
                               // with >= is false, is refused too.
                               if (!(limit >= 0)) {
                                 kit::presentMessage(store_.corvane, "Error: invalid value");
                                 return true;
                               }
                               value = number(limit);
                             }
                             try {
                               // The success message below is reached only when the write neither
                               // refused nor threw; both other ways return before it.
                               if (auto refusal = vendrika::updateStockAlertLimit(store_.documents(), store_.actingContext(),
                                                                                 itemId_, value)) {
                                 kit::presentAlertText(store_.corvane, *refusal);
                                 return true;
                               }
                             } catch (const std::exception& e) {
                               kit::presentMessage(store_.corvane, std::string("error: ") + e.what());
                               return true;
                             }
                             kit::presentMessage(store_.corvane, "Stock limit set was successfully ");
                             return true;
                           }});
  store_.corvane.presentAlert(std::move(alert));
}

// The choice of list must stay the same as in the panels: renderStockPanel draws itemsTransactions
// and renderSalesPanel draws sales. Otherwise the count given to LoadMore would not fit the rows
// on the page.
std::size_t ItemComponent::historyRows(const Json& item) {
  return listField(item, tracksStock(item) ? "itemsTransactions" : "sales").size();
}

void ItemComponent::updateMaxTrans() {
  const Json item = loadItemData();
  if (item.is_null()) return;
  const std::size_t total = historyRows(item);
  // The inner max keeps a negative maxTrans from turning into a huge size_t. With 25 rows and
  // maxTrans at 10, 10 of 25 are shown; the callback raises it to 20 and then 30, where the min
  // holds the shown count at 25.
  loadMore_.reached(std::min<std::size_t>(total, std::max(maxTrans, 0)), total, [this] { maxTrans += kMoreHistory; });
}

// ---- render ----------------------------------------------------------------------------------

void ItemComponent::render(Html& html) {
  // One copy serves the whole render, so the figures, the panel and the row count belong to the
  // same state of the item.
  const Json item = loadItemData();
  html.el("app-item", {{"class", "item-detail"}}, [&] {
    // The item can be removed while its page is open; the rest of the render relies on having one.
    if (item.is_null()) {
      html.el("p", {{"class", "empty-note"}}, "This item is no longer in the store.");
      return;
    }
    const Json& photos = listField(item, "photos");
    html.el("div", {{"class", "gallery"}}, [&] {
      if (photos.empty()) {
        html.el("div", {{"class", "gallery-slide"}}, [&] { kit::icon(html, kit::Icon::pricetags, "gallery-icon"); });
        return;
      }
      // The list may have become shorter since the photo was chosen: with photoShown at 4 and
      // three photos left, index 2 is shown. The subtraction cannot wrap because an empty list has
      // returned above.
      const std::size_t shown = std::min<std::size_t>(static_cast<std::size_t>(photoShown), photos.size() - 1);
      html.el("div", {{"class", "gallery-slide"}}, [&] { cachedImage(html, text(photos[shown], "compressed"), true); });
      if (photos.size() > 1)
        html.el("div", {{"class", "gallery-thumbnails"}}, [&] {
          for (std::size_t i = 0; i < photos.size(); ++i)
            html.el("button", {{"class", i == shown ? "gallery-thumbnail shown" : "gallery-thumbnail"}, {"type", "button"},
                               runtime::on("click", "showPhoto"), runtime::arg(std::to_string(i))},
                    [&] { cachedImage(html, text(photos[i], "thumbnail"), true); });
        });
    });
    html.el("p", {{"class", "item-detail-price"}}, [&] {
      // Only a stored true counts; a missing field, a null or a text such as "true" leads to the
      // single price.
      if (field(item, "priceVary") == Json(true)) {
        html.text(" from: Ksh ");
        html.el("b", {}, plain(num(item, "markedPriceFrom")));
      } else {
        html.text(" Ksh " + plain(num(item, "markedPrice")));
      }
    });
    html.el("h2", {{"class", "item-detail-name color-corvane-gold"}}, displayName(item));
    html.el("p", {{"class", "item-detail-line"}}, [&] {
      kit::icon(html, kit::Icon::folder);
      html.text(": Items" + text(item, "readableFolderName"));
    });
    if (!text(item, "barcode").empty())
      html.el("p", {{"class", "item-detail-line"}}, [&] {
        kit::icon(html, kit::Icon::barcode);
        html.text(": " + text(item, "barcode"));
      });
    const Json& links = listField(item, "linkedItems");
    if (!links.empty())
      html.el("p", {{"class", "chip item-links"}}, [&] {
        std::string names = " linked items " + std::to_string(links.size()) + " ";
        for (const Json& link : links) names += text(link, "name") + ", ";
        html.text(names);
      });
    for (const Json& choice : listField(item, "linkedOptions")) {
      std::string shown = text(choice, "name") + ": ";
      const Json& options = listField(choice, "options");
      for (std::size_t i = 0; i < options.size(); ++i) {
        // The last option is joined by "or" and the earlier ones by commas: three options read "A
        // , B or C", two read "A or B".
        if (i > 0) shown += i + 1 == options.size() ? " or " : " , ";
        shown += text(options[i], "name");
      }
      html.el("p", {{"class", "chip item-options"}}, shown);
    }
    if (!text(item, "descriptionHTML").empty() || !text(item, "description").empty()) {
      // The stored HTML is cleaned again as it is shown: an older or foreign writer may not have.
      if (viewMore && !text(item, "descriptionHTML").empty())
        html.el("div", {{"class", "item-description-full"}}, [&] { html.raw(util::sanitizeHtml(text(item, "descriptionHTML"))); });
      else
        html.el("div", {{"class", "item-description-line"}}, text(item, "description"));
      html.el("button", {{"class", "chip"}, {"type", "button"}, runtime::on("click", "toggleMore")},
              std::string(" ... ") + (viewMore ? "less" : "more"));
    }
    // The receipt form takes the place of the stock panel, so the history is hidden while it is
    // open. An item that does not track stock gets the sales panel whatever the flag says.
    if (tracksStock(item)) {
      if (addStockModelOpen) renderReceiptForm(html);
      else renderStockPanel(html, item);
    } else {
      renderSalesPanel(html, item);
    }
    // The shown and total figures are worked out as in updateMaxTrans; change both together, or
    // the control would show a different count from the one its event acts on.
    const std::size_t rows = historyRows(item);
    kit::LoadMore::render(html, "updateMaxTrans", std::min<std::size_t>(rows, std::max(maxTrans, 0)), rows, "");
  });
}

void ItemComponent::renderStockPanel(Html& html, const Json& item) {
  html.el("div", {{"class", "stock-panel"}}, [&] {
    html.el("p", {{"class", "stock-figures"}}, [&] {
      html.text(" Total Sold:" + plain(num(item, "totalSold")) + ", stock Available: ");
      html.el("span", {{"class", "badge color-" + text(item, "stockColor")}}, plain(num(item, "currentStock")));
      if (holds(right::addStock)) {
        // A sub item is filled by splitting a main item, so its button asks for addStockFrom and
        // does not open the receipt form.
        const bool subItem = field(item, "subItem") == Json(true);
        html.el("button", {{"class", "chip color-corvane"}, {"type", "button"}, runtime::on("click", subItem ? "addStockFrom" : "addStock")},
                subItem ? "Add Stock From main item" : "Add Stock");
      }
    });
    html.el("p", {{"class", "stock-figures"}}, [&] {
      const bool alertOn = field(item, "stockAlertOn") == Json(true);
      // The limit's figure appears only while the alert is on, even if the item still holds one.
      const std::string threshold =
          alertOn ? "\xF0\x9F\x94\x94 " + plain(num(item, "stockAlertLimit")) : std::string("\xF0\x9F\x94\x95");
      const std::string chip = alertOn ? "chip color-success" : "chip color-corvane-light";
      // The threshold is shown to everyone; only a member who manages items sets it.
      if (holds(right::manageItems))
        html.el("button", {{"class", chip}, {"type", "button"}, runtime::on("click", "updateStockAlertLimit")}, threshold);
      else
        html.el("span", {{"class", chip}}, threshold);
      html.text(" Open Bills: ");
      const double open = num(item, "openBills");
      html.el("span", {{"class", open == 0 ? "open-bills" : "open-bills color-corvane-love"}}, plain(open));
    });
    html.el("h3", {}, "Stock History");
    html.el("div", {{"class", "history"}}, [&] {
      html.el("div", {{"class", "history-row history-head"}}, [&] {
        for (const char* heading : {" Qty ", " Type ", " Time "}) html.el("span", {}, std::string("\xC2\xA0\xC2\xA0") + heading);
      });
      const Json& transactions = listField(item, "itemsTransactions");
      // Rows are taken from the front of the list in stored order; nothing is sorted here, so
      // raising maxTrans only adds rows at the end.
      for (std::size_t i = 0; i < transactions.size() && i < static_cast<std::size_t>(maxTrans); ++i) {
        const Json& entry = transactions[i];
        // An entry is a sale when its saleID is a string; a missing or null saleID makes it a
        // stock entry.
        const bool sale = field(entry, "saleID").is_string();
        const bool adjusted = field(entry, "adjustStock") == Json(true);
        // The marker is looked for in the id that fits the kind of entry. One with stockID
        // "balanceBroughtFW" and no saleID is drawn as stock with the -Bc/d mark after it.
        const bool broughtForward = text(entry, sale ? "saleID" : "stockID") == "balanceBroughtFW";
        html.el("div", {{"class", "history-row"}}, [&] {
          html.el("span", {}, plain(num(entry, "quantity")));
          html.el("span", {}, [&] {
            if (adjusted) html.text(" Adjusted ");
            html.el("span", {{"class", adjusted ? "color-corvane-love history-type" : "history-type"}}, sale ? " sold " : " stock ");
            if (broughtForward) html.text(" -Bc/d ");
          });
          html.el("span", {}, historyTime(static_cast<std::int64_t>(num(entry, "time"))));
        });
      }
    });
  });
}

// The counterpart of renderStockPanel for items without tracked stock: it reads `sales`, has no
// stock level or alert limit to show, and offers no button to add stock.
void ItemComponent::renderSalesPanel(Html& html, const Json& item) {
  html.el("div", {{"class", "stock-panel"}}, [&] {
    html.el("p", {}, "Item Type: " + text(item, "type") + " Total Sold: " + plain(num(item, "totalSold")));
    html.el("h3", {}, "Sale History");
    html.el("div", {{"class", "history"}}, [&] {
      html.el("div", {{"class", "history-row history-head"}}, [&] {
        for (const char* heading : {" Qty ", " Type ", " Time "}) html.el("span", {}, std::string("\xC2\xA0\xC2\xA0") + heading);
      });
      const Json& sales = listField(item, "sales");
      for (std::size_t i = 0; i < sales.size() && i < static_cast<std::size_t>(maxTrans); ++i)
        html.el("div", {{"class", "history-row"}}, [&] {
          html.el("span", {}, plain(num(sales[i], "quantity")));
          // The same marker as in the stock history, but looked for in saleID alone, since this
          // list is drawn as sales only.
          html.el("span", {}, text(sales[i], "saleID") == "balanceBroughtFW" ? " BBF " : " Sold ");
          html.el("span", {}, historyTime(static_cast<std::int64_t>(num(sales[i], "time"))));
        });
    });
  });
}

void ItemComponent::renderReceiptForm(Html& html) {
  // The name does double duty: it labels the binding that brings typed text back to the bindField
  // of that name, and the value shown comes from newStock, so a redraw keeps what was typed. The
  // digits filter works on keys; for quantity and buying price digitsValue checks the text again.
  auto numberField = [&](const char* name, const char* label, const char* placeholder, const Json& value) {
    html.el("label", {{"class", "form-field"}}, [&] {
      html.el("span", {}, label);
      runtime::Attrs attrs = runtime::binding(name, fieldText(value));
      attrs.push_back({"inputmode", "numeric"});
      attrs.push_back({"placeholder", placeholder});
      attrs.push_back(runtime::keyFilter("digits"));
      html.el("input", attrs);
    });
  };
  html.el("form", {{"class", "receipt-form"}, runtime::on("submit", "saveStoke")}, [&] {
    html.el("h3", {}, "New Stock");
    numberField("quantity", "Quantity*", "", field(newStock, "quantity"));
    const bool canDate = holds(right::readReports);
    html.el("label", {{"class", "form-field"}}, [&] {
      html.el("span", {}, " sale by date: ");
      runtime::Attrs attrs = runtime::binding("sellByDate", text(newStock, "sellByDate"));
      attrs.push_back({"type", "datetime-local"});
      // The date stays visible to a member without the right, but cannot be edited.
      if (!canDate) attrs.push_back({"disabled", ""});
      html.el("input", attrs);
    });
    numberField("buyingPrice", "Buying price*:", "in Ksh", field(newStock, "buyingPrice"));
    html.el("label", {{"class", "form-field"}}, [&] {
      html.el("span", {}, "Supplier Name:");
      runtime::Attrs attrs = runtime::binding("supplierName", text(field(newStock, "supplier"), "name"));
      attrs.push_back({"placeholder", "Juma Otieno"});
      html.el("input", attrs);
    });
    numberField("supplierPhone", "Supplier Contacts:", "0712345678", field(field(newStock, "supplier"), "phone"));
    html.el("div", {{"class", "form-buttons"}}, [&] {
      // The explicit button type matters: inside a form a button submits by default, so Discard
      // would also trigger saveStoke.
      html.el("button", {{"type", "button"}, {"class", "color-medium"}, runtime::on("click", "discardStock")}, " Discard ");
      html.el("button", {{"type", "submit"}, {"class", "color-corvane"}}, "Update Stock");
    });
  });
}

}  // namespace vendrika
