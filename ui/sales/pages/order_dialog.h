#pragma once
// The order entry dialog of the sale page: the item, "Comment:", a choice per option group,
// "Qty:" with its chips and "Ksh:", then "Okay" puts the line into the pending order (every rule
// of the line lives in ui/sales/pending_order.h; the dialog takes the inputs and shows the
// refusals). Also the checks that stand before it opens and the "Add new item" dialog of an
// ad-hoc line.
#include "ui/context/store_context.h"
#include "ui/runtime/component.h"
#include "ui/sales/pending_order.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vendrika {

class ItemComponent;

// The checks before the dialog opens for `item` on `bill`: the acting admin owns the bill, the
// bill is not settled, and an individual item picked from the catalogue is not already on an
// open bill or pending. Shows the refusal itself; true when the dialog may open.
bool mayOpenOrderDialog(StoreContext& store, const Json& bill, const Json& item, bool fromCatalogue);

// "Add new item" (supervisors): after the bill owner check, asks a name, a description and a
// price; a refusal is shown over the dialog, which keeps what was typed. Accepted, `open` gets the
// ad-hoc line, which the page opens as a pick from the catalogue.
void uniqItem(StoreContext& store, const Json& bill, std::function<void(Json line)> open);

class OrderDialog : public runtime::Component {
 public:
  struct Host {
    std::function<const Json*()> bill;  // the open bill; null once it is gone
    std::function<void()> accepted;     // a line went into the pending order
    // The dialog is done (a line accepted, Discard, Delete, a tap outside): the page drops it
    // and removes `itemID`. Nothing of the dialog may be touched after this.
    std::function<void()> closed;
  };

  // `item`: the working copy (orderLine of a catalogue item, an ad-hoc line, or what
  // selectItemFromBill gave); `edited`: the pending line being edited, when it is one.
  OrderDialog(runtime::Session& session, StoreContext& store, Host host, Json item,
              std::optional<PendingLineEdit> edited);
  ~OrderDialog() override;
  void render(runtime::Html& html) override;

  // ---- dialog state (the inputs as typed) ----
  std::string orderQuantity;
  std::string sellingPrice;
  std::string comment;

  const Json& item() const { return item_; }
  bool editing() const { return edited_.has_value(); }

  // ---- operations ----
  // The quantity chips (step −1 or +1), for the bill's owner; the quantity never goes to 0 or
  // below.
  void add(int step);
  // "Okay": the line joins the pending order and the dialog closes, or every alert of the
  // refusal is shown and the inputs take the values it resets them to.
  void addOrder();
  // " Delete " of a pending line being edited: asks "remove the item?" first.
  void deleteItem();
  // " Discard " or a tap outside.
  void closeItem();
  // The `option`-th option of the `group`-th option group becomes its choice.
  void selectOption(std::size_t group, std::size_t option);

 private:
  bool quantityFixed() const;
  bool priceEditable() const;
  void renderItem(runtime::Html& html);
  void renderOptions(runtime::Html& html);
  void renderInputs(runtime::Html& html);

  StoreContext& store_;
  Host host_;
  Json item_;
  std::optional<PendingLineEdit> edited_;
  // The item view, for an item the catalogue holds (an ad-hoc line or a gone item has none).
  std::unique_ptr<ItemComponent> itemView_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vendrika
