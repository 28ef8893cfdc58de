/*
 * Builds the JSON records that make up a bill and works out what is still owed on it. Payments,
 * account payments and debits are separate lists on the bill, and the sums read them together with
 * amounts entered but not yet stored. The functions here return new values and leave the bill they
 * are given unchanged.
 */
#include "ui/sales/bill.h"

#include "ui/catalogue/activity_log.h"
#include "ui/catalogue/item.h"
#include "ui/common/bill_lines.h"
#include "ui/common/money.h"
#include "ui/sales/invoice_number.h"

namespace vendrika {

Json newBill(const ActingContext& context) {
  // Read once, so the invoice number and the creation time come from the same moment.
  const std::int64_t now = context.now();
  return {{"cart", Json::array()},
          {"trash", Json::array()},
          {"active", true},
          {"payments", Json::array()},
          {"accounts", Json::array()},
          {"debits", Json::array()},
          {"logs", Json::array()},
          {"processPayments", false},
          {"invoiceNumber", issueInvoiceNumber(context.storeId, static_cast<std::int64_t>(num(context.admin, "id")), now)},
          {"storeID", context.storeId},
          {"created", {{"time", now}, {"by", context.adminEmail()}, {"name", context.adminName()}}},
          {"tableOwner", context.adminEmail()},
          {"tableOwnerName", context.adminName()}};
}

double total(const Json& bill, const Json& pendingLines) {
  // Pending lines are wrapped as a small bill of their own, so they are priced by the same rule as
  // the cart.
  return util::total(bill) + util::total(Json{{"cart", asList(pendingLines)}});
}

// Discount and credit count as paid, just like cash, and debits are taken off. Cash 70 with a
// stored payment of 50 and a debit of 20 gives 100.
double totalPay(const Json& bill, const EnteredAmounts& entered) {
  return num(entered.cash) + num(entered.discount) + num(entered.credit) + sumOf(listField(bill, "accounts"), "amount") +
         sumOf(listField(bill, "payments"), "amount") - sumOf(listField(bill, "debits"), "amount");
}

double balance(const Json& bill, const Json& pendingLines, const EnteredAmounts& entered) {
  return moneyDifference(total(bill, pendingLines), totalPay(bill, entered));
}

// The same two sums as balance, with the sides exchanged.
double excess(const Json& bill, const Json& pendingLines, const EnteredAmounts& entered) {
  return moneyDifference(totalPay(bill, entered), total(bill, pendingLines));
}

Json billPayment(std::string name, std::string number, double amount, std::int64_t time,
                 const ActingContext& context, std::string transactionID) {
  Json payment = {{"name", std::move(name)},
                  {"number", std::move(number)},
                  {"amount", vendrika::number(amount)},
                  {"time", time},
                  {"admin", {{"email", context.adminEmail()}, {"name", context.adminName()}}}};
  // The key is absent, not empty, when there is no transaction.
  if (!transactionID.empty()) payment["transactionID"] = std::move(transactionID);
  return payment;
}

// Works on its own copy of the account: other fields stay, while these three are overwritten, the
// transaction ID even when empty.
Json accountPayment(Json account, double amount, std::string transactionID, std::int64_t time) {
  account["amount"] = number(amount);
  account["transactionID"] = std::move(transactionID);
  account["time"] = time;
  return account;
}

// The amount is stored with the sign it is given, and totalPay subtracts it, so change is passed
// as a positive number.
Json billDebit(double amount, DebitRole role, std::int64_t time) {
  return {{"amount", number(amount)}, {"role", role == DebitRole::Change ? "change" : "tip"}, {"time", time}};
}

Json billLogEntry(std::string action, std::string details, std::int64_t time, std::string adminEmail,
                  int logStatusCode, Json item) {
  Json entry = logEntry(std::move(action), std::move(details), time, std::move(adminEmail), logStatusCode);
  if (!item.is_null()) entry["item"] = std::move(item);
  return entry;
}

}  // namespace vendrika
