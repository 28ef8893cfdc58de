#include "ui/catalogue/item_checks.h"

#include "ui/catalogue/item.h"
#include "ui/common/plain_text.h"

#include <cmath>
#include <limits>

namespace vendrika {

namespace {

constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

// Empty text is no number at all; text that is not a finite number is NaN, which every check
// refuses.
std::optional<double> parseNumber(std::string_view typed) {
  const std::string_view trimmed = util::trim(typed);
  if (trimmed.empty()) return std::nullopt;
  const std::optional<double> value = numberFromText(trimmed);
  return value && std::isfinite(*value) ? *value : kNotANumber;
}

// Empty, 0, below 0 or not a number.
bool notPositive(const std::optional<double>& value) { return !value || !(*value > 0); }
bool emptyOrZero(const std::optional<double>& value) { return !value || *value == 0; }
// Set but below 0 or not a number.
bool negative(const std::optional<double>& value) { return value && !(*value >= 0); }

}  // namespace

std::optional<double> numberValue(const Json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return parseNumber(value.get<std::string>());
  if (value.is_null()) return std::nullopt;
  return kNotANumber;
}

Json typedNumber(std::string_view typed) {
  const auto value = parseNumber(typed);
  if (!value) return nullptr;
  if (std::isnan(*value)) return std::string(typed);
  return number(*value);
}

std::optional<ItemRefusal> saveItemRefusal(const Json& editItem, const ItemSaveCheck& check) {
  if (util::trim(text(editItem, "name")).empty()) return ItemRefusal{"Enter Item Name!", "name"};
  const auto buyingPrice = numberValue(field(editItem, "buyingPrice"));
  // A new item must say what it cost; a changed one may leave it empty, but never negative.
  if ((check.isNew && !buyingPrice) || negative(buyingPrice))
    return ItemRefusal{"Enter Buying Price / Cost correctly!", "buyingPrice"};
  if (flag(editItem, "priceVary")) {
    const auto from = numberValue(field(editItem, "markedPriceFrom"));
    const auto to = numberValue(field(editItem, "markedPriceTo"));
    if (notPositive(from)) return ItemRefusal{"Enter From price correctly!", "markedPriceFrom"};
    if (notPositive(to)) return ItemRefusal{"Enter To price correctly!", "markedPriceTo"};
    if (!(*from < *to)) return ItemRefusal{"To is greater that from in varying price section!", "markedPriceTo"};
  } else {
    const auto marked = numberValue(field(editItem, "markedPrice"));
    const auto maximumDiscount = numberValue(field(editItem, "maximumDiscount"));
    if (notPositive(marked)) return ItemRefusal{"Enter Marked price correctly!", "markedPrice"};
    if ((check.negotiatePrice && emptyOrZero(maximumDiscount)) || negative(maximumDiscount))
      return ItemRefusal{"enter Maximum Discount and marked price correctly", "maximumDiscount"};
    if (maximumDiscount && *marked < *maximumDiscount)
      return ItemRefusal{"Maximum Discount should be less than marked price", "maximumDiscount"};
  }
  const bool tracked = flag(editItem, "trackStock");
  if (check.isNew && tracked) {
    const auto starting = numberValue(check.startingStock);
    if (negative(starting)) return ItemRefusal{"Enter starting Stock!", "startingStock"};
  }
  if (!tracked && text(editItem, "type") == kTrackStockType) return ItemRefusal{"Select item type!", ""};
  return std::nullopt;
}

}  // namespace vendrika
