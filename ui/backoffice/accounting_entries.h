#pragma once
// Expenses and extra income: money that leaves or enters the store outside of sales. The rules
// here are the forms' checks and the records they write; the accounting page draws the forms.
//
// An entry's `date` is the local date-time the user picked ("2024-05-06T14:30:00", no zone), so
// its date texts are read from the text itself, never through a time zone.
#include "ui/common/record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vendrika::accounting {

// The expense form as typed.
struct ExpenseForm {
  std::string date;  // "2024-05-06T14:30:00", or empty while none is chosen
  std::string amount;
  std::string category;  // one of the store's expenseCategories, or "other"
  std::string otherCategory;
  std::string description;
  std::string paymentMethod;  // "cash", "other", or an account as accountMethod writes it
  std::string otherPaymentMethod;
  Json image;  // the receipt photo's {thumbnail, compressed, uploaded, fakeID}, or null
  std::int64_t created = 0;  // when the form was opened
};

// The extra-income form as typed.
struct IncomeForm {
  std::string date;
  std::string amount;
  std::string description;
  std::string paymentMethod;
  std::string otherPaymentMethod;
};

// The amount typed, when it is a number above zero. A negative amount is never an expense (it
// would raise the profit it is meant to lower), nor text that is no number.
std::optional<double> amountOf(std::string_view typed);

// The first check the form fails, in the order of its fields, as the toast says it; empty when
// the form may be saved.
std::string expenseRefusal(const ExpenseForm& form);
std::string incomeRefusal(const IncomeForm& form);

// The records as written, without their empty fields. Call only for a form without refusal.
Json expenseRecord(const ExpenseForm& form, const std::string& storeId, const std::string& adminEmail);
Json incomeRecord(const IncomeForm& form, const std::string& storeId, const std::string& adminEmail);

// A payment account as a method: its name, "--||--" and its number ("Till--||--123456"); and as
// the method list shows it ("Till 123456").
std::string accountMethod(const Json& account);
std::string accountLabel(const Json& account);

// Dates of an entry's `date` text: "May 6, 2024" (the form), "May 06, 2024" (the confirmation)
// and "May, 06" (the lists). Text that is no date gives "".
std::string mediumDate(std::string_view date);
std::string confirmationDate(std::string_view date);
std::string listDate(std::string_view date);

// The date-time input's value ("2024-05-06T14:30") as an entry's date, seconds zero; "" when it
// is no date-time.
std::string entryDate(std::string_view inputValue);

}  // namespace vendrika::accounting
