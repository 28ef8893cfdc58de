#pragma once
// The checks the item editor runs on Save, in the order the shopkeeper meets them: the first
// failing one is shown as a toast and the cursor goes to its field.
#include "ui/common/record.h"

#include <optional>
#include <string>
#include <string_view>

namespace vendrika {

// A number field of a form: absent when empty, NaN when its text is not a number (it then fails
// every check that needs a number).
std::optional<double> numberValue(const Json& value);

// The value a number field stores for what was typed: null when empty, the number, or the text
// itself when it is not a number (so the checks can refuse it).
Json typedNumber(std::string_view typed);

struct ItemRefusal {
  std::string toast;
  std::string field;  // the form field the cursor goes to; empty for none
};

struct ItemSaveCheck {
  bool isNew = true;
  bool negotiatePrice = false;  // the store's switch
  Json startingStock;           // "Starting Stock:" of a new tracked item (null when empty)
};

// The first refusal of `editItem` on Save, or nothing when it may be saved. Field names are the
// item's own ("name", "buyingPrice", "markedPriceFrom", ...; "startingStock"). After the form's
// own checks, a price or cost above the amount limit, or a starting stock above the quantity
// limit (amount_limits.h), is refused too.
std::optional<ItemRefusal> saveItemRefusal(const Json& editItem, const ItemSaveCheck& check);

}  // namespace vendrika
