#pragma once
// A ladder of links two items wide, the shape that makes chains of links grow fastest: the top
// uses one of each item of the first rung, and each item of a rung half of each item of the next.
// Every item then takes exactly what the top is ordered for, while the chains that reach a rung
// double with every rung: walked chain by chain, a ladder as deep as the bounds allow would take
// billions of steps and write as many stock records.
#include "ui/common/record.h"

#include <cstddef>
#include <functional>
#include <string>

namespace vendrika::testing {

inline std::string ladderItem(std::size_t rung, char side) { return "r" + std::to_string(rung) + side; }

// The links of an item of the rung above `rung` (of the top for rung 1).
inline Json ladderLinks(std::size_t rung) {
  const double quantity = rung == 1 ? 1 : 0.5;
  return Json::array({{{"itemID", ladderItem(rung, 'a')}, {"quantity", quantity}, {"name", ladderItem(rung, 'a')}},
                      {{"itemID", ladderItem(rung, 'b')}, {"quantity", quantity}, {"name", ladderItem(rung, 'b')}}});
}

// Calls `add` with the id and the links of every item of the rungs, top rung first; the top
// itself is the caller's, with the links ladderLinks(1).
inline void forEachLadderItem(std::size_t rungs, const std::function<void(const std::string& id, Json links)>& add) {
  for (std::size_t rung = 1; rung <= rungs; ++rung)
    for (char side : {'a', 'b'}) add(ladderItem(rung, side), rung < rungs ? ladderLinks(rung + 1) : Json::array());
}

}  // namespace vendrika::testing
