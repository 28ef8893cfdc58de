/*
 * Checks how a number is written in letters, how an invoice number joins the admin's letters to
 * those of the rounded second, and how issued numbers are kept distinct within one store and
 * admin.
 */
#include "ui/sales/invoice_number.h"

#include <gtest/gtest.h>

namespace vendrika {
namespace {

TEST(InvoiceNumber, WritesNumbersInBijectiveBase36) {
  // There is no zero digit, so each longer length starts again at A: 72 is 2 × 36 + 0, which gives
  // A last and, from 2 − 1, B before it. Negative numbers give an empty text.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "A"}, {25, "Z"}, {26, "0"}, {35, "9"}, {36, "AA"}, {71, "A9"}, {72, "BA"}, {1296, "9A"}, {1331, "99"},
      {1332, "AAA"}, {1700000000, "1DD5NI"}, {-1, ""},
  };
  for (const auto& [n, letters] : cases) EXPECT_EQ(numberToLetters(n), letters) << n;
}

TEST(InvoiceNumber, JoinsTheAdminNumberAndTheRoundedSecond) {
  EXPECT_EQ(invoiceNumber(0, 1700000000000), "A1DD5NI");
  EXPECT_EQ(invoiceNumber(0, 1699999999500), "A1DD5NI");  // half a second rounds up
  EXPECT_EQ(invoiceNumber(0, 1700000000499), "A1DD5NI");
  EXPECT_EQ(invoiceNumber(36, 1700000000000).substr(0, 2), "AA");
}

TEST(InvoiceNumber, BillsOfOneAdminAndStoreOpenedInOneSecondGetReferencesOfTheirOwn) {
  // A store of its own, so that no other test's bills count.
  const std::int64_t t = 1700000000000;
  EXPECT_EQ(issueInvoiceNumber("shop-a", 0, t), "A1DD5NI");
  EXPECT_EQ(issueInvoiceNumber("shop-a", 0, t + 300), "A1DD5NJ") << "the same second: the next one";
  // t + 600 rounds up to the next second, whose own number ends in J. The call before took that
  // one, so this gets K; the calls must stay in this order.
  EXPECT_EQ(issueInvoiceNumber("shop-a", 0, t + 600), "A1DD5NK");
  EXPECT_EQ(issueInvoiceNumber("shop-b", 0, t), "A1DD5NI") << "another store";
  EXPECT_EQ(issueInvoiceNumber("shop-a", 1, t), "B1DD5NI") << "another admin";
  EXPECT_EQ(issueInvoiceNumber("shop-a", 0, t + 60000), invoiceNumber(0, t + 60000)) << "a later second is its own";
}

}  // namespace
}  // namespace vendrika
