/*
 * Turns a member's id and a time in seconds into a short bill reference. issueInvoiceNumber also
 * remembers the last second given in this process, while invoiceNumber keeps no state and repeats
 * itself for equal input.
 */
#include "ui/sales/invoice_number.h"

#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace vendrika {

// The numbering has no zero digit: 0 is "A", 35 is "9" and 36 is "AA", because 36 / 36 - 1 leaves
// 0 for another round. A negative number gives an empty text.
std::string numberToLetters(std::int64_t n) {
  static constexpr char kSymbols[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string letters;
  while (n >= 0) {
    letters.insert(letters.begin(), kSymbols[n % 36]);
    n = n / 36 - 1;
  }
  return letters;
}

namespace {
std::int64_t roundedSecond(std::int64_t timeMs) {
  return static_cast<std::int64_t>(std::floor(static_cast<double>(timeMs) / 1000 + 0.5));
}
}  // namespace

std::string invoiceNumber(std::int64_t adminId, std::int64_t timeMs) {
  return numberToLetters(adminId) + numberToLetters(roundedSecond(timeMs));
}

std::string issueInvoiceNumber(const std::string& storeId, std::int64_t adminId, std::int64_t timeMs) {
  static std::mutex mutex;
  // The last second given, by store and admin: one entry per member who opened a bill here.
  static std::map<std::pair<std::string, std::int64_t>, std::int64_t> lastGiven;
  std::int64_t second = roundedSecond(timeMs);
  {
    const std::lock_guard<std::mutex> lock(mutex);
    std::int64_t& last = lastGiven[{storeId, adminId}];
    // Three bills opened in second 100 get 100, 101 and 102.
    if (second <= last) second = last + 1;
    last = second;
  }
  return numberToLetters(adminId) + numberToLetters(second);
}

}  // namespace vendrika
