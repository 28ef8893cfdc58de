#pragma once
// Taking payment for a bill and settling it (`savePayments`), and applying a wired M-Pesa
// payment to it (`payWithWiredPayments`).
//
// What a save records is worked out from the bill as stored when it commits, never from a
// device's older copy: payments are appended to the stored list, and the bill is settled only
// while it is still open, so a payment taken on another device meanwhile is kept and two devices
// settling at once record the sale once. Amounts are compared in whole cents.
//
// Discount and credit only make up what real money leaves unpaid: together they are capped at
// the balance that cash, account and wired money do not cover, so a credit larger than the bill
// neither books a larger debt nor pays cash out. Only real money makes an excess (change or tip).
#include "ui/catalogue/acting_context.h"
#include "ui/catalogue/alert_text.h"
#include "ui/cloud/document_store.h"
#include "ui/common/record.h"
#include "ui/sales/bill.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vendrika {

// What the payment panel holds while payment is taken.
struct EnteredPayments {
  std::string discount;  // amounts as typed; empty or 0: none
  std::string credit;
  std::string cash;
  Json accounts = Json::array();  // copies of the store's accounts, each with `amount` and `transactionID` as typed
  Json client;                    // the client picked for credit (`clientInfo`), with its `id`; null: none
};

// The payments a save would record on `bill`, and what it leaves over.
struct PaymentPlan {
  Json payments = Json::array();  // in order: discount, accounts in store order, cash, credit
  double discount = 0;            // after the cap
  double credit = 0;              // after the cap
  // totalPay − total once they are recorded, to the cent: above zero the change or tip, zero or
  // more settles the bill.
  double excess = 0;
  bool settles() const { return excess >= 0; }
};

// Plans a save made `time` by the acting admin. The panel shows the same plan, so that what it
// shows as "Payments:" and " Balance: " is what a save records.
PaymentPlan planPayments(const Json& bill, const EnteredPayments& entered, const ActingContext& context,
                         std::int64_t time);

// What the cashier chose for the excess they were asked about: the figure asked, handed out as
// change or kept as a tip.
struct HandedExcess {
  DebitRole role = DebitRole::Change;
  double amount = 0;
};

struct SaveOutcome {
  std::optional<AlertText> refusal;  // nothing written
  // The stored bill now leaves this excess (above zero) and the cashier was asked about none or
  // another figure: ask again with it. Nothing was written.
  std::optional<double> askExcess;
  bool settled = false;
  double excess = 0;                  // the change or tip recorded
  std::vector<std::string> skipped;   // lines whose item is gone: no sale entry was written for them
};

// Records the entered payments on the stored bill `billId` (`savePayments`). When they cover
// the total the bill is settled in the same write: `active` false, `closingTime`, the excess as
// a debit of the role the cashier chose (a change or a tip), the credit as a "Debt" of the
// client, and a sale entry on every sold item still in the catalogue (an "individual item"
// becomes inactive).
// Refused, with nothing written, as stored now: a member without the right to receive payments
// or who does not handle the bill; a bill that is gone or no longer open ("already settled"); a
// discount, credit or cash where the store does not take them; credit without a client, or a
// client that is gone; an excess other than the one the cashier was asked about (`handed`, none
// when they were asked nothing): then `askExcess` holds the excess to ask about. Throws
// cloud::StoreError when the store fails.
SaveOutcome savePayments(cloud::DocumentStore& store, const ActingContext& context, const std::string& billId,
                         const EnteredPayments& entered, std::optional<HandedExcess> handed);

// Applies a wired payment to the stored open bill: the payment (`name` its TransactionType,
// `number` its BusinessShortCode, `amount`, `transactionID` its TransID) is appended to the
// bill and the wired payment marked `used` with `billID` and `invoiceNumber`, together, and only
// while the wired payment is still unused and the bill still open. Settling follows as a
// separate save. Refused for a member without the right to receive payments or who does not
// handle the bill, in training mode (a practice sale never takes a real customer's money),
// and when the payment was used meanwhile ("The Bill already used"). Throws cloud::StoreError
// when the store fails.
std::optional<AlertText> payWithWiredPayment(cloud::DocumentStore& store, const ActingContext& context,
                                             const std::string& billId, const std::string& wiredPaymentId);

}  // namespace vendrika
