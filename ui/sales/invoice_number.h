#pragma once
// The bill's reference: the admin's number within the store followed by the second of creation,
// both written in bijective base 36 over "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789" (as spreadsheet
// columns are named). It is unique per admin per second only.
#include <cstdint>
#include <string>

namespace vendrika {

// 0 gives A, 25 Z, 26 0, 35 9, 36 AA, 1296 9A; a negative number gives empty text.
std::string numberToLetters(std::int64_t n);

// For the admin with this id creating a bill at `timeMs` (the second rounded to the nearest).
std::string invoiceNumber(std::int64_t adminId, std::int64_t timeMs);

}  // namespace vendrika
