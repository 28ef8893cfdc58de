#pragma once
// The store's book of clients who may buy on credit (`storeClients`): the client record, its
// balance, the search of the clients page and the payment panel, adding a client with its
// duplicate checks, and the transactions of a debt and of its repayment.
//
// A client's `transactions` are only ever appended to (array union), so debts and payments
// recorded on several devices at once all land; the daily data cleaning may fold the oldest
// into one balance-brought-forward entry, which keeps the balance exact.
#include "ui/catalogue/acting_context.h"
#include "ui/cloud/document_store.h"
#include "ui/common/record.h"
#include "ui/common/record_list.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vendrika {

inline constexpr const char* kClientsCollection = "storeClients";

// Σ amounts of the entries whose `type` is not "Pay" − Σ amounts of the "Pay" entries, to the
// cent. Above zero the client owes the store.
double clientBalance(const Json& client);

// The "Debt" entry a credit payment of a bill adds to its client.
Json debtTransaction(double amount, std::int64_t time, const std::string& billId);

// `searchClient`: the ids of the clients scoring above zero for the term, best first (ties in
// list order). Each blank-separated word adds 10 when the name contains it, 50 when the
// national id does and 50 when the phone does (a word of two or more characters starting with
// "0" is compared to the phone without it); case is ignored. An empty term finds nothing.
std::vector<std::string> searchClient(const RecordList& clients, std::string_view term);

// The form check of a new client, in the order the form shows them: "Enter client Name!",
// "Missing phone number!" (blank counts as none), "Kindly enter phone correctly!" (the phone
// must read as a Kenyan mobile number, util::validatePhone); nothing when the form is good.
std::optional<std::string> newClientError(const std::string& name, const std::string& phone);

struct SavedClient {
  // "Client with the phone already exist!" or "Client with the ID already exist!" when a client
  // of the store already has them (nothing written); empty when the client was added.
  std::string duplicate;
  Json client;  // the client found or added, with its `id`
};

// `saveClient`: adds a client of the store to the clients of the current mode (trimmed name,
// normalised phone, trimmed national id when one was given, `storeID`, empty `transactions`,
// the creation log entry) unless a client of the store has that phone or national id. Call only
// when newClientError found nothing. Throws cloud::StoreError when the store fails or the phone
// is not valid; nothing is written then.
SavedClient saveClient(cloud::DocumentStore& store, const ActingContext& context, const std::string& name,
                       const std::string& phone, const std::string& nationalID);

// What a client pays back into one of the store's accounts or in cash.
struct ClientPaymentInput {
  Json account;               // the store's account entry (`name`, `number`); null for cash
  std::string amount;         // as typed; empty or 0 pays nothing
  std::string transactionId;  // as typed for an account payment; may be empty
};

// The "Pay" entries of the inputs whose amount is a number above zero (taken to the cent),
// accounts first in the order given, then cash; timed `time` and attributed to the acting admin.
// An account entry carries `transactionsId` only when a reference was typed.
Json clientPayments(const std::vector<ClientPaymentInput>& inputs, const ActingContext& context, std::int64_t time);

// `Save Pay`: appends the entries to the client's `transactions` (array union) and logs the
// payment in the activity log ("Received client payment"), together or not at all. Needs the
// acting admin's `receivePayments` right (the owner holds every right); answers the refusal to
// show ("No payment detected" for no entries), or nothing when written. Throws cloud::StoreError
// when the store fails (nothing written), also when the client no longer exists or is another
// store's.
std::optional<std::string> recordClientPayments(cloud::DocumentStore& store, const ActingContext& context,
                                                const std::string& clientId, const Json& entries);

}  // namespace vendrika
