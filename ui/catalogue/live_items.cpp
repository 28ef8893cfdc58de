/*
 * Keeps the live items and their figures in step with document changes and bill changes. apply and
 * billChanged update the records in place, along with the indexes by id, version and folder and
 * the sort orders still in use. Those hold raw pointers to records that byDocumentId_ owns, so a
 * removal has to reach them too. Each rewrite of an item gives it a new version, by which
 * ItemSearch knows that its kept texts are outdated.
 */
#include "ui/catalogue/live_items.h"

#include "ui/catalogue/item.h"
#include "ui/catalogue/item_details.h"
#include "ui/cloud/document_records.h"

namespace vendrika {

namespace {
const Json& linesOf(const Json* bill) { return bill ? listField(*bill, "cart") : asList(Json()); }
}  // namespace

const Json* LiveItems::find(std::string_view itemId) const {
  auto found = byItemId_.find(itemId);
  return found == byItemId_.end() ? nullptr : found->second;
}

// 0 means the item is not held; ItemSearch then scores it without keeping its texts.
std::uint64_t LiveItems::version(const Json* item) const {
  auto found = versions_.find(item);
  return found == versions_.end() ? 0 : found->second;
}

// The lookup captures this, so it may be called only while this LiveItems exists.
Catalogue LiveItems::catalogue(Reservations reserved) const {
  return Catalogue([this](std::string_view itemId) { return find(itemId); }, std::move(reserved));
}

// Orders are held weakly: one that its users have let go is dropped here, and the returned
// pointers keep the rest alive during an update.
std::vector<std::shared_ptr<ItemOrder>> LiveItems::liveOrders() {
  std::vector<std::shared_ptr<ItemOrder>> live;
  for (auto it = orders_.begin(); it != orders_.end();) {
    if (auto order = it->second.lock()) {
      live.push_back(std::move(order));
      ++it;
    } else {
      it = orders_.erase(it);
    }
  }
  return live;
}

std::shared_ptr<const ItemOrder> LiveItems::order(const std::vector<SortKey>& keys) {
  std::weak_ptr<ItemOrder>& held = orders_[keys];
  if (auto order = held.lock()) return order;
  auto order = std::make_shared<ItemOrder>(keys);
  std::vector<const Json*> items;
  items.reserve(byDocumentId_.size());
  for (const auto& [id, item] : byDocumentId_) items.push_back(item.get());
  order->assign(std::move(items));
  held = order;
  return order;
}

void LiveItems::apply(const std::vector<cloud::DocumentChange>& changes) {
  const auto orders = liveOrders();
  // Past the limit the orders are left alone during the loop, even while they hold pointers to
  // removed items, and are sorted afresh from byDocumentId_ at the end.
  const bool resort = changes.size() > kMaxChangesMovedInPlace;
  for (const auto& change : changes) {
    auto found = byDocumentId_.find(change.document.id);
    if (change.kind == cloud::DocumentChange::Kind::Removed) {
      if (found == byDocumentId_.end()) continue;
      if (!resort)
        for (const auto& order : orders) order->erase(found->second.get());
      // unindex reads the item's id and folder, so it comes before the erase that frees the item.
      unindex(found->second.get());
      byDocumentId_.erase(found);
      continue;
    }
    Json record = cloud::recordOf(change.document, kItemDerivedFields);
    addItemFigures(record, reserved_);
    if (found == byDocumentId_.end()) {
      auto owned = std::make_unique<Json>(std::move(record));
      Json* item = owned.get();
      byDocumentId_.emplace(change.document.id, std::move(owned));
      index(item);
      if (!resort)
        for (const auto& order : orders) order->insert(item);
      continue;
    }
    Json* item = found->second.get();
    std::vector<ItemOrder*> moved;
    for (const auto& order : orders)
      if (field(*item, order->key()) != field(record, order->key()) || field(*item, "id") != field(record, "id"))
        moved.push_back(order.get());
    // The old id and folder must leave the indexes before the record is overwritten, or their
    // entry and count would stay behind.
    unindex(item);
    *item = std::move(record);
    index(item);
    if (!resort)
      for (ItemOrder* order : moved) order->reposition(item);
  }
  if (!resort) return;
  std::vector<const Json*> items;
  items.reserve(byDocumentId_.size());
  for (const auto& [id, item] : byDocumentId_) items.push_back(item.get());
  for (const auto& order : orders) order->assign(items);
}

void LiveItems::billChanged(const Json* before, const Json* after) {
  const std::vector<std::string> changed = reserved_.replaceLines(linesOf(before), linesOf(after));
  if (changed.empty()) return;
  const auto orders = liveOrders();
  for (const std::string& id : changed) {
    // An id without a live item needs nothing now: apply works out the figures from reserved_ when
    // the item arrives.
    auto found = byItemId_.find(id);
    if (found != byItemId_.end()) refigure(*found->second, orders);
  }
}

void LiveItems::refigure(Json& item, const std::vector<std::shared_ptr<ItemOrder>>& orders) {
  // The old sort values are copied first, since addItemFigures changes the item in place.
  std::vector<Json> was;
  was.reserve(orders.size());
  for (const auto& order : orders) was.push_back(field(item, order->key()));
  addItemFigures(item, reserved_);
  versions_[&item] = ++lastVersion_;
  for (std::size_t i = 0; i < orders.size(); ++i)
    if (field(item, orders[i]->key()) != was[i]) orders[i]->reposition(&item);
}

void LiveItems::index(Json* item) {
  byItemId_[itemId(*item)] = item;
  versions_[item] = ++lastVersion_;
  if (++folderPaths_[text(*item, "folder")] == 1) newFolderPaths_ = true;
}

void LiveItems::unindex(Json* item) {
  auto byId = byItemId_.find(itemId(*item));
  // When two documents carry the same item id, the entry points to the one indexed last, and
  // unindexing the other must leave it.
  if (byId != byItemId_.end() && byId->second == item) byItemId_.erase(byId);
  versions_.erase(item);
  auto path = folderPaths_.find(text(*item, "folder"));
  if (path != folderPaths_.end() && --path->second <= 0) folderPaths_.erase(path);
}

std::vector<std::string> LiveItems::folderPaths() const {
  std::vector<std::string> paths;
  paths.reserve(folderPaths_.size());
  for (const auto& [path, count] : folderPaths_) paths.push_back(path);
  return paths;
}

}  // namespace vendrika
