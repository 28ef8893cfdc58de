/*
 * Keeps the clients who buy on credit: it finds them, adds them, and computes and pays off what
 * they owe. A client's debt is not stored as a figure but summed from `transactions`, where each
 * entry's `type` decides its sign. Typed payments first pass through clientPayments, which turns
 * them into entries, and recordClientPayments then checks and writes those entries. Amounts are
 * added up in whole cents, so that binary fractions do not build up in a total.
 */
#include "ui/sales/clients.h"

#include "ui/catalogue/activity_log.h"
#include "ui/catalogue/item.h"
#include "ui/catalogue/member_rights.h"
#include "ui/common/amount_limits.h"
#include "ui/common/money.h"
#include "ui/common/phone_number.h"
#include "ui/common/plain_text.h"
#include "ui/common/record_cleaning.h"

#include <algorithm>
#include <cmath>

namespace vendrika {

// An entry with any other `type`, or none, counts as debt. A debt of 500.10 and a "Pay" of 200
// give 50010 - 20000 = 30010 cents, which is 300.10 still owed.
double clientBalance(const Json& client) {
  std::int64_t cents = 0;
  for (const Json& entry : listField(client, "transactions")) {
    const std::int64_t amount = toCents(num(entry, "amount"));
    cents += text(entry, "type") == "Pay" ? -amount : amount;
  }
  return fromCents(cents);
}

// The `type` written here must stay different from "Pay", or clientBalance would subtract the
// debt.
Json debtTransaction(double amount, std::int64_t time, const std::string& billId) {
  return Json{{"amount", number(amount)}, {"time", time}, {"description", "payed on credit"}, {"billId", billId},
              {"type", "Debt"}};
}

namespace {

bool contains(const std::string& haystack, std::string_view word) { return haystack.find(word) != std::string::npos; }

// The word must already be in lower case, because only the client's fields are lowered here. Each
// field counts once per word, however often the word occurs in it.
int scoreFor(const Json& client, std::string_view word) {
  // A local number typed with its 0 matches the stored 254 form, which has no 0 there.
  const std::string_view phoneWord = word.size() > 1 && word.front() == '0' ? word.substr(1) : word;
  int score = 0;
  if (contains(util::lowerCase(text(client, "name")), word)) score += 10;
  if (contains(util::lowerCase(text(client, "nationalID")), word)) score += 50;
  if (contains(util::lowerCase(text(client, "phone")), phoneWord)) score += 50;
  return score;
}

// The first client of the store whose `name` field equals `value`, or nothing.
std::optional<Json> clientWith(cloud::DocumentStore& store, const ActingContext& context, const char* name,
                               const std::string& value) {
  // The query is limited to the acting store, so the same phone or national id held by a client of
  // another store is no match. One hit is enough to prove a duplicate.
  const auto found = store.query(cloud::Query(context.collection(kClientsCollection))
                                     .where(cloud::kStoreIdField, "==", context.storeId)
                                     .where(name, "==", value)
                                     .take(1));
  if (found.empty()) return std::nullopt;
  Json client = found.front().data();
  client["id"] = found.front().id;
  return client;
}

// A typed amount in whole cents; anything that is not a positive number pays nothing.
double typedAmount(const std::string& typed) {
  const std::optional<double> amount = numberFromText(typed);
  // Text such as "inf" or "nan" may read as a number, so it is dropped before the conversion to
  // whole cents, which has no value for it.
  if (!amount || !std::isfinite(*amount)) return 0;
  return fromCents(std::max<std::int64_t>(0, toCents(*amount)));
}

}  // namespace

// Scores add up over the words, so a client need not match all of them. For "Ann 0712", a client
// named Ann whose phone is stored as 254712 and more digits gets 10 + 50 = 60, ahead of another
// Ann with only 10.
std::vector<std::string> searchClient(const RecordList& clients, std::string_view term) {
  struct Found {
    const Json* client;
    int score;
  };
  std::vector<Found> found;
  const std::string lowered = util::lowerCase(term);
  std::string_view rest = lowered;
  while (!rest.empty()) {
    const std::size_t blank = rest.find_first_of(" \t\n\r");
    const std::string_view word = rest.substr(0, blank);
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    if (word.empty()) continue;
    for (const Json& client : clients) {
      const int score = scoreFor(client, word);
      if (score == 0) continue;
      // Clients are told apart by address, not by id, which holds because `clients` is not changed
      // during the search.
      auto known = std::find_if(found.begin(), found.end(), [&](const Found& f) { return f.client == &client; });
      if (known == found.end()) found.push_back({&client, score});
      else known->score += score;
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.score > b.score; });
  std::vector<std::string> ids;
  ids.reserve(found.size());
  for (const Found& f : found) ids.push_back(text(*f.client, "id"));
  return ids;
}

std::optional<std::string> newClientError(const std::string& name, const std::string& phone) {
  if (util::trim(name).empty()) return "Enter client Name!";
  if (util::trim(phone).empty()) return "Missing phone number!";
  if (!util::validatePhone(util::trim(phone))) return "Kindly enter phone correctly!";
  return std::nullopt;
}

SavedClient saveClient(cloud::DocumentStore& store, const ActingContext& context, const std::string& name,
                       const std::string& phone, const std::string& nationalID) {
  // The phone is normalised before the duplicate query because that is the form stored. Comparing
  // the typed text would miss a client whose number was typed another way.
  const std::optional<std::string> normalised = util::validatePhone(util::trim(phone));
  if (!normalised) throw cloud::StoreError("Kindly enter phone correctly!");
  if (auto found = clientWith(store, context, "phone", *normalised))
    return {"Client with the phone already exist!", std::move(*found)};
  const std::string id(util::trim(nationalID));
  // Without a national id there is nothing to compare, so the second query is skipped and clients
  // are told apart by phone alone.
  if (!id.empty())
    if (auto found = clientWith(store, context, "nationalID", id))
      return {"Client with the ID already exist!", std::move(*found)};

  Json client = util::removeEmptyInObj(Json{
      {"name", std::string(util::trim(name))},
      {"phone", *normalised},
      {"nationalID", id},
      {"storeID", context.storeId},
      {"transactions", Json::array()},
      {"logs", Json::array({logEntry("Created a new client", "To settle bill", context.now(), context.adminEmail(), 5)})},
  });
  // The id is set after the record has been handed to the store, so it is on the returned client
  // but not among the fields written.
  client["id"] = store.add(context.collection(kClientsCollection), client);
  return {"", std::move(client)};
}

Json clientPayments(const std::vector<ClientPaymentInput>& inputs, const ActingContext& context, std::int64_t time) {
  Json entries = Json::array();
  auto add = [&](double amount, std::string description, std::string_view transactionId) {
    Json entry = {{"amount", number(amount)}, {"time", time}, {"description", std::move(description)}, {"type", "Pay"},
                  {"admin", context.adminEmail()}};
    if (!transactionId.empty()) entry["transactionsId"] = std::string(transactionId);
    entries.push_back(std::move(entry));
  };
  // Two passes over the same inputs put account payments before cash. Cash 200 followed by an
  // account payment of 500 gives the entries 500, then 200.
  for (const ClientPaymentInput& input : inputs) {
    const double amount = typedAmount(input.amount);
    if (amount <= 0 || input.account.is_null()) continue;
    add(amount, "Settle account, " + text(input.account, "name") + ": " + text(input.account, "number") + " ",
        util::trim(input.transactionId));
  }
  for (const ClientPaymentInput& input : inputs) {
    const double amount = typedAmount(input.amount);
    if (amount > 0 && input.account.is_null()) add(amount, "Settle account, cash", "");
  }
  return entries;
}

std::optional<std::string> recordClientPayments(cloud::DocumentStore& store, const ActingContext& context,
                                                const std::string& clientId, const Json& entries) {
  if (!entries.is_array() || entries.empty()) return "No payment detected";
  // One amount beyond the limit refuses the whole payment, before the store is read.
  for (const Json& entry : entries)
    if (!util::withinLimit(field(entry, "amount"), util::kAmountLimit)) return util::limitMessage(util::kAmountLimit);
  // The right as the store holds it now, not as this device last drew it.
  if (requireRight(store, context, right::receivePayments)) return "You don't have permission to receive payments";
  const std::string collection = context.collection(kClientsCollection);
  const cloud::Document stored = store.get(collection, clientId);
  // Only a client of this store is paid into, whatever id a caller names.
  if (!stored.exists || text(stored.data(), cloud::kStoreIdField) != context.storeId)
    throw cloud::StoreError("This client is no longer in the store");

  Json client = stored.data();
  client["id"] = clientId;
  cloud::WriteBatch batch;
  // The union sends only the new entries, not the list read above, so an entry that another device
  // added since that read is not overwritten.
  batch.update(collection, clientId, {cloud::FieldChange::arrayUnion("transactions", entries)});
  std::int64_t cents = 0;
  for (const Json& entry : entries) cents += toCents(num(entry, "amount"));
  // The log gets one total for all entries and the client as read above, without the new entries.
  // It joins the same batch as the update, so the commit writes both or neither.
  logClientPayment(batch, context, client, fromCents(cents));
  store.commit(batch);
  return std::nullopt;
}

}  // namespace vendrika
