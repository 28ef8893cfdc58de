#pragma once
// app-accounting: money that leaves or enters the store outside of sales. The choice view leads
// to the expense form (with a photo of the receipt) and the extra-income form; each lists the
// store's latest entries of its kind below it.
//
// An expense confirmed while its receipt picture is still being prepared or stored waits behind
// the loading indicator: the end of the upload saves it, and a failed upload ends the wait and
// says so, with the form kept.
#include "ui/backoffice/accounting_entries.h"
#include "ui/context/store_context.h"
#include "ui/runtime/component.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vendrika {

class AccountingPage : public runtime::Component {
 public:
  AccountingPage(runtime::Session& session, StoreContext& store);
  ~AccountingPage() override;
  void render(runtime::Html& html) override;

  // ---- page state (names as the page uses them) ----
  std::string pageView;  // "", "Add Expense" or "Extra Income"
  accounting::ExpenseForm expense;
  accounting::IncomeForm extraIncome;
  // The receipt's thumbnail (a data URL) while its pictures are stored.
  std::string preLoadImageHolder;
  // The user confirmed the expense that waits for its receipt's upload.
  bool itIsOkayToSaveExpense = false;

  // ---- operations ----
  // "Add Expense" or "Extra Income"; each choice starts a new, empty expense.
  void choose(const std::string& view);
  void goBack();
  void takePicture();
  void saveExpense();
  void saveIncome();

  static constexpr const char* kAddExpense = "Add Expense";
  static constexpr const char* kExtraIncome = "Extra Income";

 private:
  // From the photo taken until both its pictures are stored (or failed).
  bool pictureUploading() const { return photoRequest_ != 0; }
  // The photo's bytes made into its two pictures (worker pool), then stored.
  void preparePicture(std::string bytes);
  void storePicture(const std::string& compressed, const std::string& thumbnail);
  void pictureFailed(const std::string& message);
  // A new, empty expense, opened now.
  void startExpense();
  // Steps of the save once the user confirmed: waits for the upload, then writes.
  void confirmExpense();
  void writeExpense();
  void refuse(const std::string& message);
  void endLoading();
  void failed(const std::string& message);
  std::string adminEmail() const;

  void renderChoice(runtime::Html& html);
  void renderExpenseForm(runtime::Html& html);
  void renderIncomeForm(runtime::Html& html);
  void renderDateRow(runtime::Html& html, const std::string& date, const char* handler);
  void renderMethod(runtime::Html& html, const std::string& bindPrefix, const std::string& method,
                    const std::string& otherMethod);
  void renderLatest(runtime::Html& html, const char* heading, const RecordList& entries);
  void renderFooter(runtime::Html& html);

  StoreContext& store_;
  // Which photo's pictures are awaited (0: none); a newer photo or a new expense drops the older.
  std::uint64_t photoRequest_ = 0;
  std::uint64_t lastPhotoRequest_ = 0;
  std::optional<int> loading_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vendrika
