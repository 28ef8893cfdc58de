/*
 * Works out which payments the entered amounts make, and commits them to the stored bill.
 * planPayments only calculates; savePayments calls it inside the commitStored callback on the bill
 * just read, so the plan and the write rest on the same reading. Each callback makes its checks
 * before it queues a change, and returning an alert refuses the write. A wired payment takes its
 * own path: it is appended to the bill's payments at once, and a later save counts it through
 * owedCents.
 */
#include "ui/sales/settlement.h"

#include "ui/catalogue/stock_movements.h"
#include "ui/catalogue/member_rights.h"
#include "ui/catalogue/stored_batch.h"
#include "ui/common/bill_lines.h"
#include "ui/catalogue/item.h"
#include "ui/common/amount_limits.h"
#include "ui/common/money.h"
#include "ui/sales/clients.h"

#include <algorithm>
#include <cmath>

namespace vendrika {

namespace {

// This collection is addressed by its bare name, not through context.collection like bills,
// clients and items, so the payment's own storeID has to be compared with the acting store.
constexpr const char* kWiredPayments = "stkToolDirectPays";

const AlertText kAlreadySettled{"save Pay", "", "This bill is already settled or no longer open", {"okay"}};
const AlertText kExcessChanged{"save Pay", "", "The bill changed meanwhile; check the payments and save again",
                               {"okay"}};
const AlertText kNoDiscount{"save Pay", "", "This store does not take discounts", {"okay"}};
const AlertText kNoCredit{"save Pay", "", "This store does not sell on credit", {"okay"}};
const AlertText kNoCash{"save Pay", "", "This store does not take cash", {"okay"}};
const AlertText kNoClient{"save Pay", "", "Select the client for the credit first", {"okay"}};
const AlertText kClientGone{"save Pay", "", "The client of the credit is no longer in the store", {"okay"}};
const AlertText kWiredUsed{"The Bill already used", "", "", {"okay"}};
const AlertText kWiredInTraining{"Wired Payments", "", "Wired payments are not used in training mode", {"okay"}};

// A typed amount in cents; text that is not a positive amount pays nothing.
std::int64_t enteredCents(const Json& typed) { return std::max<std::int64_t>(0, toCents(num(typed))); }

// Each amount is converted to cents before it is added, so fractions of a shilling do not build up
// floating point error that could tip a bill just above or below settled.
std::int64_t sumCents(const Json& list) {
  std::int64_t cents = 0;
  for (const Json& entry : asList(list)) cents += toCents(num(entry, "amount"));
  return cents;
}

Json appended(const Json& list, const Json& more) {
  Json all = asList(list);
  for (const Json& element : more) all.push_back(element);
  return all;
}

// What the customer still owes on the stored bill, in cents.
std::int64_t owedCents(const Json& bill) {
  // Debits are added back because change or a tip uses up part of what was paid: a total of 1000
  // with payments of 1200 and a debit of 200 owes 0. The result is negative when the stored
  // payments already exceed the total.
  return toCents(util::total(bill)) - sumCents(field(bill, "payments")) + sumCents(field(bill, "debits"));
}

}  // namespace

PaymentPlan planPayments(const Json& bill, const EnteredPayments& entered, const ActingContext& context,
                         std::int64_t time) {
  PaymentPlan plan;
  const std::int64_t owed = owedCents(bill);
  std::int64_t money = enteredCents(entered.cash);
  for (const Json& account : asList(entered.accounts)) money += enteredCents(field(account, "amount"));

  // Discount, then credit, make up only what the money leaves unpaid.
  std::int64_t room = std::max<std::int64_t>(0, owed - money);
  // Discount takes its share of the room before credit does. With 1000 owed, cash 700, discount
  // 200 and credit 500, the room is 300, the discount stays 200, and the credit is cut to the
  // remaining 100.
  const std::int64_t discount = std::min(enteredCents(entered.discount), room);
  room -= discount;
  const std::int64_t credit = std::min(enteredCents(entered.credit), room);
  plan.discount = fromCents(discount);
  plan.credit = fromCents(credit);

  if (discount > 0) plan.payments.push_back(billPayment("discount", "", plan.discount, time, context));
  for (const Json& account : asList(entered.accounts)) {
    const std::int64_t amount = enteredCents(field(account, "amount"));
    if (amount <= 0) continue;
    Json entry = account;
    // The entry starts as a copy of the store's account, and its id is dropped so that the payment
    // record does not carry it.
    entry.erase("id");
    plan.payments.push_back(accountPayment(std::move(entry), fromCents(amount), text(account, "transactionID"), time));
  }
  if (const std::int64_t cash = enteredCents(entered.cash); cash > 0)
    plan.payments.push_back(billPayment("cash", "", fromCents(cash), time, context));
  if (credit > 0) plan.payments.push_back(billPayment("credit", "", plan.credit, time, context));
  // Below zero is the balance still open: 700 in cash alone on 1000 owed gives -300. A bill
  // already covered by stored payments gives zero with nothing entered, so an empty save settles
  // it.
  plan.excess = fromCents(money + discount + credit - owed);
  return plan;
}

namespace {

// Each amount entered is one a till takes, and the bill's total whole cents it can hold.
std::optional<AlertText> amountRefusal(const Json& bill, const EnteredPayments& entered) {
  std::vector<Json> typed{Json(entered.discount), Json(entered.credit), Json(entered.cash)};
  for (const Json& account : asList(entered.accounts)) typed.push_back(field(account, "amount"));
  // Amounts that are empty or not above zero are passed over, since enteredCents makes them pay
  // nothing.
  for (const Json& amount : typed)
    if (text(amount) != "" && num(amount) > 0 && !util::withinLimit(amount, util::kAmountLimit))
      return AlertText{"save Pay", "", util::limitMessage(util::kAmountLimit), {"okay"}};
  const double total = util::total(bill);
  // The comparison is negated so that a total that is not a number is refused too, because it
  // fails every comparison.
  if (!(std::abs(total) <= util::kQuantityLimit.most * util::kAmountLimit.most))
    return AlertText{"save Pay", "", "This bill's total is beyond what a bill can hold; delete the line that made it", {"okay"}};
  return std::nullopt;
}

// A way of paying the store, as stored now, does not take.
std::optional<AlertText> closedWayOfPaying(StoredBatch& stored, const ActingContext& context,
                                           const EnteredPayments& entered) {
  const cloud::Document switches = stored.read("storesAdmins", context.storeId);
  const Json& record = switches.exists ? switches.data() : Json::object();
  // The typed amounts are tested, not the capped ones, so a discount or credit is refused even
  // where the cap would bring it to zero. Account payments have no switch here.
  if (enteredCents(entered.discount) > 0 && !flag(record, "allowTotalDiscount")) return kNoDiscount;
  if (enteredCents(entered.credit) > 0 && !flag(record, "allowCredit")) return kNoCredit;
  if (enteredCents(entered.cash) > 0 && !flag(record, "allowCash")) return kNoCash;
  return std::nullopt;
}

}  // namespace

SaveOutcome savePayments(cloud::DocumentStore& store, const ActingContext& context, const std::string& billId,
                         const EnteredPayments& entered, std::optional<HandedExcess> handed) {
  SaveOutcome outcome;
  const std::string clientId = text(entered.client, "id");
  // This goes by the credit as typed, before the store is read, so a client is required even if
  // cash would cover the whole bill.
  if (enteredCents(entered.credit) > 0 && clientId.empty()) {
    outcome.refusal = kNoClient;
    return outcome;
  }
  const std::string bills = context.collection("bills");
  outcome.refusal = commitStored(store, "bill", [&](StoredBatch& stored) -> std::optional<AlertText> {
    // Each run of the callback starts from a blank outcome, so an excess question or skipped lines
    // from an earlier run cannot remain in the result.
    outcome = {};
    const auto member = storedMember(stored, context);
    if (!member || !member->holds(right::receivePayments)) return kNoPermission;
    const cloud::Document current = stored.read(bills, billId);
    if (!current.exists || !flag(current.data(), "active")) return kAlreadySettled;
    if (!member->handlesBill(current.data())) return kNoPermission;
    if (auto refusal = closedWayOfPaying(stored, context, entered)) return refusal;
    if (auto refusal = amountRefusal(current.data(), entered)) return refusal;
    const std::int64_t now = context.now();
    const PaymentPlan plan = planPayments(current.data(), entered, context, now);
    // The change or tip is the excess the cashier was asked about, or nothing is written.
    const bool asked = handed.has_value();
    // With an excess, the cashier must have been asked about that same amount; without one, they
    // must have been asked nothing. If they were asked about 200 and the stored bill now leaves
    // 150, askExcess returns 150; if it now leaves no excess, the save is refused as changed.
    if (plan.excess > 0 ? !asked || !sameMoney(handed->amount, plan.excess) : asked) {
      if (plan.excess > 0) {
        outcome.askExcess = plan.excess;
        // An empty alert still counts as a refusal and stops the write. A caller has to look at
        // askExcess to tell this question from a real refusal.
        return AlertText{};
      }
      return kExcessChanged;
    }

    // The list is written whole, the stored payments first and the new ones after them. The bill's
    // accounts are emptied on partial saves as well as settling ones.
    std::vector<cloud::FieldChange> changes{
        cloud::FieldChange::set("payments", appended(field(current.data(), "payments"), plan.payments)),
        cloud::FieldChange::set("accounts", Json::array())};
    // The capped credit decides here, so a credit reduced to zero books no debt and does not need
    // the client to exist. A credit that leaves part of the bill open is still booked.
    if (plan.credit > 0) {
      const std::string clients = context.collection(kClientsCollection);
      if (!stored.read(clients, clientId).exists) return kClientGone;
      stored.batch.update(clients, clientId,
                          {cloud::FieldChange::arrayUnion("transactions",
                                                          Json::array({debtTransaction(plan.credit, now, billId)}))});
    }
    if (plan.settles()) {
      Json debits = asList(field(current.data(), "debits"));
      // handed is certain to hold a value here, because the check above let an excess through only
      // with a matching answer.
      if (plan.excess > 0) debits.push_back(billDebit(plan.excess, handed->role, now));
      changes.push_back(cloud::FieldChange::set("debits", std::move(debits)));
      changes.push_back(cloud::FieldChange::set("active", false));
      changes.push_back(cloud::FieldChange::set("closingTime", now));
      // The sale entries are made from a copy of the bill as read, given its id; the changes
      // queued above are not in it.
      Json settled = current.data();
      settled["id"] = billId;
      const std::string items = context.collection("items");
      outcome.skipped = addSaleEntries(stored.batch, context, settled, now,
                                       [&](const std::string& itemId) { return store.get(items, itemId).exists; });
      outcome.settled = true;
      outcome.excess = std::max(0.0, plan.excess);
    }
    // One update carries the payments and, when settling, the debits, the closed state and the
    // closing time, so the bill is not stored half settled.
    stored.batch.update(bills, billId, std::move(changes));
    return std::nullopt;
  });
  return outcome;
}

std::optional<AlertText> payWithWiredPayment(cloud::DocumentStore& store, const ActingContext& context,
                                             const std::string& billId, const std::string& wiredPaymentId) {
  if (context.isTrainingMode) return kWiredInTraining;
  const std::string bills = context.collection("bills");
  return commitStored(store, "bill", [&](StoredBatch& stored) -> std::optional<AlertText> {
    const auto member = storedMember(stored, context);
    if (!member || !member->holds(right::receivePayments)) return kNoPermission;
    const cloud::Document wired = stored.read(kWiredPayments, wiredPaymentId);
    // A payment that is missing, already used or belongs to another store gets the same answer.
    if (!wired.exists || flag(wired.data(), "used") || text(wired.data(), "storeID") != context.storeId) return kWiredUsed;
    const cloud::Document bill = stored.read(bills, billId);
    if (!bill.exists || !flag(bill.data(), "active")) return kAlreadySettled;
    if (!member->handlesBill(bill.data())) return kNoPermission;
    const Json& pay = wired.data();
    // The amount is recorded in full, not capped at the balance. A payment of 1200 on a bill of
    // 1000 makes owedCents -200, so the next save with nothing entered finds an excess of 200 and
    // asks about it.
    const Json payment = billPayment(text(pay, "TransactionType"), text(pay, "BusinessShortCode"),
                                     num(pay, "TransAmount"), context.now(), context, text(pay, "TransID"));
    stored.batch.update(bills, billId,
                        {cloud::FieldChange::set("payments", appended(field(bill.data(), "payments"),
                                                                       Json::array({payment})))});
    stored.batch.update(kWiredPayments, wiredPaymentId,
                        {cloud::FieldChange::set("used", true), cloud::FieldChange::set("billID", billId),
                         cloud::FieldChange::set("invoiceNumber", text(bill.data(), "invoiceNumber"))});
    return std::nullopt;
  });
}

}  // namespace vendrika
