#include "ui/sales/invoice_number.h"

#include <cmath>

namespace vendrika {

std::string numberToLetters(std::int64_t n) {
  static constexpr char kSymbols[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string letters;
  while (n >= 0) {
    letters.insert(letters.begin(), kSymbols[n % 36]);
    n = n / 36 - 1;
  }
  return letters;
}

std::string invoiceNumber(std::int64_t adminId, std::int64_t timeMs) {
  const auto second = static_cast<std::int64_t>(std::floor(static_cast<double>(timeMs) / 1000 + 0.5));
  return numberToLetters(adminId) + numberToLetters(second);
}

}  // namespace vendrika
