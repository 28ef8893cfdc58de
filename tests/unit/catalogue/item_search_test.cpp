// The catalogue search: which items a term finds, with how many marks, in which order; and that
// texts kept from earlier searches follow the items' changes.
#include "ui/catalogue/item_search.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vendrika {
namespace {

using Kind = cloud::DocumentChange::Kind;
using Hits = std::vector<std::pair<std::string, double>>;

cloud::DocumentChange change(Kind kind, const std::string& id, const Json& fields) {
  return {kind, cloud::Document{id, std::make_shared<const Json>(fields), true}};
}

Hits hitsOf(const std::vector<ItemSearchHit>& found) {
  Hits hits;
  for (const ItemSearchHit& hit : found) hits.emplace_back(hit.itemId, hit.marks);
  return hits;
}

// Untracked items, so that their records hold no stock figures a word could meet by chance.
std::vector<cloud::DocumentChange> shop() {
  return {
      change(Kind::Added, "coke",
             {{"name", "Coke 500ml"}, {"barcode", "5449000000996"}, {"markedPrice", 500}, {"folder", "/Drinks/Soda"}}),
      change(Kind::Added, "fanta",
             {{"name", "Fanta"}, {"brand", "Coca-Cola"}, {"markedPrice", 50}, {"folder", "/Drinks/Soda"}}),
      change(Kind::Added, "water",
             {{"name", "Water"}, {"description", "A bottle of 500 ml"}, {"markedPrice", 60}, {"folder", "/Drinks"}}),
      change(Kind::Added, "sweets", {{"name", "Sweets"}, {"barcode", "6001500123"}, {"folder", "/Food"}}),
      change(Kind::Added, "tonic", {{"name", "Cola Tonic"}, {"markedPrice", 12.5}, {"folder", "/Drinks"}}),
      change(Kind::Added, "chips",
             {{"name", "Chips"}, {"markedPrice", "75"}, {"folder", "/Food/Hot"},
              {"creator", {{"by", "amina@duka.ke"}}}}),
  };
}

TEST(ItemSearch, ScoresEveryWordWhereItOccursAndListsTheBestFirst) {
  LiveItems live;
  live.apply(shop());
  ItemSearch search(live);
  const auto byName = live.order({{"name", false}});  // Chips, Coke, Cola Tonic, Fanta, Sweets, Water
  const auto byNameDown = live.order({{"name", true}});

  const struct {
    const char* term;
    std::shared_ptr<const ItemOrder> list;
    Hits hits;
  } cases[] = {
      // name 50×4 + 50×3, price 20×3, the record 1×4 + 1×3; a barcode 90×3 + 1×3; a description
      // 10×3 + 1×3
      {"coke 500", byName, {{"coke", 417}, {"sweets", 273}, {"water", 33}}},
      // a barcode beats a name: barcode 90×3; price and name of Coke; a name; a brand
      {"cola 500", byName, {{"sweets", 273}, {"coke", 213}, {"tonic", 204}, {"fanta", 124}, {"water", 33}}},
      {"FANTA", byName, {{"fanta", 255}}},
      {"  fanta   ", byName, {{"fanta", 255}}},  // repeated spaces make no words
      // equal marks keep the order of the list searched
      {"soda", byName, {{"coke", 24}, {"fanta", 24}}},
      {"soda", byNameDown, {{"fanta", 24}, {"coke", 24}}},
      {"12.5", byName, {{"tonic", 84}}},  // a price as JavaScript writes it
      {"75", byName, {{"chips", 42}}},    // a price stored as text
      {"amina", byName, {{"chips", 5}}},  // only in the record: a point a character
      {"zzz", byName, {}},
      {"", byName, {}},
      {"   ", byName, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(hitsOf(search.search(c.term, c.list->records())), c.hits) << c.term;
}

TEST(ItemSearch, FollowsChangesOfItemsAndOfTheirFigures) {
  LiveItems live;
  live.apply({change(Kind::Added, "t1", {{"name", "Tea"}, {"trackStock", true}, {"stocks", {{{"quantity", 2}}}}})});
  ItemSearch search(live);
  const auto list = live.order({{"name", false}});
  auto found = [&](const char* term) { return hitsOf(search.search(term, list->records())); };

  EXPECT_EQ(found("pepsi"), Hits{});
  EXPECT_EQ(found("corvane-love"), Hits{});  // 2 in stock: the figure's colour is "primary"
  live.apply({change(Kind::Modified, "t1", {{"name", "Pepsi"}, {"trackStock", true}, {"stocks", {{{"quantity", 2}}}}})});
  EXPECT_EQ(found("pepsi"), (Hits{{"t1", 255}}));
  EXPECT_EQ(found("tea"), Hits{});

  // An open bill takes the last 2: the stock figure turns to 0 and its colour to "corvane-love".
  const Json bill = {{"cart", {{{"id", "t1"}, {"orderQuantity", 2}}}}};
  live.billChanged(nullptr, &bill);
  EXPECT_EQ(found("corvane-love"), (Hits{{"t1", 12}}));

  live.apply({change(Kind::Removed, "t1", {})});
  EXPECT_EQ(found("pepsi"), Hits{});
}

TEST(ItemSearch, SearchesRecordsTheLiveListDoesNotHold) {
  LiveItems live;
  ItemSearch search(live);
  const Json held = {{"id", "x1"}, {"name", "Mandazi"}};
  const std::vector<const Json*> records = {&held};
  EXPECT_EQ(hitsOf(search.search("mandazi", RecordList(records))), (Hits{{"x1", 357}}));
}

}  // namespace
}  // namespace vendrika
