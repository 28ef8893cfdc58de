/*
 * Two modal views that tie an item to others whose quantity is deducted when it is served: one
 * stores a single link, the other a named set of options. Both share a base that searches the
 * store, asks for a quantity, refuses links that would form a cycle and reports failed writes. A
 * tap on a result leads through the quantity dialog to a callback, which either writes at once and
 * closes, or adds to a draft that is written on save. Items are held by id and looked up again
 * when needed, since the store can change while a view or dialog is open.
 */
#include "ui/catalogue/pages/link_views.h"

#include "ui/catalogue/item.h"
#include "ui/catalogue/item_links.h"
#include "ui/catalogue/item_operations.h"
#include "ui/catalogue/pages/item_display.h"
#include "ui/common/record_cleaning.h"
#include "ui/kit/alert_text.h"
#include "ui/kit/icons.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace vendrika {

using runtime::Event;
using runtime::Html;

namespace {
// Caps the results in the option view, which also has to fit the draft and its footer; the single
// link view takes its cap from `maxItems`.
constexpr std::size_t kOptionResults = 10;
// Shared by the name input and the focus call in `saveLinkedOption`, so the two must keep using
// the same id.
constexpr const char* kOptionNameId = "link-option-name";

// The typed quantity of a link, or 0 when it is none above 0.
double linkQuantity(const std::string& typed) {
  // Zero doubles as the "no link" answer, so callers need one test only: "0.5" gives 0.5, while
  // "-2", "0" and anything that parses to NaN or infinity give 0.
  const double quantity = num(Json(typed));
  return std::isfinite(quantity) && quantity > 0 ? quantity : 0;
}

// " Options: " chip text: the name, how many, then each option with its quantity in brackets.
std::string optionsChip(const Json& linkOption) {
  // With the name "Sides" and options Rice (1) and Beans (2) the chip reads " Options: Sides 2>
  // Rice(1), Beans(2), ", trailing comma included. Before the first pick the count is 0 and
  // nothing follows the bracket.
  const Json& options = listField(linkOption, "options");
  std::string shown = " Options: " + text(linkOption, "name") + " " + std::to_string(options.size()) + "> ";
  for (const Json& option : options) shown += text(option, "name") + "(" + text(option, "quantity") + "), ";
  return shown;
}
}  // namespace

// ---- shared: search, quantity dialog, closing ---------------------------------------------------

LinkSearchView::LinkSearchView(runtime::Session& session, StoreContext& store, std::string itemId,
                               std::function<void()> onClose)
    : Component(session), store_(store), itemId_(std::move(itemId)), onClose_(std::move(onClose)) {
  // Registers what both views have in common; the names must match those used in `renderSearch`
  // and `renderTitle`. Each derived constructor adds the handler that its results fire when
  // tapped.
  bindField("linkSearchTerm", [this](const std::string& term) { searchItem(term); });
  handle("closeLinkView", [this](const Event&) { close(); });
}

// Null once the item has left the store, so callers test the result and look it up afresh instead
// of keeping the pointer.
const Json* LinkSearchView::item() const { return store_.findItem(itemId_); }

// Since the view may be gone when this returns, callers make it their last step and touch no
// member afterwards.
void LinkSearchView::close() {
  // A copy: the page destroys this view, and with it the member, while the call runs.
  auto onClose = onClose_;
  if (onClose) onClose();
}

void LinkSearchView::searchItem(const std::string& term) {
  searchTerm = term;
  // An empty term leaves the old ids in place, which does no harm: `renderSearch` shows no results
  // while the term is empty, and the next real term clears them.
  if (term.empty()) return;
  searchedResults_.clear();
  for (const auto& hit : store_.searchItems(term)) searchedResults_.push_back(hit.itemId);
}

// Returns true when the link is refused, having already shown the alert, so the caller just stops.
bool LinkSearchView::refuseCycle(std::string_view linkedId) {
  if (!linkClosesCycle(itemId_, linkedId, store_.catalogue())) return false;
  kit::presentAlertText(store_.corvane, linkCycleAlert());
  return true;
}

// Calls `onLink` only after Okay with a quantity above 0 and a second cycle check. Cancel, a
// missing item or a refused link leaves it uncalled, so callers cannot count on an answer.
void LinkSearchView::askLinkQuantity(const std::string& linkedId, std::function<void(Json link)> onLink) {
  const Json* linked = store_.findItem(linkedId);
  const Json* self = item();
  if (!linked || !self) return;
  if (refuseCycle(linkedId)) return;
  // The callback keeps this copy and the id, not the item pointers, which could go stale while the
  // dialog is open. The stored name is therefore the one shown when the dialog opened.
  const std::string linkedName = itemName(*linked);
  runtime::AlertOptions alert;
  alert.header = "Warning \xE2\x9A\xA0\xEF\xB8\x8F";
  alert.subHeader = "Linking  items";
  alert.message = "The quantity will be deducted from " + linkedName + " every time " + itemName(*self) + " is served.";
  runtime::AlertInput quantity = kit::alertInput("quantity", "number", "Qty");
  quantity.keyFilter = "decimal";  // a link may use part of a unit
  alert.inputs.push_back(std::move(quantity));
  alert.buttons.push_back({"Cancel", "cancel", nullptr});
  // The dialog can outlive the view, and its callback holds a raw `this`. A weak pointer does not
  // prolong the flag's life, so `lock()` fails once the view has released it, and that test must
  // come before any member is used.
  std::weak_ptr<bool> alive = alive_;
  alert.buttons.push_back({"Okay", "", [this, alive, linkedId, linkedName, onLink](runtime::AlertResponse& response) {
                             if (!alive.lock()) return true;  // the view closed under the dialog
                             const double quantity = linkQuantity(response.values["quantity"]);
                             if (quantity == 0) return true;
                             // Another device may have linked the other way while the dialog was open.
                             if (refuseCycle(linkedId)) return true;
                             onLink(util::removeEmptyInObj(
                                 Json{{"itemID", linkedId}, {"quantity", number(quantity)}, {"name", linkedName}}));
                             return true;
                           }});
  store_.corvane.presentAlert(std::move(alert));
}

// True only when the write neither returned a refusal nor threw a `std::exception`. Callers close
// on true alone, so after a failure the view stays open with its state intact for another try.
bool LinkSearchView::written(const std::function<std::optional<AlertText>()>& write) {
  try {
    if (auto refusal = write()) {
      kit::presentAlertText(store_.corvane, *refusal);
      return false;
    }
  } catch (const std::exception& e) {
    kit::presentMessage(store_.corvane, std::string("error: ") + e.what());
    return false;
  }
  return true;
}

void LinkSearchView::renderTitle(Html& html, const std::string& title) {
  html.el("div", {{"class", "modal-bar link-bar"}}, [&] {
    html.el("h2", {{"class", "link-title"}}, title);
    html.el("button", {{"class", "icon-button"}, {"type", "button"}, {"aria-label", "close"}, runtime::on("click", "closeLinkView")},
            [&] { kit::icon(html, kit::Icon::close); });
  });
}

void LinkSearchView::renderSearch(Html& html, std::size_t limit, std::string_view onTap) {
  runtime::Attrs attrs = runtime::binding("linkSearchTerm", searchTerm, 500);
  attrs.push_back({"type", "search"});
  attrs.push_back({"class", "searchbar link-search"});
  attrs.push_back({"placeholder", "Search Items"});
  html.el("input", attrs);
  if (searchTerm.empty()) return;
  std::vector<const Json*> results;
  // The limit counts items still found, not ids: with a limit of 10 and 12 hits of which 3 are
  // gone, the other 9 are shown.
  for (const std::string& id : searchedResults_) {
    if (results.size() >= limit) break;
    if (const Json* found = store_.findItem(id)) results.push_back(found);
  }
  if (results.empty()) {
    html.el("p", {{"class", "empty-note"}}, "No item was found with the term " + searchTerm);
    return;
  }
  // Any value other than "list" gives tiles.
  const bool grid = gridListView != "list";
  html.el("div", {{"class", grid ? "items-grid" : "items-list"}}, [&] {
    for (std::size_t i = 0; i < results.size(); ++i)
      html.keyed(vendrika::itemId(*results[i]), [&] {
        if (grid) itemThumbnail(html, *results[i], onTap);
        else itemListRow(html, *results[i], i, onTap);
      });
  });
}

// ---- Link Item ---------------------------------------------------------------------------------

LinkItemView::LinkItemView(runtime::Session& session, StoreContext& store, std::string itemId, std::function<void()> onClose)
    : LinkSearchView(session, store, std::move(itemId), std::move(onClose)) {
  handle("linkItem", [this](const Event& e) { linkItem(e.arg); });
}

void LinkItemView::linkItem(const std::string& linkedId) {
  askLinkQuantity(linkedId, [this](Json link) {
    // Worked out when the quantity is confirmed, not when the view opens, so it reflects the
    // catalogue at the time of the write.
    const auto itemsUsingIt = itemsReaching(itemId(), store_.allItems());
    if (written([&] {
          // The namespace is spelled out because the member of the same name would hide the free
          // function.
          return vendrika::linkItem(store_.documents(), store_.actingContext(), itemId(), link, itemsUsingIt);
        }))
      close();
  });
}

void LinkItemView::render(Html& html) {
  const Json* self = item();
  html.el("section", {{"class", "modal link-modal"}, {"role", "dialog"}}, [&] {
    renderTitle(html, " link Items to " + (self ? itemName(*self) : std::string()));
    html.el("div", {{"class", "link-content"}}, [&] {
      if (!self) {
        html.el("p", {{"class", "empty-note"}}, "This item is no longer in the store.");
        return;
      }
      // The clamp matters because a negative `maxItems` cast to `std::size_t` would become a huge
      // number and lift the limit.
      renderSearch(html, static_cast<std::size_t>(std::max(maxItems, 0)), "linkItem");
    });
  });
}

// ---- Link Option -------------------------------------------------------------------------------

LinkOptionView::LinkOptionView(runtime::Session& session, StoreContext& store, std::string itemId,
                               std::function<void()> onClose)
    : LinkSearchView(session, store, std::move(itemId), std::move(onClose)),
      linkOption(Json{{"name", ""}, {"options", Json::array()}}) {
  // Name and options gather in the `linkOption` draft; nothing reaches the store before
  // `saveLinkedOption`, so discarding only has to close the view.
  bindField("linkOptionName", [this](const std::string& name) { linkOption["name"] = name; });
  handle("linkItemOption", [this](const Event& e) { linkItemOption(e.arg); });
  handle("saveLinkedOption", [this](const Event&) { saveLinkedOption(); });
  handle("discardLinkOption", [this](const Event&) { close(); });
}

void LinkOptionView::linkItemOption(const std::string& linkedId) {
  // Each confirmed pick is appended without a check for repeats, so picking the same item twice
  // gives two entries.
  askLinkQuantity(linkedId, [this](Json link) { linkOption["options"].push_back(std::move(link)); });
}

void LinkOptionView::saveLinkedOption() {
  if (text(linkOption, "name").empty()) {
    store_.corvane.presentToast({"Enter Item Name!", "", "top", 2000, "danger"});
    session().focus(std::string("#") + kOptionNameId);
    return;
  }
  const Json& options = listField(linkOption, "options");
  // One option would leave nothing to choose between, so 0 or 1 is turned away and 2 is the least
  // that saves. The draft is kept, and more items can be added.
  if (options.size() < 2) {
    store_.corvane.presentToast({"Option must be more than One! add more items to options", "", "top", 2000, "danger"});
    return;
  }
  // Links stored since the options were picked may lead back to this item: the write refuses them.
  if (written([&] { return vendrika::linkOption(store_.documents(), store_.actingContext(), itemId(), linkOption); }))
    close();
}

void LinkOptionView::render(Html& html) {
  const Json* self = item();
  html.el("section", {{"class", "modal link-modal"}, {"role", "dialog"}}, [&] {
    renderTitle(html, " link option to " + (self ? itemName(*self) : std::string()));
    html.el("div", {{"class", "link-content"}}, [&] {
      if (!self) {
        html.el("p", {{"class", "empty-note"}}, "This item is no longer in the store.");
        return;
      }
      html.el("label", {{"class", "form-field"}}, [&] {
        html.el("span", {}, "name");
        runtime::Attrs attrs = runtime::binding("linkOptionName", text(linkOption, "name"));
        attrs.push_back({"id", kOptionNameId});
        attrs.push_back({"placeholder", "Accompaniment"});
        html.el("input", attrs);
      });
      html.el("p", {{"class", "chip link-options"}}, optionsChip(linkOption));
      renderSearch(html, kOptionResults, "linkItemOption");
    });
    html.el("footer", {{"class", "form-buttons link-footer"}}, [&] {
      html.el("button", {{"type", "button"}, {"class", "color-medium"}, runtime::on("click", "discardLinkOption")}, " Discard ");
      // Saving needs the item, so its button goes when the item does; Discard stays as a way out.
      if (self)
        html.el("button", {{"type", "button"}, {"class", "color-corvane"}, runtime::on("click", "saveLinkedOption")}, "Save Options");
    });
  });
}

}  // namespace vendrika
