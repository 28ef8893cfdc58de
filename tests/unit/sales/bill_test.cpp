/*
 * Checks how a new bill is laid out, how its totals, payments and balance are worked out, and
 * which fields its payment, debit and log records carry. Each test builds its own bill from a
 * context with a fixed clock, fills in the cart, and passes pending lines and entered amounts as
 * separate arguments, so nothing is stored. Sums of lines are expected unrounded, while what is
 * owed or overpaid is expected exact to the cent.
 */
#include "ui/sales/bill.h"

#include "ui/common/bill_lines.h"

#include <gtest/gtest.h>

namespace vendrika {
namespace {

// The clock stands still, so creation times can be compared exactly, and every bill made for the
// same store id falls in the same second. A test that checks the invoice number therefore needs a
// store id of its own.
ActingContext waiterContext(std::string storeId = "store-1") {
  return {std::move(storeId), false, {{"id", 0}, {"details", {{"email", "juma@baa.ke"}, {"displayName", "Juma"}}}}, nullptr,
          [] { return std::int64_t{1700000000000}; }};
}

Json line(double quantity, double price) { return {{"id", "x"}, {"orderQuantity", quantity}, {"sellingPrice", price}}; }

TEST(Bill, NewBillHasItsFieldsInOrder) {
  // A store no other test opens bills in: its first bill of the second has the plain reference.
  const Json bill = newBill(waiterContext("store-of-the-fields-test"));
  // Names are collected in iteration order, and the expected list is not alphabetical, so moving a
  // field in a new bill fails here even if its value is right.
  std::vector<std::string> fields;
  for (const auto& [name, value] : bill.items()) fields.push_back(name);
  EXPECT_EQ(fields, (std::vector<std::string>{"cart", "trash", "active", "payments", "accounts", "debits", "logs",
                                              "processPayments", "invoiceNumber", "storeID", "created", "tableOwner",
                                              "tableOwnerName"}));
  EXPECT_EQ(bill["active"], true);
  EXPECT_EQ(bill["processPayments"], false);
  EXPECT_EQ(bill["invoiceNumber"], "A1DD5NI");
  EXPECT_EQ(bill["storeID"], "store-of-the-fields-test");
  EXPECT_EQ(bill["created"], (Json{{"time", 1700000000000}, {"by", "juma@baa.ke"}, {"name", "Juma"}}));
  EXPECT_EQ(bill["tableOwner"], "juma@baa.ke");
  EXPECT_EQ(bill["tableOwnerName"], "Juma");
}

// The lines come to 100.005 and 49.995, together 150.00. Rounding each half up first would give
// 100.01 + 50.00 = 150.01, so the amounts show where rounding creeps in.
TEST(Bill, TotalsAreUnroundedSumsOfLineAmounts) {
  Json bill = newBill(waiterContext());
  bill["cart"] = {line(3, 33.335), line(0.5, 99.99)};
  EXPECT_DOUBLE_EQ(util::total(bill), 3 * 33.335 + 0.5 * 99.99);
  // Pending lines are added on top of the cart: 2 × 0.1 gives the extra 0.2. With none, the result
  // equals the cart's own sum.
  EXPECT_DOUBLE_EQ(total(bill, Json::array({line(2, 0.1)})), 3 * 33.335 + 0.5 * 99.99 + 0.2);
  EXPECT_DOUBLE_EQ(total(bill, {}), util::total(bill));
}

TEST(Bill, TotalPayCountsEnteredAccountsAndRecordedPaymentsLessDebits) {
  Json bill = newBill(waiterContext());
  bill["cart"] = {line(1, 100)};
  struct Case {
    const char* name;
    Json payments, debits, accounts;
    EnteredAmounts entered;
    double totalPay;
  };
  // Entered amounts may be numbers, numeric text, empty text or null: 50, "" and "30" make 80. In
  // the accounts case 15 and an empty amount join an entered 5, making 20.
  const Case cases[] = {
      {"a payment less a change debit", {{{"amount", 100}}}, {{{"amount", 20}, {"role", "change"}}}, Json::array(), {}, 80},
      {"entered amounts, empty ones count 0", Json::array(), Json::array(), Json::array(), {50, "", "30"}, 80},
      {"account copies being entered", Json::array(), Json::array(), {{{"amount", 15}}, {{"amount", ""}}}, {nullptr, 5, nullptr}, 20},
      {"nothing", Json::array(), Json::array(), Json::array(), {}, 0},
  };
  // One bill serves all cases, so each of the three lists is overwritten every time and nothing
  // carries over from the case before.
  for (const Case& c : cases) {
    bill["payments"] = c.payments;
    bill["debits"] = c.debits;
    bill["accounts"] = c.accounts;
    EXPECT_DOUBLE_EQ(totalPay(bill, c.entered), c.totalPay) << c.name;
    // The cart is worth 100, so paying 80 leaves a balance of 20 and an excess of -20.
    EXPECT_DOUBLE_EQ(balance(bill, {}, c.entered), 100 - c.totalPay) << c.name;
    EXPECT_DOUBLE_EQ(excess(bill, {}, c.entered), c.totalPay - 100) << c.name;
  }
}

TEST(Bill, PaymentsThatMatchTheTotalToTheCentSettleIt) {
  // 3 × 1.10 sums to 3.3000000000000003 in doubles; 3.30 paid must leave nothing owed.
  Json bill = newBill(waiterContext());
  bill["cart"] = {line(3, 1.10)};
  struct Case {
    const char* name;
    Json pending;
    EnteredAmounts entered;
    double balance;
  };
  const Case cases[] = {
      {"paid exactly", Json::array(), {3.30, nullptr, nullptr}, 0},
      {"paid in parts", Json::array(), {"1.1", "1.1", 1.1}, 0},
      {"a pending line still owed", Json::array({line(1, 0.1)}), {3.30, nullptr, nullptr}, 0.1},
      {"a cent short", Json::array(), {3.29, nullptr, nullptr}, 0.01},
      {"change due", Json::array(), {5, nullptr, nullptr}, -1.7},
  };
  for (const Case& c : cases) {
    // Exact comparison is intended: a tolerant one would also accept the tiny remainder of
    // 3.3000000000000003 less 3.30, which must come out as 0.
    EXPECT_EQ(balance(bill, c.pending, c.entered), c.balance) << c.name;
    EXPECT_EQ(excess(bill, c.pending, c.entered), -c.balance) << c.name;
    // An excess of zero or more must coincide with nothing owed; a leftover fraction above zero
    // would make a fully paid bill look unpaid.
    EXPECT_EQ(excess(bill, c.pending, c.entered) >= 0, c.balance <= 0) << c.name;
  }
}

TEST(Bill, PaymentsDebitsAndLogEntriesHaveTheirFields) {
  const ActingContext context = waiterContext();
  // The whole object is compared, so this also proves that a payment made without a transaction id
  // has no such field.
  EXPECT_EQ(billPayment("cash", "", 400, 7, context),
            (Json{{"name", "cash"}, {"number", ""}, {"amount", 400}, {"time", 7},
                  {"admin", {{"email", "juma@baa.ke"}, {"name", "Juma"}}}}));
  EXPECT_EQ(billPayment("Pay Bill", "174379", 50, 7, context, "QK12")["transactionID"], "QK12");
  const Json account = {{"name", "Till"}, {"number", "5544"}, {"creator", "x"}, {"bBF", nullptr}, {"time", 1}};
  // The account's own fields are carried over, even a null one, but its time of 1 is replaced by
  // the payment's 7.
  EXPECT_EQ(accountPayment(account, 250.5, "QX9", 7),
            (Json{{"name", "Till"}, {"number", "5544"}, {"creator", "x"}, {"bBF", nullptr}, {"time", 7},
                  {"amount", 250.5}, {"transactionID", "QX9"}}));
  EXPECT_EQ(billDebit(10, DebitRole::Change, 7), (Json{{"amount", 10}, {"role", "change"}, {"time", 7}}));
  EXPECT_EQ(billDebit(50, DebitRole::Tip, 7)["role"], "tip");
  EXPECT_EQ(billLogEntry("Deleting an already confirmed order", "spilt", 7, "juma@baa.ke", 5, line(1, 2)),
            (Json{{"action", "Deleting an already confirmed order"}, {"details", "spilt"}, {"time", 7},
                  {"admin", "juma@baa.ke"}, {"logStatusCode", 5}, {"item", line(1, 2)}}));
  // Without a line passed in, the entry has no item field at all, rather than a null one.
  EXPECT_FALSE(billLogEntry("Transferred table Ownership", "from: a to b", 7, "a", 1).contains("item"));
}

}  // namespace
}  // namespace vendrika
