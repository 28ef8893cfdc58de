/*
 * These functions turn the expense and income forms into records to save and format dates for
 * display. The refusal functions return the message for the first field that fails, or an empty
 * text, and the record functions expect a form that passed. Amounts go through amountOf in both
 * steps, so checking and saving read the typed text alike. The date functions share partsOf and
 * give an empty text for input they cannot read.
 */
#include "ui/backoffice/accounting_entries.h"

#include "ui/common/record_cleaning.h"

#include <array>
#include <cctype>
#include <cmath>

namespace vendrika::accounting {

namespace {

constexpr std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};

struct DateParts {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;
};

// Empty text is not a number here. The cast is needed because isdigit is undefined for negative
// char values.
bool digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// "2024-05-06..." read as year, month and day; nothing for other text.
std::optional<DateParts> partsOf(std::string_view date) {
  // The length is checked first, so the fixed positions can be read and text after the tenth
  // character, such as a time, is ignored.
  if (date.size() < 10 || date[4] != '-' || date[7] != '-') return std::nullopt;
  if (!digits(date.substr(0, 4)) || !digits(date.substr(5, 2)) || !digits(date.substr(8, 2))) return std::nullopt;
  // stoi cannot throw here, since each piece is known to be two or four digits.
  DateParts parts{std::stoi(std::string(date.substr(0, 4))), std::stoi(std::string(date.substr(5, 2))),
                  std::stoi(std::string(date.substr(8, 2)))};
  if (parts.month < 1 || parts.month > 12 || parts.day < 1 || parts.day > 31) return std::nullopt;
  return parts;
}

std::string twoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// The month must be 1 to 12, which partsOf ensures; "September" gives "Sep".
std::string shortMonth(int month) { return std::string(kMonths[month - 1]).substr(0, 3); }

// The amount check both forms share: the toast for a missing or zero amount, or for one that is no
// number above zero; empty when the amount may be saved.
std::string amountRefusal(std::string_view amount, const char* kind) {
  // Zero is told apart from other bad amounts: "0" gets the same "Enter Expense Amount!" as an
  // empty field, while "-5" gets the message about a number above zero.
  const std::optional<double> typed = amount.empty() ? std::nullopt : numberFromText(amount);
  if (amount.empty() || (typed && *typed == 0)) return std::string("Enter ") + kind + " Amount!";
  if (!amountOf(amount)) return std::string(kind) + " Amount must be a number above zero!";
  return "";
}

}  // namespace

std::optional<double> amountOf(std::string_view typed) {
  const std::optional<double> value = numberFromText(typed);
  // The finite check is needed besides the comparison, because NaN <= 0 is false and infinity is
  // above zero.
  if (!value || !std::isfinite(*value) || *value <= 0) return std::nullopt;
  return value;
}

// The order of the checks decides which message is shown when several fields are missing: date,
// amount, category, description, then payment method. Choosing "other" makes its typed text
// required as well.
std::string expenseRefusal(const ExpenseForm& form) {
  if (form.date.empty()) return "Select Expense date!";
  if (std::string refusal = amountRefusal(form.amount, "Expense"); !refusal.empty()) return refusal;
  if (form.category.empty()) return "Select Expense Category!";
  if (form.category == "other" && form.otherCategory.empty()) return "Specify the Category!";
  if (form.description.empty()) return "Select Expense Description!";
  if (form.paymentMethod.empty()) return "Enter Expense payment Method!";
  if (form.paymentMethod == "other" && form.otherPaymentMethod.empty()) return "Specify Payment Method!";
  return "";
}

std::string incomeRefusal(const IncomeForm& form) {
  if (form.date.empty()) return "Select Income date!";
  if (std::string refusal = amountRefusal(form.amount, "Income"); !refusal.empty()) return refusal;
  if (form.description.empty()) return "Select Income Description!";
  if (form.paymentMethod.empty()) return "Enter Income payment Method!";
  if (form.paymentMethod == "other" && form.otherPaymentMethod.empty()) return "Specify Payment Method!";
  return "";
}

// An amount that amountOf rejects becomes 0 here without any error, so expenseRefusal has to be
// asked first.
Json expenseRecord(const ExpenseForm& form, const std::string& storeId, const std::string& adminEmail) {
  Json record = {{"storeID", storeId},
                 {"adminEmail", adminEmail},
                 {"created", form.created},
                 {"date", form.date},
                 {"amount", number(amountOf(form.amount).value_or(0))},
                 {"category", form.category},
                 {"description", form.description},
                 {"paymentMethod", form.paymentMethod}};
  // The typed texts belong to "other" alone: a text left from an earlier choice is not stored.
  if (form.category == "other") record["otherCategory"] = form.otherCategory;
  if (form.paymentMethod == "other") record["otherPaymentMethod"] = form.otherPaymentMethod;
  // The image is copied only when it is a JSON object; a form with none yields a record without
  // that field.
  if (form.image.is_object()) record["image"] = form.image;
  return util::removeEmptyInObj(record);
}

// As with expenses, a rejected amount turns into 0, so incomeRefusal comes first. An income record
// carries no created time, category or image.
Json incomeRecord(const IncomeForm& form, const std::string& storeId, const std::string& adminEmail) {
  Json record = {{"storeID", storeId},
                 {"adminEmail", adminEmail},
                 {"date", form.date},
                 {"amount", number(amountOf(form.amount).value_or(0))},
                 {"description", form.description},
                 {"paymentMethod", form.paymentMethod}};
  if (form.paymentMethod == "other") record["otherPaymentMethod"] = form.otherPaymentMethod;
  return util::removeEmptyInObj(record);
}

// The name and number are joined by a fixed separator, so "Main" and "123" give "Main--||--123";
// accountLabel is the readable form, "Main 123".
std::string accountMethod(const Json& account) { return text(account, "name") + "--||--" + text(account, "number"); }

std::string accountLabel(const Json& account) { return text(account, "name") + " " + text(account, "number"); }

// "2024-05-06" gives "May 6, 2024", with the day unpadded.
std::string mediumDate(std::string_view date) {
  const auto parts = partsOf(date);
  if (!parts) return "";
  return shortMonth(parts->month) + " " + std::to_string(parts->day) + ", " + std::to_string(parts->year);
}

// Differs from mediumDate only in the padded day: "2024-05-06" gives "May 06, 2024".
std::string confirmationDate(std::string_view date) {
  const auto parts = partsOf(date);
  if (!parts) return "";
  return shortMonth(parts->month) + " " + twoDigits(parts->day) + ", " + std::to_string(parts->year);
}

// The full month name and padded day without the year: "2024-09-06" gives "September, 06".
std::string listDate(std::string_view date) {
  const auto parts = partsOf(date);
  if (!parts) return "";
  return std::string(kMonths[parts->month - 1]) + ", " + twoDigits(parts->day);
}

std::string entryDate(std::string_view inputValue) {
  // "2024-05-06T14:30" from the picker; a value with seconds keeps only hours and minutes.
  if (inputValue.size() < 16 || !partsOf(inputValue) || inputValue[10] != 'T' || inputValue[13] != ':' ||
      !digits(inputValue.substr(11, 2)) || !digits(inputValue.substr(14, 2)))
    return "";
  // Both sides have two digits, so comparing them as text orders them like numbers: "24" is
  // refused and "23" passes.
  if (inputValue.substr(11, 2) > "23" || inputValue.substr(14, 2) > "59") return "";
  // The first 16 characters end with the minutes, so "2024-05-06T14:30:45" becomes
  // "2024-05-06T14:30:00".
  return std::string(inputValue.substr(0, 16)) + ":00";
}

}  // namespace vendrika::accounting
