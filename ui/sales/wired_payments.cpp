/*
 * Builds the text for wired payments and picks which of them to offer for a bill. The card and the
 * confirmation message share cardStart and differ only in how they write the time. The list is
 * filtered by the search words, sorted by time, regrouped by invoice number and cut to length, and
 * that order of steps decides which payments survive the cut.
 */
#include "ui/sales/wired_payments.h"

#include "ui/common/date_string.h"
#include "ui/common/mpesa_time.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace vendrika {

namespace {

// "20261203091500" → "2026/12/03 09:15"; what is not 12 digits is shown as it came.
std::string shortTransTime(const std::string& transTime) {
  // The length is tested first, so the scan of twelve characters stays inside the string. Whatever
  // follows them, such as seconds, is neither tested nor shown.
  if (transTime.size() < 12 ||
      !std::all_of(transTime.begin(), transTime.begin() + 12, [](char c) { return c >= '0' && c <= '9'; }))
    return transTime;
  return transTime.substr(0, 4) + "/" + transTime.substr(4, 2) + "/" + transTime.substr(6, 2) + " " +
         transTime.substr(8, 2) + ":" + transTime.substr(10, 2);
}

std::string lower(std::string value) {
  // The character is taken as unsigned because std::tolower is undefined for negative values,
  // which bytes of accented names can be.
  std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return std::tolower(c); });
  return value;
}

std::string cardStart(const Json& pay) {
  return text(pay, "TransID") + ", " + text(pay, "BusinessShortCode") + " has received ksh " + text(pay, "TransAmount") +
         " from " + text(pay, "FirstName") + " " + text(pay, "MSISDN") + " at ";
}

bool matches(const Json& pay, const std::vector<std::string>& words) {
  // The fields are joined with blanks and a search word contains none, so a word cannot match
  // across two fields. An empty search has no words and matches every payment.
  const std::string haystack = lower(text(pay, "MSISDN") + " " + text(pay, "FirstName") + " " + text(pay, "MiddleName") +
                                     " " + text(pay, "LastName") + " " + text(pay, "TransAmount") + " " +
                                     text(pay, "TransID"));
  return std::all_of(words.begin(), words.end(),
                     [&](const std::string& word) { return haystack.find(word) != std::string::npos; });
}

}  // namespace

std::string wiredPaymentText(const Json& pay) { return cardStart(pay) + shortTransTime(text(pay, "TransTime")); }

std::vector<const Json*> wiredPaysToShow(const RecordList& wiredPays, const std::string& invoiceNumber,
                                         const std::string& search) {
  std::vector<std::string> words;
  std::istringstream in(lower(search));
  for (std::string word; in >> word;) words.push_back(word);
  // The pointers lead into wiredPays, so they are valid only while that list stays unchanged.
  std::vector<const Json*> shown;
  for (const Json& pay : wiredPays)
    if (matches(pay, words)) shown.push_back(&pay);
  // Transaction times are fixed-width digits, so their text sorts as their time.
  std::stable_sort(shown.begin(), shown.end(),
                   [](const Json* a, const Json* b) { return text(*a, "TransTime") > text(*b, "TransTime"); });
  // A stable partition keeps newest first within both groups. Without the test for an empty
  // invoice number, payments with a blank BillRefNumber would move to the front.
  std::stable_partition(shown.begin(), shown.end(), [&](const Json* pay) {
    return !invoiceNumber.empty() && text(*pay, "BillRefNumber") == invoiceNumber;
  });
  // Cutting comes last, so an old payment made for this invoice is not pushed out by newer ones.
  if (shown.size() > kWiredPaysShown) shown.resize(kWiredPaysShown);
  return shown;
}

std::string useThisBillMessage(const Json& pay) {
  // A time that cannot be converted is shown as it came.
  const auto time = util::convertMpesaTime(text(pay, "TransTime"));
  return cardStart(pay) + (time ? util::dateString(static_cast<std::int64_t>(*time)) : text(pay, "TransTime"));
}

}  // namespace vendrika
