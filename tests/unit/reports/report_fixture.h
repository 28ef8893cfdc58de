#pragma once
// A small fixed store of two business days (store opens 08:00, Nairobi time) whose figures are
// worked out by hand: discount, tip, change, credit, a combined bill, a bill served by another
// member than its creator, bills either side of the opening minute.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "ui/cloud/document_store.h"
#include "ui/common/record.h"

namespace vendrika::report::testing {

inline void useNairobiTime() {
  setenv("TZ", "Africa/Nairobi", 1);
  tzset();
}

// Milliseconds of a local moment.
inline std::int64_t at(int year, int month, int day, int hour, int minute, int second = 0) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&local)) * 1000;
}

inline cloud::DocumentData doc(Json fields) { return std::make_shared<const Json>(std::move(fields)); }

inline Json line(const std::string& id, const std::string& name, const std::string& folder, double quantity,
                 double price, std::optional<double> buyingPrice) {
  Json l{{"id", id}, {"name", name}};
  if (!folder.empty()) l["folder"] = folder;
  l["orderQuantity"] = number(quantity);
  l["sellingPrice"] = number(price);
  if (buyingPrice) l["buyingPrice"] = number(*buyingPrice);
  l["markedPrice"] = number(price);
  return l;
}

inline Json cash(double amount) {
  return {{"name", "cash"}, {"number", ""}, {"amount", number(amount)}, {"time", 1}, {"admin", {{"email", "alice@duka.ke"}}}};
}

inline Json bill(const std::string& id, const std::string& owner, const std::string& ownerName, std::int64_t created,
                 Json cart, Json payments, Json debits = Json::array(), const std::string& createdBy = "") {
  Json b{{"id", id}, {"cart", std::move(cart)}, {"active", false}, {"payments", std::move(payments)},
         {"debits", std::move(debits)}, {"invoiceNumber", "INV-" + id}, {"storeID", "s1"},
         {"created", {{"time", created}, {"by", createdBy.empty() ? owner : createdBy}}},
         {"tableOwner", owner}};
  if (!ownerName.empty()) b["tableOwnerName"] = ownerName;
  b["closingTime"] = created + 30 * 60 * 1000;
  return b;
}

struct Store {
  std::int64_t from = at(2024, 5, 6, 8, 0);
  std::int64_t to = at(2024, 5, 8, 7, 59, 59) + 999;
  std::vector<cloud::DocumentData> closed, open, expenses, incomes;
};

inline Store fixedStore() {
  Store s;
  const Json soda2 = line("i-soda", "Soda", "/Drinks/Sodas", 2, 50, 30);
  const Json soda1 = line("i-soda", "Soda", "/Drinks/Sodas", 1, 50, std::nullopt);
  const Json bread = line("i-bread", "Bread", "/Bakery", 1, 60, 40);
  const Json tea = line("i-tea", "Tea", "", 1.5, 20, 10);

  // Change given on a cash payment.
  s.closed.push_back(doc(bill("b1", "alice@duka.ke", "Alice", at(2024, 5, 6, 9, 0), {soda2, bread}, {cash(200)},
                              {{{"amount", 40}, {"role", "change"}, {"time", 1}}})));
  // Created by alice, handed to bob; an account payment and a discount.
  s.closed.push_back(doc(bill("b2", "bob@duka.ke", "", at(2024, 5, 6, 12, 0), {soda1},
                              {{{"name", "M-Pesa"}, {"number", "123456"}, {"amount", 40}, {"transactionID", "QX1"}, {"time", 1}},
                               {{"name", "discount"}, {"number", ""}, {"amount", 10}, {"time", 1}}},
                              Json::array(), "alice@duka.ke")));
  // A minute before opening: the business day before. On credit.
  s.closed.push_back(doc(bill("b3", "alice@duka.ke", "Alice", at(2024, 5, 7, 7, 59), {tea},
                              {{{"name", "credit"}, {"number", ""}, {"amount", 30}, {"time", 1}}})));
  // At opening: its own day. A tip.
  s.closed.push_back(doc(bill("b4", "bob@duka.ke", "", at(2024, 5, 7, 8, 0), {bread}, {cash(70)},
                              {{{"amount", 10}, {"role", "tip"}, {"time", 1}}})));
  // Alice's combined bill of her own bill of the day before and one of bob's.
  Json combined = bill("c1", "alice@duka.ke", "Alice", at(2024, 5, 7, 10, 0), {soda2}, {cash(100)});
  combined["isCombined"] = true;
  combined["combinedBills"] = {bill("sub1", "alice@duka.ke", "Alice", at(2024, 5, 6, 20, 0), {soda1}, Json::array()),
                               bill("sub2", "bob@duka.ke", "", at(2024, 5, 7, 9, 0), {soda1}, Json::array())};
  s.closed.push_back(doc(combined));

  Json open1 = bill("o1", "alice@duka.ke", "Alice", at(2024, 5, 7, 11, 0), {line("i-bread", "Bread", "/Bakery", 2, 40, 30)}, Json::array());
  Json open2 = bill("o2", "bob@duka.ke", "", at(2024, 5, 7, 11, 0), {line("i-tea", "Tea", "", 1, 25, 10)}, Json::array());
  open1["active"] = open2["active"] = true;
  s.open = {doc(open1), doc(open2)};

  s.expenses = {doc({{"id", "e1"}, {"storeID", "s1"}, {"date", "2024-05-06T22:00:00"}, {"amount", 500.5}, {"description", "Rent"}}),
                doc({{"id", "e2"}, {"storeID", "s1"}, {"date", "2024-05-07T08:00:00"}, {"amount", 99.5}, {"description", "Ice"}})};
  s.incomes = {doc({{"id", "x1"}, {"storeID", "s1"}, {"date", "2024-05-07T12:00:00"}, {"amount", 1000}, {"paymentMethod", "cash"}})};
  return s;
}

}  // namespace vendrika::report::testing
