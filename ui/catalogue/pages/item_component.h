#pragma once
// app-item: one item in full, following it live (its document and the open bills): gallery,
// price, name, folder, barcode, links and options, description, and the stock panel with the
// receipt form ("Add Stock"), the split from the main item and the stock threshold, or the sales
// panel of an untracked item.
#include "ui/catalogue/alert_text.h"
#include "ui/context/store_context.h"
#include "ui/kit/load_more.h"
#include "ui/runtime/component.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vendrika {

class ItemComponent : public runtime::Component {
 public:
  ItemComponent(runtime::Session& session, StoreContext& store, std::string itemId);
  void render(runtime::Html& html) override;

  const std::string& itemId() const { return itemId_; }

  // ---- view state (names as the view uses them) ----
  bool viewMore = false;
  bool addStockModelOpen = false;
  Json newStock;      // the receipt being filled
  int maxTrans = 5;   // history rows shown
  int photoShown = 0;

  // ---- operations ----
  void addStock();
  void saveStoke();
  void addStockFrom();
  void updateStockAlertLimit();
  void updateMaxTrans();
  // The rows of the item's history the view pages through: its stock history, or its sales.
  static std::size_t historyRows(const Json& item);

 private:
  // The item as the store holds it now, with every derived figure and its history; null when
  // it is no longer loaded.
  Json loadItemData() const;
  // Whether the acting member holds the right (the owner holds them all).
  bool holds(std::string_view right) const;
  // Writes a stock movement under the "Updating stock..." indicator: true when it was written.
  // Its refusals are shown, and a failure as "error: ...".
  bool updatingStock(const std::function<std::vector<AlertText>()>& movement);

  void renderStockPanel(runtime::Html& html, const Json& item);
  void renderSalesPanel(runtime::Html& html, const Json& item);
  void renderReceiptForm(runtime::Html& html);

  StoreContext& store_;
  std::string itemId_;
  kit::LoadMore loadMore_{session()};
};

// History times: day, short month, hour and minute with AM or PM ("5 Mar, 2:07 PM").
std::string historyTime(std::int64_t ms);

}  // namespace vendrika
