#pragma once
// The largest quantity and amount a form accepts. A shop never receives, counts or sells more
// than a million units of one item at once, nor prices anything above a hundred million
// shillings; a larger figure is a slip of the keyboard (or a crafted one) that would make every
// stock figure and total that includes it meaningless, so it is refused where it is typed and
// again where it is written.
#include "ui/common/record.h"

#include <string>
#include <string_view>

namespace vendrika::util {

struct AmountLimit {
  double most;
  std::string_view what;  // "a quantity", as the refusal names it
  std::string_view unit;  // "" or " Ksh", after the figure
};

inline constexpr AmountLimit kQuantityLimit{1'000'000, "a quantity", ""};
inline constexpr AmountLimit kAmountLimit{100'000'000, "an amount", " Ksh"};

// Whether the typed value, as a form or a record holds it (a number, or text that reads as one
// with blanks around it allowed), is a finite number from 0 to the limit. Empty or other text,
// NaN, infinities, negatives and figures above the limit are not.
bool withinLimit(const Json& typed, const AmountLimit& limit);

// The refusal of a figure above the limit: "Enter a quantity of at most 1,000,000".
std::string limitMessage(const AmountLimit& limit);

}  // namespace vendrika::util
