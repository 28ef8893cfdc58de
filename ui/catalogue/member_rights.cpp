/*
 * Looks up the acting member in the store's storesAdmins document and judges rights by that
 * record, not by the one the caller's context carries. memberIn does the lookup for both kinds of
 * write: the batch checks read through StoredBatch, the other straight from the DocumentStore. A
 * refusal comes back as kNoPermission, and an empty optional means the write may go on.
 */
#include "ui/catalogue/member_rights.h"

#include "ui/catalogue/item.h"
#include "ui/common/plain_text.h"

namespace vendrika {

namespace {
constexpr const char* kStoresAdmins = "storesAdmins";

std::optional<ActingContext> memberIn(const cloud::Document& members, const ActingContext& context) {
  if (!members.exists) return std::nullopt;
  const std::string email = context.adminEmail();
  // Without this, an empty address would match a record whose e-mail is empty too.
  if (email.empty()) return std::nullopt;
  for (const Json& record : listField(members.data(), "adminsDetails")) {
    if (text(field(record, "details"), "email") != email) continue;
    // The copy keeps the rest of the context and swaps in the stored record as its admin.
    ActingContext member = context;
    member.admin = record;
    return member;
  }
  return std::nullopt;
}
}  // namespace

const Json* memberRecord(const Json& storeAdmins, std::string_view email) {
  const std::string wanted = util::lowerCase(email);
  if (wanted.empty()) return nullptr;
  for (const Json& record : listField(storeAdmins, "adminsDetails"))
    if (util::lowerCase(text(field(record, "details"), "email")) == wanted) return &record;
  return nullptr;
}

bool actsForStore(const Json& storeAdmins, std::string_view email, bool addressVerified) {
  const Json* record = memberRecord(storeAdmins, email);
  if (!record) return false;
  // An absent creator cannot match by both sides being empty: memberRecord has already turned an
  // empty address away.
  return addressVerified || util::lowerCase(text(field(*record, "creator"), "email")) == util::lowerCase(email);
}

const AlertText kNoPermission{"😞", "", "You Don't have permission to perform this action", {"Okay"}};

std::optional<ActingContext> storedMember(StoredBatch& stored, const ActingContext& context) {
  return memberIn(stored.read(kStoresAdmins, context.storeId), context);
}

std::optional<AlertText> requireRight(StoredBatch& stored, const ActingContext& context, std::string_view right) {
  const auto member = storedMember(stored, context);
  if (!member || !member->holds(right)) return kNoPermission;
  return std::nullopt;
}

std::optional<AlertText> requireRight(cloud::DocumentStore& store, const ActingContext& context, std::string_view right) {
  const auto member = memberIn(store.get(kStoresAdmins, context.storeId), context);
  if (!member || !member->holds(right)) return kNoPermission;
  return std::nullopt;
}

std::optional<AlertText> commitWithRight(cloud::DocumentStore& store, const ActingContext& context, std::string_view right,
                                         std::string_view what, const StoredBatchBuilder& build) {
  return commitStored(store, what, [&](StoredBatch& stored) -> std::optional<AlertText> {
    // The right is checked inside the builder and before build runs, so a refusal leaves none of
    // build's writes in the batch.
    if (auto refusal = requireRight(stored, context, right)) return refusal;
    return build(stored);
  });
}

std::optional<AlertText> requireBillHandler(StoredBatch& stored, const ActingContext& context, const Json& bill) {
  const auto member = storedMember(stored, context);
  if (!member || !member->handlesBill(bill)) return kNoPermission;
  return std::nullopt;
}

}  // namespace vendrika
