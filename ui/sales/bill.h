#pragma once
// The bill: the one record of a sale, and the records kept inside it (`BillPayment`,
// `BillDebit`, `BillLogEntry`). Money is a plain number of shillings, never rounded here.
#include "ui/catalogue/acting_context.h"
#include "ui/common/record.h"

#include <cstdint>
#include <string>

namespace vendrika {

// A new, unsaved bill of the acting admin for the operating store, created now: empty lists,
// open, owned by its creator, with a fresh invoice number.
Json newBill(const ActingContext& context);

// The bill's confirmed lines plus the pending ones: Σ `orderQuantity` × `sellingPrice`. (The
// bill's own lines alone are `util::total`.)
double total(const Json& bill, const Json& pendingLines);

// Amounts typed into the payment panel and not yet recorded; empty counts 0.
struct EnteredAmounts {
  Json cash;
  Json discount;
  Json credit;
};

// The entered amounts, plus every `accounts` and `payments` amount, less every `debits` amount.
double totalPay(const Json& bill, const EnteredAmounts& entered);
// total − totalPay to the cent: what is still owed (below zero: more was paid than owed).
double balance(const Json& bill, const Json& pendingLines, const EnteredAmounts& entered);
// totalPay − total to the cent: what a save hands out as change or keeps as a tip; 0 or more
// settles, so payments equal to the total to the cent settle the bill.
double excess(const Json& bill, const Json& pendingLines, const EnteredAmounts& entered);

// A payment recorded by the acting admin ("cash", "discount", "credit", or a wired payment with
// its transaction id).
Json billPayment(std::string name, std::string number, double amount, std::int64_t time,
                 const ActingContext& context, std::string transactionID = "");
// A payment to one of the store's accounts: the whole account entry with the amount set.
Json accountPayment(Json account, double amount, std::string transactionID, std::int64_t time);

enum class DebitRole { Change, Tip };
// Money paid back out of the till.
Json billDebit(double amount, DebitRole role, std::int64_t time);

// An audit entry kept in the bill; `item` is the removed line on entries about a deleted line.
Json billLogEntry(std::string action, std::string details, std::int64_t time, std::string adminEmail,
                  int logStatusCode, Json item = nullptr);

}  // namespace vendrika
