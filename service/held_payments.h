#pragma once
// Payments confirmed for a till or pay-bill number that no store has proven its own yet. M-Pesa
// has moved the money already, so such a confirmation is kept, not refused: it waits here under
// its TransID, with the payer's name and phone, until a store proves the number is its own
// (payment_short_code.h), and then becomes one of that store's wired payments. A store that only
// saved the number sees none of them.
#include "ui/cloud/document_store.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vendrika::service {

inline constexpr const char* kWiredPayments = "stkToolDirectPays";
inline constexpr const char* kHeldWiredPayments = "heldWiredPayments";

// The wired payment of `storeId` made of the confirmation's kept fields: unused, fields in the
// order M-Pesa sent them, empty texts dropped.
Json wiredPayment(const Json& paymentFields, const std::string& storeId);

// Keeps the payment under its TransID with `shortCode` (its number as text, so that it is found
// whether M-Pesa sent the number as text or as a number) and the time `now` it arrived. A TransID
// held already is not written again. Answers whether it was written.
bool holdPayment(cloud::DocumentStore& store, const std::string& transactionId, const Json& paymentFields,
                 const std::string& shortCode, std::int64_t now);

// Whether `held` (a document of the holding collection) is a payment made to `shortCode` that
// arrived within `maxAgeMs` before `now`: one whose code proves the number is the store's.
bool isRecentPaymentTo(const cloud::Document& held, const std::string& shortCode, std::int64_t now,
                       std::int64_t maxAgeMs);

// Makes every payment held for `shortCode` a wired payment of `storeId`, each in one batch that
// creates the wired payment and removes the held one; a TransID that is a wired payment already
// only leaves the holding collection. Answers how many wired payments were made.
std::size_t releaseHeldPayments(cloud::DocumentStore& store, const std::string& shortCode, const std::string& storeId);

}  // namespace vendrika::service
