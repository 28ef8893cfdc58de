// The accounting page as an owner uses it: the expense form's checks in order, the questions
// before a save, the receipt picture stored before the expense that waits for it, the category
// typed becoming a choice of the store, training data kept apart, and extra income.
#include "tests/ui/app_root_page.h"
#include "tests/ui/fixture_file.h"
#include "ui/backoffice/accounting_page.h"

#include <gtest/gtest.h>

using namespace vendrika;
using namespace vendrika::testing;

namespace {

// The path of the component that fire() and type() send their events to.
constexpr const char* kPage = "root/accounting";

// Tests act through fire(), type() and pressAlertButton(), then call app.settle() to let pending
// work finish before they read the store. What is checked before settle() is the state while that
// work is still waiting.
class AccountingTest : public ::testing::Test {
 protected:
  // Signs in first, then gives the store two categories and one account. The later expectations
  // build on these: "security" must come third in the category list, and the payment method names
  // the account Till with its number 123456.
  void SetUp() override {
    root = &startAppRoot(app, "/accounting", 1280);
    signInToStore(app, *root);
    app.store().update("storesAdmins", kStoreId,
                       {cloud::FieldChange::set("expenseCategories", Json::array({"rent", "transport"})),
                        cloud::FieldChange::set("accounts", Json::array({Json{{"name", "Till"}, {"number", "123456"}}}))});
    app.settle();
  }

  // `arg` carries what a control stands for, such as the view to choose, and `value` what an input
  // holds. The page is rendered before the event, and the markup dropped, so the event meets the
  // page as the previous step left it.
  void fire(const std::string& handler, const std::string& arg = "", const std::string& value = "") {
    runtime::Event event;
    event.arg = arg;
    event.value = value;
    app.session.html();
    app.session.fireOn(kPage, handler, event);
  }
  // A bound field has no handler name of its own in the page, so the name is derived from the
  // field, as for "expense.amount".
  void type(const std::string& field, const std::string& value) {
    runtime::Event event;
    event.value = value;
    app.session.html();
    app.session.fireOn(kPage, runtime::bindingHandler(field), event);
  }
  // A complete expense: 1,250 for transport, paid from the Till account.
  AccountingPage& page() { return dynamic_cast<AccountingPage&>(*root->page()); }
  // From any view: back to the choice, then a new expense.
  void newExpense() {
    // An empty pageView is the choice between the forms, where there is nothing to go back from.
    // Tests that fill the form several times start from either view.
    if (!page().pageView.empty()) fire("goBack");
    fire("choose", AccountingPage::kAddExpense);
  }
  // Leaves `otherCategory` and `otherPaymentMethod` alone, so a test that picks "other" has to
  // type the matching field itself or meet its check. The payment method joins account name and
  // number with `--||--`.
  void fillExpense(const std::string& category = "transport") {
    newExpense();
    fire("setExpenseDate", "", "2024-05-06T14:30");
    type("expense.amount", "1250");
    type("expense.category", category);
    type("expense.description", "Boda to the market");
    type("expense.paymentMethod", "Till--||--123456");
  }
  runtime::Overlays& overlays() { return app.session.overlays(); }
  // Needs an open alert, as back() on an empty list is undefined. The reference is into the
  // overlay's own list, so read it again after a button press.
  const runtime::AlertOptions& lastAlert() { return overlays().alerts().back().options; }
  // Reads the whole collection, with no filter by store, so the counts in the tests cover
  // everything that was written there.
  std::vector<Json> records(const std::string& collection) {
    std::vector<Json> found;
    for (const cloud::Document& doc : app.store().query(cloud::Query(collection))) found.push_back(doc.data());
    return found;
  }
  // Read from the store document rather than from the page, so it shows what was really saved.
  Json categories() { return app.store().get("storesAdmins", kStoreId).data()["expenseCategories"]; }

  AppFixture app;
  shell::AppRoot* root = nullptr;
};

}  // namespace

TEST_F(AccountingTest, TheExpenseFormIsCheckedFieldByFieldInOrder) {
  // An amount of "" or "0" counts as missing, while "-300" and "12abc" count as wrong numbers and
  // get the other message.
  struct Case {
    const char* field;
    const char* value;
    const char* toast;
  };
  // Each case undoes one field of a complete form; the toast names the first failing check.
  for (const Case& c : std::vector<Case>{{"amount", "", "Enter Expense Amount!"},
                                         {"amount", "0", "Enter Expense Amount!"},
                                         {"amount", "-300", "Expense Amount must be a number above zero!"},
                                         {"amount", "12abc", "Expense Amount must be a number above zero!"},
                                         {"category", "", "Select Expense Category!"},
                                         {"category", "other", "Specify the Category!"},
                                         {"description", "", "Select Expense Description!"},
                                         {"paymentMethod", "", "Enter Expense payment Method!"},
                                         {"paymentMethod", "other", "Specify Payment Method!"}}) {
    // The form is filled again for each case, so the field changed next is the one thing wrong
    // with it.
    fillExpense();
    type(std::string("expense.") + c.field, c.value);
    fire("saveExpense");
    ASSERT_FALSE(overlays().toasts().empty());
    EXPECT_EQ(overlays().toasts().back().options.message, c.toast) << c.field << "=" << c.value;
    EXPECT_EQ(overlays().toasts().back().options.position, "top");
    // A failed check must stop the save before any question is asked.
    EXPECT_TRUE(overlays().alerts().empty()) << c.field << "=" << c.value;
  }
  newExpense();  // a new, empty expense: no date first
  // Amount, category and the rest are empty too, so the date message shows that the date is
  // checked first.
  fire("saveExpense");
  EXPECT_EQ(overlays().toasts().back().options.message, "Select Expense date!");
  // Covers all ten attempts: the nine cases above and the empty form.
  EXPECT_TRUE(records("expenses").empty());
}

TEST_F(AccountingTest, AnExpenseWithoutPhotoIsConfirmedTwiceAndItsTypedCategoryOfferedOnce) {
  // The second round types the same new category again, which is what shows that it is added to
  // the choices once.
  for (int round = 0; round < 2; ++round) {
    fillExpense("other");
    type("expense.otherCategory", "security");
    fire("saveExpense");
    ASSERT_EQ(overlays().alerts().size(), 1u);
    EXPECT_EQ(lastAlert().header, "Continue WIthout photo of receipt");
    overlays().pressAlertButton("Ok");
    // Still one alert: the second question takes the place of the first and does not stack on it.
    // The questions are answered with "Ok", the final message with "OK".
    ASSERT_EQ(overlays().alerts().size(), 1u);
    EXPECT_EQ(lastAlert().header, "Add Expense");
    EXPECT_EQ(lastAlert().subHeader, " May 06, 2024");
    // The question shows the chosen "other", not the typed "security". The amount typed as 1250
    // gets a thousands separator.
    EXPECT_EQ(lastAlert().message, "Amount 1,250 in other using Till--||--123456");
    overlays().pressAlertButton("Ok");
    app.settle();
    EXPECT_TRUE(overlays().loadings().empty());
    EXPECT_EQ(lastAlert().message, "Expense added successfully");
    overlays().pressAlertButton("OK");
  }
  const std::vector<Json> saved = records("expenses");
  ASSERT_EQ(saved.size(), 2u) << "each expense confirmed and written once";
  const Json& expense = saved[0];
  EXPECT_EQ(expense["storeID"], kStoreId);
  EXPECT_EQ(expense["adminEmail"], kOwnerEmail);
  // The input gives "2024-05-06T14:30"; the seconds are added on saving. The amount, typed as
  // text, is stored as a number.
  EXPECT_EQ(expense["date"], "2024-05-06T14:30:00");
  EXPECT_EQ(expense["amount"], 1250);
  EXPECT_EQ(expense["category"], "other");
  EXPECT_EQ(expense["otherCategory"], "security");
  EXPECT_EQ(expense["paymentMethod"], "Till--||--123456");
  // Optional fields that do not apply are left out of the record, not stored empty.
  EXPECT_FALSE(expense.contains("otherPaymentMethod"));
  EXPECT_FALSE(expense.contains("image"));
  EXPECT_EQ(categories(), Json::array({"rent", "transport", "security"}));

  // The live list shows the entries below the form.
  const std::string html = app.session.html();
  EXPECT_NE(html.find("May, 06"), std::string::npos);
  EXPECT_NE(html.find("1,250.00"), std::string::npos);
  EXPECT_NE(html.find("<option value=\"security\">security</option>"), std::string::npos);
}

TEST_F(AccountingTest, AnExpenseConfirmedWhileItsReceiptUploadsIsWrittenWithBothPictures) {
  fillExpense();
  fire("takePicture");
  // No settle() follows, so the picture is still on its way when the expense is saved.
  app.session.chooseFile(fixture("shelf.jpg"), "image/jpeg");
  // Saved before the picture is ready: no question about a missing photo.
  fire("saveExpense");
  ASSERT_EQ(overlays().alerts().size(), 1u);
  EXPECT_EQ(lastAlert().header, "Add Expense");
  overlays().pressAlertButton("Ok");
  // The loading indicator stays up and nothing is written yet. settle() below completes the
  // picture first and then the expense.
  EXPECT_EQ(overlays().loadings().size(), 1u);
  EXPECT_TRUE(records("expenses").empty()) << "the expense waits for its picture";

  app.settle();
  EXPECT_TRUE(overlays().loadings().empty());
  EXPECT_EQ(lastAlert().message, "Expense added successfully");
  const std::vector<Json> saved = records("expenses");
  ASSERT_EQ(saved.size(), 1u);
  const Json& image = saved[0]["image"];
  EXPECT_EQ(image["uploaded"], true);
  // Stored under the store's handle, each name with "thumbnail" appended by the upload.
  auto storedPath = [&](const char* size) {
    // The last part of the picture's address is the id of its record in `storageFiles`: an address
    // ending in "/abc" leads to the record "abc".
    const std::string url = image[size].get<std::string>();
    return text(app.store().get("storageFiles", url.substr(url.rfind('/') + 1)).data(), "path");
  };
  EXPECT_TRUE(storedPath("compressed").starts_with("expenses/mama_wanjiru/")) << storedPath("compressed");
  EXPECT_TRUE(storedPath("compressed").ends_with("compressedthumbnail")) << storedPath("compressed");
  // The size is already part of the name, so the thumbnail's path ends with the word twice.
  EXPECT_TRUE(storedPath("thumbnail").ends_with("thumbnailthumbnail")) << storedPath("thumbnail");
}

TEST_F(AccountingTest, TheStoredReceiptShowsInTheFormUntilTheExpenseIsSaved) {
  fillExpense();
  fire("takePicture");
  app.session.chooseFile(fixture("shelf.jpg"), "image/jpeg");
  // Unlike the test before, the picture is stored before the expense is saved, so its address can
  // be looked for in the form.
  app.settle();
  const std::string compressed = text(page().expense.image, "compressed");
  ASSERT_FALSE(compressed.empty());
  EXPECT_NE(app.session.html().find(compressed), std::string::npos);
  fire("saveExpense");
  // One press is enough, because with a receipt there is no question about a missing photo.
  overlays().pressAlertButton("Ok");
  app.settle();
  EXPECT_EQ(lastAlert().message, "Expense added successfully");
  // The search covers the whole page, so the list below the form must not contain the address
  // either.
  EXPECT_EQ(app.session.html().find(compressed), std::string::npos) << "a new expense has no receipt yet";
}

// A confirmed expense empties the form: tapping "Save Expense" again records nothing more.
TEST_F(AccountingTest, ASavedExpenseEmptiesTheFormSoItIsNeverRecordedTwice) {
  fillExpense();
  fire("saveExpense");
  // The first press accepts the missing photo, the second confirms the expense.
  overlays().pressAlertButton("Ok");
  overlays().pressAlertButton("Ok");
  app.settle();
  EXPECT_EQ(lastAlert().message, "Expense added successfully");
  overlays().pressAlertButton("OK");
  EXPECT_EQ(records("expenses").size(), 1u);
  EXPECT_EQ(page().expense.description, "");
  EXPECT_EQ(page().expense.amount, "");
  EXPECT_EQ(page().pageView, AccountingPage::kAddExpense) << "the form stays open for the next expense";

  // The emptied form fails at the date, its first check, so no question opens that could be
  // confirmed.
  fire("saveExpense");
  EXPECT_EQ(overlays().toasts().back().options.message, "Select Expense date!");
  EXPECT_TRUE(overlays().alerts().empty());
  // Lets any pending write finish; without it a second record could arrive after the count.
  app.settle();
  EXPECT_EQ(records("expenses").size(), 1u);
}

TEST_F(AccountingTest, AReceiptThatCannotBeReadEndsTheWaitAndKeepsTheForm) {
  fillExpense();
  fire("takePicture");
  // The type says JPEG but the bytes are plain text, so the file is accepted here and fails when
  // it is read.
  app.session.chooseFile("this is no picture", "image/jpeg");
  fire("saveExpense");
  // The picture is still pending at this point, so the only question is the confirmation itself.
  overlays().pressAlertButton("Ok");
  app.settle();
  EXPECT_TRUE(overlays().loadings().empty()) << "the wait ends";
  EXPECT_EQ(lastAlert().header, "\U0001F614");
  EXPECT_EQ(lastAlert().subHeader, "Error in getting image");
  EXPECT_NE(lastAlert().message.find("The expense was not saved"), std::string::npos);
  EXPECT_TRUE(records("expenses").empty());
  EXPECT_EQ(page().expense.description, "Boda to the market") << "the form is kept";
  // The go-ahead given with "Ok" is withdrawn together with the failed picture.
  EXPECT_FALSE(page().itIsOkayToSaveExpense);
}

TEST_F(AccountingTest, TrainingModeWritesToTheTrainingCollectionsAndLeavesTheCategoriesAlone) {
  // Switched on directly in the app's store state, before the form is filled, so the whole save
  // runs in training mode.
  root->store().isTrainingMode = true;
  fillExpense("other");
  type("expense.otherCategory", "security");
  fire("saveExpense");
  overlays().pressAlertButton("Ok");
  overlays().pressAlertButton("Ok");
  app.settle();
  EXPECT_EQ(records("training-expenses").size(), 1u);
  EXPECT_TRUE(records("expenses").empty());
  // In normal mode the same steps would add "security" to this list.
  EXPECT_EQ(categories(), Json::array({"rent", "transport"}));
}

TEST_F(AccountingTest, ExtraIncomeIsCheckedConfirmedAndAddedEachTimeItIsSaved) {
  fire("choose", AccountingPage::kExtraIncome);
  fire("saveIncome");
  EXPECT_EQ(overlays().toasts().back().options.message, "Select Income date!");
  fire("setIncomeDate", "", "2024-05-06T09:05");
  // The fields are filled one at a time, so each save gets one check further: date, then amount,
  // then description.
  type("extraIncome.amount", "-20");
  fire("saveIncome");
  EXPECT_EQ(overlays().toasts().back().options.message, "Income Amount must be a number above zero!");
  type("extraIncome.amount", "500.5");
  fire("saveIncome");
  EXPECT_EQ(overlays().toasts().back().options.message, "Select Income Description!");
  type("extraIncome.description", "Sold empty crates");
  type("extraIncome.paymentMethod", "cash");
  // Nothing is typed between the rounds: the income form keeps its values after a save, unlike the
  // expense form, and saving again adds a second record.
  for (int round = 0; round < 2; ++round) {
    fire("saveIncome");
    ASSERT_EQ(overlays().alerts().size(), 1u);
    EXPECT_EQ(lastAlert().header, "Add Extra Income");
    EXPECT_EQ(lastAlert().message, "Amount 500.5 using cash");
    overlays().pressAlertButton("Ok");
    app.settle();
    EXPECT_EQ(lastAlert().message, "Income added successfully");
    overlays().pressAlertButton("OK");
  }
  const std::vector<Json> saved = records("additionalIncomes");
  ASSERT_EQ(saved.size(), 2u);
  // The fraction survives as a number. The question shows it as 500.5, the list on the page as
  // 500.50.
  EXPECT_EQ(saved[0]["amount"], 500.5);
  EXPECT_EQ(saved[0]["date"], "2024-05-06T09:05:00");
  EXPECT_FALSE(saved[0].contains("created"));
  EXPECT_NE(app.session.html().find("500.50"), std::string::npos);
}
