#include "ui/catalogue/item_checks.h"

#include "ui/catalogue/item.h"
#include "ui/common/amount_limits.h"
#include "ui/common/plain_text.h"

#include <cmath>
#include <limits>
#include <vector>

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
// Set and above the limit (the checks before have refused what is not a number).
bool tooLarge(const std::optional<double>& value, const util::AmountLimit& limit) {
  return value && !util::withinLimit(*value, limit);
}

struct TextLimit {
  std::string_view field;
  std::string_view label;
  std::size_t most;  // bytes of UTF-8: a few letters fewer for text beyond ASCII
};
constexpr TextLimit kTextLimits[] = {
    {"name", "The item name", 120}, {"brand", "The brand", 120}, {"barcode", "The barcode", 64},
    {"description", "The description", 5000}, {"descriptionHTML", "The description", 50000}};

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
  const auto starting = check.isNew && tracked ? numberValue(check.startingStock) : std::nullopt;
  if (negative(starting)) return ItemRefusal{"Enter starting Stock!", "startingStock"};
  if (!tracked && text(editItem, "type") == kTrackStockType) return ItemRefusal{"Select item type!", ""};
  // The figures in use, in the order of the form.
  std::vector<std::string_view> amounts = {"buyingPrice"};
  if (flag(editItem, "priceVary")) amounts.insert(amounts.end(), {"markedPriceFrom", "markedPriceTo"});
  else amounts.insert(amounts.end(), {"markedPrice", "maximumDiscount"});
  for (std::string_view name : amounts)
    if (tooLarge(numberValue(field(editItem, name)), util::kAmountLimit))
      return ItemRefusal{util::limitMessage(util::kAmountLimit), std::string(name)};
  if (tooLarge(starting, util::kQuantityLimit))
    return ItemRefusal{util::limitMessage(util::kQuantityLimit), "startingStock"};
  // Texts a tile, a card and a receipt line can show: a name of thousands of letters breaks
  // every one of them.
  for (const auto& [name, label, most] : kTextLimits)
    if (text(editItem, name).size() > most)
      return ItemRefusal{std::string(label) + " can have at most " + std::to_string(most) + " characters", std::string(name)};
  return std::nullopt;
}

}  // namespace vendrika
