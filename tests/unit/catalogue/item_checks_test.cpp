// The editor's Save checks: which refusal comes first for a form, and the form values that pass.
#include "ui/catalogue/item_checks.h"

#include <gtest/gtest.h>

using namespace vendrika;

namespace {

// A row changes only what it tests. An empty field in a refusal means it points at no single
// input, as for the missing item type; in a row that passes, field is not compared.
struct Case {
  const char* what;
  const char* form;  // fields over a valid new fixed-price tracked item
  bool isNew;
  bool negotiatePrice;
  const char* startingStock;  // JSON
  const char* toast;          // "" when it may be saved
  const char* field;
};

// The rows hold plain pointers, so these built texts need named strings that live as long as the
// table. They are defined before it because initialisation within a file runs from top to bottom.
// The lengths sit on either side of the limit of 120.
const std::string kLongNameJson = R"({"name": ")" + std::string(121, 'x') + R"("})";
const std::string kLongestNameJson = R"({"name": ")" + std::string(120, 'x') + R"("})";
const char* const kLongName = kLongNameJson.c_str();
const char* const kLongestName = kLongestNameJson.c_str();

// The form's own checks run before the amount limits. With a price of 3e8 and a discount of 2e8,
// the discount is below the price and passes its own check; both then exceed 100,000,000 and the
// price is named first. The range 50 to 100 guards against comparing text, where "100" sorts
// before "50". An untracked item ignores its starting stock, so even 1e9 passes, but "track stock"
// does not count as a type for it.
const Case kCases[] = {
    {"a valid new item", "{}", true, false, "5", "", ""},
    {"an empty name", R"({"name": "  "})", true, false, "5", "Enter Item Name!", "name"},
    {"a new item without cost", R"({"buyingPrice": null})", true, false, "5", "Enter Buying Price / Cost correctly!", "buyingPrice"},
    {"a changed item may leave its cost empty", R"({"buyingPrice": null})", false, false, "null", "", ""},
    {"a negative cost", R"({"buyingPrice": -3})", false, false, "null", "Enter Buying Price / Cost correctly!", "buyingPrice"},
    {"a cost that is not a number", R"({"buyingPrice": "12a"})", true, false, "5", "Enter Buying Price / Cost correctly!", "buyingPrice"},
    {"a free item is no price", R"({"markedPrice": 0})", true, false, "5", "Enter Marked price correctly!", "markedPrice"},
    {"a negative price", R"({"markedPrice": -100})", true, false, "5", "Enter Marked price correctly!", "markedPrice"},
    {"discount equal to the price", R"({"maximumDiscount": 100})", true, false, "5", "", ""},
    {"discount above the price", R"({"maximumDiscount": 120})", true, false, "5", "Maximum Discount should be less than marked price", "maximumDiscount"},
    {"a negative discount", R"({"maximumDiscount": -1})", true, false, "5", "enter Maximum Discount and marked price correctly", "maximumDiscount"},
    {"negotiated prices need a discount", "{}", true, true, "5", "enter Maximum Discount and marked price correctly", "maximumDiscount"},
    {"negotiated price with its discount", R"({"maximumDiscount": 10})", true, true, "5", "", ""},
    {"a range without From", R"({"priceVary": true, "markedPriceTo": 500})", true, false, "5", "Enter From price correctly!", "markedPriceFrom"},
    {"a range without To", R"({"priceVary": true, "markedPriceFrom": 500})", true, false, "5", "Enter To price correctly!", "markedPriceTo"},
    {"an empty range", R"({"priceVary": true, "markedPriceFrom": 500, "markedPriceTo": 500})", true, false, "5", "To is greater that from in varying price section!", "markedPriceTo"},
    {"a range compared as numbers", R"({"priceVary": true, "markedPriceFrom": 50, "markedPriceTo": 100})", true, false, "5", "", ""},
    {"no starting stock counts as 0", "{}", true, false, "null", "", ""},
    {"a negative starting stock", "{}", true, false, "-2", "Enter starting Stock!", "startingStock"},
    {"an untracked item without a type", R"({"trackStock": false, "type": "track stock"})", true, false, "null", "Select item type!", ""},
    {"an untracked single item", R"({"trackStock": false, "type": "individual item"})", true, false, "null", "", ""},
    {"the name is checked before the price", R"({"name": "", "markedPrice": 0})", true, false, "5", "Enter Item Name!", "name"},
    // figures no shop deals in, after the form's own checks
    {"a price of 1e308", R"({"markedPrice": 1e308})", true, false, "5", "Enter an amount of at most 100,000,000 Ksh", "markedPrice"},
    {"a cost above the limit", R"({"buyingPrice": 100000001})", false, false, "null", "Enter an amount of at most 100,000,000 Ksh", "buyingPrice"},
    {"a range above the limit", R"({"priceVary": true, "markedPriceFrom": 50, "markedPriceTo": 2e8})", true, false, "5",
     "Enter an amount of at most 100,000,000 Ksh", "markedPriceTo"},
    {"a discount above the limit", R"({"markedPrice": 3e8, "maximumDiscount": 2e8})", true, false, "5",
     "Enter an amount of at most 100,000,000 Ksh", "markedPrice"},
    {"prices at the limit", R"({"buyingPrice": 1e8, "markedPrice": 1e8})", true, false, "1000000", "", ""},
    {"a starting stock above the limit", "{}", true, false, "1000001", "Enter a quantity of at most 1,000,000", "startingStock"},
    {"an untracked item keeps no starting stock", R"({"trackStock": false, "type": "service"})", true, false, "1e9", "", ""},
    // texts no card or receipt can show
    {"a name of 121 letters", kLongName, true, false, "5", "The item name can have at most 120 characters", "name"},
    {"a name of 120 letters", kLongestName, true, false, "5", "", ""},
};

}  // namespace

TEST(ItemChecks, SaveRefusesTheFirstFailingFieldInOrder) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // This base form passes every check by itself, so a refusal can come only from what the row
    // changes.
    Json item = {{"name", "Soap"}, {"buyingPrice", 80}, {"priceVary", false}, {"markedPrice", 100},
                 {"trackStock", true}, {"type", "track stock"}};
    // The update overwrites whole top-level fields and keeps a null as a value, so {"buyingPrice":
    // null} leaves the field present but empty rather than removing it.
    item.update(Json::parse(c.form));
    // The starting stock is handed over beside the item, not as one of its fields.
    const auto refusal = saveItemRefusal(item, {c.isNew, c.negotiatePrice, Json::parse(c.startingStock)});
    // An empty toast marks a row that must be accepted. The refusal's text in the message is read
    // only when the expectation fails, which is when a refusal exists.
    if (*c.toast == '\0') {
      EXPECT_FALSE(refusal) << refusal->toast;
      continue;
    }
    // The assertion ends the test before the lines below could read a refusal that is not there;
    // the remaining rows are then not run.
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->toast, c.toast);
    EXPECT_EQ(refusal->field, c.field);
  }
}

// Text that is no number is kept as typed, so later checks can tell a wrong entry from an empty
// one: "" becomes null and then no value, while "12a" stays text and then becomes NaN. That
// difference lets an empty cost pass on a changed item.
TEST(ItemChecks, TypedNumbersAreNumbersNullOrTheRefusedText) {
  EXPECT_EQ(typedNumber(""), Json(nullptr));
  EXPECT_EQ(typedNumber(" 120 "), Json(120));
  EXPECT_EQ(typedNumber("12.5"), Json(12.5));
  EXPECT_EQ(typedNumber("12a"), Json("12a"));
  // NaN equals nothing, itself included, so it needs isnan here. Comparisons such as "below 0" are
  // also false for it, so a range check alone would not catch it.
  EXPECT_TRUE(std::isnan(*numberValue(Json("12a"))));
  EXPECT_FALSE(numberValue(Json(nullptr)));
}
