/*
 * Finds the bills whose JSON text contains a word of the search term, reusing lower-cased texts
 * kept from earlier searches. A search fetches each text through the cache and finally drops the
 * entries of bills that have left the list. Whoever owns the cache must announce list changes, or
 * a bill altered in place is searched by its old text.
 */
#include "ui/backoffice/sales_search.h"

#include "ui/catalogue/item_search.h"
#include "ui/common/plain_text.h"

#include <unordered_set>

namespace vendrika {

const std::string& BillTexts::textOf(const Json& bill) {
  Kept& kept = kept_[text(bill, "id")];
  if (kept.record == &bill && kept.checkedIn == generation_) return kept.text;
  // A record's address alone cannot tell one version from another once the list changed: the
  // comparison can, and costs far less than writing the text again.
  if (kept.record == nullptr || kept.copy != bill) {
    kept.copy = bill;
    // The replace handler keeps invalid UTF-8 in a bill from making the dump throw.
    kept.text = util::lowerCase(bill.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
  kept.record = &bill;
  kept.checkedIn = generation_;
  return kept.text;
}

void BillTexts::keepOnly(const RecordList& bills) {
  std::unordered_set<std::string> listed;
  for (const Json& bill : bills) listed.insert(text(bill, "id"));
  std::erase_if(kept_, [&](const auto& entry) { return !listed.count(entry.first); });
}

std::vector<const Json*> searchSales(std::string_view term, const RecordList& bills, BillTexts& texts) {
  std::vector<const Json*> found;
  const std::vector<std::string> words = searchWords(term);
  if (words.empty()) return found;
  std::unordered_set<const Json*> listed;
  for (const std::string& word : words)
    for (const Json& bill : bills) {
      // A bill found by an earlier word is skipped, so it appears once.
      if (listed.count(&bill)) continue;
      if (texts.textOf(bill).find(word) == std::string::npos) continue;
      listed.insert(&bill);
      found.push_back(&bill);
    }
  texts.keepOnly(bills);
  return found;
}

}  // namespace vendrika
