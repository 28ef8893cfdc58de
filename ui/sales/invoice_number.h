#pragma once
// The bill's reference: the admin's number within the store followed by the second of creation,
// both written in bijective base 36 over "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789" (as spreadsheet
// columns are named). issueInvoiceNumber keeps it unique per admin and store on this server.
#include <cstdint>
#include <string>

namespace vendrika {

// 0 gives A, 25 Z, 26 0, 35 9, 36 AA, 1296 9A; a negative number gives empty text.
std::string numberToLetters(std::int64_t n);

// For the admin with this id creating a bill at `timeMs` (the second rounded to the nearest).
std::string invoiceNumber(std::int64_t adminId, std::int64_t timeMs);

// The reference of a new bill of the store: invoiceNumber at `timeMs`, or, when this server
// already gave the admin a bill of the store in that second or later, the second after the last
// one given. A member on two tills (or a quick one on one) opens two bills within a second, and
// bills are told apart by their reference; every till of a store is a session of one server.
// Safe to call from several threads.
std::string issueInvoiceNumber(const std::string& storeId, std::int64_t adminId, std::int64_t timeMs);

}  // namespace vendrika
