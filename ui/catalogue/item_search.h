#pragma once
// The catalogue search of the items page and the sale page. The term is split at single spaces
// into words (empty words count for nothing); every word w of n characters that occurs in a text
// of the item, without regard to the case of ASCII letters (the one lower case of this system),
// adds to its marks:
//   barcode 90·n, name 50·n, brand 30·n, description 10·n, `markedPrice` as decimal text 20·n,
//   folder path 5·n, the whole record as JSON text (figures included) 1·n.
// Items whose marks are above 0 are the results, highest first; equal marks keep the order of the
// list searched (the page's current sort).
//
// A keystroke searches the whole catalogue, so the lower-cased texts of each item are made once
// per version of the item (its fields or figures changed) and kept for the store, shared by every
// session that searches it: a keystroke then costs substring tests only.
#include "ui/catalogue/live_items.h"
#include "ui/common/record.h"
#include "ui/common/record_list.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vendrika {

struct ItemSearchHit {
  std::string itemId;  // look the item up afresh when showing it: it may have changed since
  double marks = 0;
};

// The words of a search term, lower-cased.
std::vector<std::string> searchWords(std::string_view term);

// The lower-cased texts of one item that the search looks in.
class ItemSearchText {
 public:
  explicit ItemSearchText(const Json& item);
  // The item's marks for these (lower-cased) words.
  double marks(const std::vector<std::string>& words) const;

 private:
  enum Part { barcode, name, brand, description, markedPrice, folder, record, partCount };
  std::string_view part(Part which) const;
  // Whether the record text may hold the word: it holds every pair of neighbouring characters
  // of it. Most records lack some pair of a word, and are spared a scan of their whole text.
  bool recordMayHold(std::string_view word) const;

  static constexpr unsigned kPairBits = 2048;
  std::string texts_;  // every part, one after the other
  std::array<std::uint32_t, partCount + 1> starts_{};
  std::array<std::uint64_t, kPairBits / 64> recordPairs_{};  // the record's pairs, hashed
};

// The search over one store's live items, keeping each item's texts for as long as it is
// unchanged. Event thread only.
class ItemSearch {
 public:
  // `items` must outlive the search.
  explicit ItemSearch(const LiveItems& items) : items_(items) {}
  ItemSearch(const ItemSearch&) = delete;
  ItemSearch& operator=(const ItemSearch&) = delete;

  // The items of `list` (live items of this store, in the order the page shows them) that score
  // for `term`, best first. A term without words finds nothing.
  std::vector<ItemSearchHit> search(std::string_view term, const RecordList& list);

 private:
  struct Kept {
    std::uint64_t version;
    ItemSearchText text;
  };
  // The item's texts as made for this version of it.
  const ItemSearchText& textOf(const Json& item, std::uint64_t version);
  // Lets go of the texts of items that changed or left since they were made.
  void forgetStale();

  const LiveItems& items_;
  std::unordered_map<const Json*, Kept> texts_;
};

}  // namespace vendrika
