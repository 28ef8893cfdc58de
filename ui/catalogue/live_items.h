#pragma once
// The live item list of one store: every loaded item once, as a record (its fields and `id`)
// with its figures (`currentStock`, `stockColor`, `openBills`, `totalSold`,
// `readableFolderName`), reserved quantities counting the lines of open bills. It follows
// changed documents and changed open bills: a changed item alone is copied and given figures,
// and a changed bill refigures only the items whose reserved quantity it changed. Sort orders
// are kept for as long as someone holds them, each moved in place by a change.
#include "ui/catalogue/catalogue.h"
#include "ui/catalogue/item_order.h"
#include "ui/catalogue/stock.h"
#include "ui/catalogue/text_map.h"
#include "ui/cloud/document_store.h"
#include "ui/common/record.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vendrika {

// Up to this many changes in one delivery move each item into place in every sort order; a
// larger delivery (the first one) sorts each order afresh, which costs less than that many moves
// but more than a few moves in a large store.
inline constexpr std::size_t kMaxChangesMovedInPlace = 64;

class LiveItems {
 public:
  LiveItems() = default;
  LiveItems(const LiveItems&) = delete;
  LiveItems& operator=(const LiveItems&) = delete;

  // A delivery of the item listener.
  void apply(const std::vector<cloud::DocumentChange>& changes);
  // An open bill went from `before` to `after` (null: no such bill).
  void billChanged(const Json* before, const Json* after);

  std::size_t size() const { return byDocumentId_.size(); }
  // The loaded item with this id, or nullptr.
  const Json* find(std::string_view itemId) const;
  // A stamp that changes whenever the record at this address changes (its fields or its
  // figures) and is never given twice: what caches of text made from an item are keyed by.
  // 0 for an address that holds no loaded item; the address is only compared, never read.
  std::uint64_t version(const Json* item) const;
  // What the open bills hold of each item.
  const Reservations& reserved() const { return reserved_; }
  // The items looked up here, with these reservations (the open bills', or a session's on top).
  Catalogue catalogue(Reservations reserved) const;
  // Every item, sorted by the first of `keys` as sortArrayMarks sorts, items equal by it by the
  // next key, and so on. Holders of the same order share it; it is kept up to date while anyone
  // holds it.
  std::shared_ptr<const ItemOrder> order(const std::vector<SortKey>& keys);

  // The folder paths of the items, each once, in text order.
  std::vector<std::string> folderPaths() const;
  // Whether an item brought a path no item had, since the last call.
  bool takeNewFolderPaths() { return std::exchange(newFolderPaths_, false); }

 private:
  std::vector<std::shared_ptr<ItemOrder>> liveOrders();
  void index(Json* item);
  void unindex(Json* item);
  // Gives the item new figures in place and moves it in the orders whose field they changed.
  void refigure(Json& item, const std::vector<std::shared_ptr<ItemOrder>>& orders);

  // Records by document id; they stay at their address for as long as the item is loaded.
  TextMap<std::unique_ptr<Json>> byDocumentId_;
  TextMap<Json*> byItemId_;
  Reservations reserved_;
  std::map<std::vector<SortKey>, std::weak_ptr<ItemOrder>> orders_;
  std::map<std::string, int, std::less<>> folderPaths_;
  bool newFolderPaths_ = false;
  std::unordered_map<const Json*, std::uint64_t> versions_;
  std::uint64_t lastVersion_ = 0;
};

}  // namespace vendrika
