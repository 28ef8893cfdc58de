/*
 * Scores items against a typed term and ranks them. search splits the term into words, asks
 * LiveItems for each item's version and has textOf hand back the lower-cased texts of that
 * version, building them when they are new or outdated; marks then sums the points. forgetStale
 * runs last, once no kept text is in use.
 */
#include "ui/catalogue/item_search.h"

#include "ui/catalogue/item.h"
#include "ui/common/plain_text.h"

#include <algorithm>
#include <cstring>

namespace vendrika {

namespace {

// Points per character of a word, by the part of the item it occurs in (in Part order).
constexpr std::array<double, 7> kPoints = {90, 50, 30, 10, 20, 5, 1};

bool contains(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return false;
  // glibc's memmem skips through long texts far faster than a search character by character,
  // but its set-up costs more than a short text takes to search.
  if (text.size() < 256) return text.find(word) != std::string_view::npos;
  return ::memmem(text.data(), text.size(), word.data(), word.size()) != nullptr;
}

// Maps two neighbouring bytes to a bit: 'a' then 'b' gives (97·251 + 98) mod 2048 = 1917, which
// recordPairs_ keeps as bit 61 of its element 29. Different pairs may share a bit.
unsigned pairBit(char a, char b, unsigned bits) {
  return (static_cast<unsigned char>(a) * 251u + static_cast<unsigned char>(b)) % bits;
}

}  // namespace

std::vector<std::string> searchWords(std::string_view term) {
  std::vector<std::string> words;
  while (!term.empty()) {
    const auto space = term.find(' ');
    const std::string_view word = term.substr(0, space);
    if (!word.empty()) words.push_back(util::lowerCase(word));
    if (space == std::string_view::npos) break;
    term.remove_prefix(space + 1);
  }
  return words;
}

ItemSearchText::ItemSearchText(const Json& item) {
  // The order must be that of Part, which indexes both starts_ and kPoints. The dump replaces
  // invalid UTF-8, on which it would otherwise throw.
  const std::string parts[partCount] = {
      text(item, "barcode"),
      text(item, "name"),
      text(item, "brand"),
      text(item, "description"),
      text(item, "markedPrice"),
      text(item, "folder"),
      item.dump(-1, ' ', false, Json::error_handler_t::replace),
  };
  std::size_t length = 0;
  for (const std::string& p : parts) length += p.size();
  texts_.reserve(length);
  for (int i = 0; i < partCount; ++i) {
    starts_[i] = static_cast<std::uint32_t>(texts_.size());
    texts_ += parts[i];
  }
  starts_[partCount] = static_cast<std::uint32_t>(texts_.size());
  // starts_ was filled before this, so lowerCase must keep the number of bytes or the parts would
  // shift.
  texts_ = util::lowerCase(texts_);
  const std::string_view json = part(record);
  for (std::size_t i = 1; i < json.size(); ++i) {
    const unsigned bit = pairBit(json[i - 1], json[i], kPairBits);
    recordPairs_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
}

// A clear bit proves the word absent; all bits set proves nothing, so marks still searches the
// text. A one-byte word has no pair and passes.
bool ItemSearchText::recordMayHold(std::string_view word) const {
  for (std::size_t i = 1; i < word.size(); ++i) {
    const unsigned bit = pairBit(word[i - 1], word[i], kPairBits);
    if (!(recordPairs_[bit / 64] & (std::uint64_t{1} << (bit % 64)))) return false;
  }
  return true;
}

std::string_view ItemSearchText::part(Part which) const {
  return std::string_view(texts_).substr(starts_[which], starts_[which + 1] - starts_[which]);
}

// A word counts once per part however often it occurs there: "mug" found in the name and the
// record alone adds 50·3 + 1·3 = 153.
double ItemSearchText::marks(const std::vector<std::string>& words) const {
  double marks = 0;
  for (const std::string& word : words) {
    const double n = static_cast<double>(util::characterCount(word));
    for (int p = 0; p < record; ++p)
      if (contains(part(static_cast<Part>(p)), word)) marks += kPoints[p] * n;
    if (recordMayHold(word) && contains(part(record), word)) marks += kPoints[record] * n;
  }
  return marks;
}

// Texts are keyed by address; a new item at a reused address has another version, so the old texts
// are not taken for its own.
const ItemSearchText& ItemSearch::textOf(const Json& item, std::uint64_t version) {
  auto kept = texts_.find(&item);
  if (kept == texts_.end()) return texts_.emplace(&item, Kept{version, ItemSearchText(item)}).first->second.text;
  if (kept->second.version != version) kept->second = Kept{version, ItemSearchText(item)};
  return kept->second.text;
}

void ItemSearch::forgetStale() {
  if (texts_.size() <= items_.size()) return;
  // An item that left has version 0, which no kept text carries, so its texts go without the old
  // pointer being followed.
  std::erase_if(texts_, [this](const auto& kept) { return items_.version(kept.first) != kept.second.version; });
}

std::vector<ItemSearchHit> ItemSearch::search(std::string_view term, const RecordList& list) {
  const std::vector<std::string> words = searchWords(term);
  std::vector<ItemSearchHit> hits;
  if (words.empty()) return hits;
  for (const Json& item : list) {
    const std::uint64_t version = items_.version(&item);
    // A record not held by the live list has no version to keep its texts by.
    const double marks = version ? textOf(item, version).marks(words) : ItemSearchText(item).marks(words);
    if (marks > 0) hits.push_back({itemId(item), marks});
  }
  forgetStale();
  std::stable_sort(hits.begin(), hits.end(),
                   [](const ItemSearchHit& a, const ItemSearchHit& b) { return a.marks > b.marks; });
  return hits;
}

}  // namespace vendrika
