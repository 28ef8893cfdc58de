/*
 * Sums how much of each item order lines hold, and derives stock figures from an item's own
 * entries on demand. Lines are folded into a per-item map of quantity and line count, which a
 * second layer can extend without copying. The free functions then subtract: received less sold
 * gives stock on hand, and less the held quantity gives what can be ordered. Received and sold
 * come from the item record alone, so only the held part depends on the open lines passed in.
 */
#include "ui/catalogue/stock.h"

#include "ui/catalogue/item.h"

namespace vendrika {

Reservations::Reservations(const Json& openBills, const Json& unsavedItems) {
  for (const Json& bill : asList(openBills))
    for (const Json& line : listField(bill, "cart")) hold(byItem_, line);
  for (const Json& line : asList(unsavedItems)) hold(byItem_, line);
}

Reservations Reservations::over(const Reservations& base, const Json& pendingLines) {
  Reservations layered;
  // A pointer is kept, not a copy, so later replaceLines calls on the base show through in this
  // layer's figures.
  layered.base_ = &base;
  for (const Json& line : asList(pendingLines)) hold(layered.byItem_, line);
  return layered;
}

void Reservations::hold(TextMap<Held>& held, const Json& line) {
  // The line count is kept beside the quantity because a quantity near 0 cannot tell whether a
  // line still holds the item.
  Held& item = held[itemId(line)];
  item.quantity += num(line, "orderQuantity");
  ++item.lines;
}

double Reservations::of(std::string_view itemId) const {
  const double below = base_ ? base_->of(itemId) : 0;
  auto found = byItem_.find(itemId);
  return found == byItem_.end() ? below : below + found->second.quantity;
}

std::vector<std::string> Reservations::replaceLines(const Json& before, const Json& after) {
  // Each side is summed whole, so lines that did not change leave their items' figures exactly
  // as they were.
  TextMap<Held> was, now;
  for (const Json& line : asList(before)) hold(was, line);
  for (const Json& line : asList(after)) hold(now, line);
  std::vector<std::string> changed;
  auto apply = [&](const std::string& id, const Held& from, const Held& to) {
    // A change in line count alone still has to be applied, or the count would drift and the entry
    // be erased too early or too late.
    if (from.quantity == to.quantity && from.lines == to.lines) return;
    auto it = byItem_.try_emplace(id).first;
    const double previous = it->second.quantity;
    it->second.quantity += to.quantity - from.quantity;
    it->second.lines += to.lines - from.lines;
    double current = it->second.quantity;
    // Bills holding 0.1 and 0.2, removed one after the other, leave about 0.00000000000000003 in
    // floating point; erasing the entry with its last line discards that remainder.
    if (it->second.lines <= 0) {
      byItem_.erase(it);
      current = 0;
    }
    // Two lines of 1 replaced by one line of 2 change the count but not the figure, so the id is
    // not reported.
    if (current != previous) changed.push_back(id);
  };
  for (const auto& [id, from] : was) {
    auto to = now.find(id);
    apply(id, from, to == now.end() ? Held{} : to->second);
  }
  for (const auto& [id, to] : now)
    if (!was.contains(id)) apply(id, Held{}, to);
  return changed;
}

double calcSales(const Json& item) { return sumOf(saleEntries(item), "quantity"); }

// The starting stock first, then each entry in list order: fractional quantities give the same
// figure on every device only when they are added in one order.
double stockReceived(const Json& item) {
  return sumOf(stockEntries(item), "quantity", num(item, "startingStock"));
}

double calcStocks(const Json& item) { return stockReceived(item) - calcSales(item); }

double temStock(const Json& item, const Reservations& reserved) { return reserved.of(itemId(item)); }

double availableStock(const Json& item, const Reservations& reserved) {
  return calcStocks(item) - temStock(item, reserved);
}

std::string stockColor(const Json& item, double currentStock) {
  std::string color = "primary";
  const double limit = num(item, "stockAlertLimit");
  if (limit != 0 && currentStock < limit) color = "corvane-gold";
  // Tested last so that 0 wins over the threshold colour: with a limit of 5, a stock of 3 is gold
  // and a stock of 0 is love.
  if (currentStock == 0) color = "corvane-love";
  return color;
}

}  // namespace vendrika
