/*
 * Takes in money entries made outside of sales: typed values reach expense and extraIncome through
 * bindings, are checked, confirmed in an alert and added to the store's collections. A receipt
 * photo goes its own way: chosen, made into two pictures on a worker, uploaded, then noted in
 * expense.image. photoRequest_ tells which photo is awaited, and itIsOkayToSaveExpense that a
 * confirmed expense waits for it. The end of an upload must set photoRequest_ back to 0 before it
 * saves, or confirmExpense would go on waiting. pageView decides which view a render draws.
 */
#include "ui/backoffice/accounting_page.h"

#include "ui/cloud/file_storage.h"
#include "ui/common/data_url.h"
#include "ui/common/number_format.h"
#include "ui/common/picture_processing.h"
#include "ui/kit/form_fields.h"
#include "ui/kit/icons.h"
#include "ui/kit/page_header.h"
#include "ui/runtime/console.h"
#include "ui/runtime/session.h"

#include <utility>

namespace vendrika {

using runtime::Html;

namespace {

// Stands in the receipt button until there is a thumbnail or a stored picture to show.
constexpr const char* kCameraPicture = "/assets/camera-outline.svg";

// view does three jobs: it is the card's visible name, the argument of the choose event and the
// value pageView takes. It must equal the page's constants, which choose and render compare
// against.
struct Card {
  const char* view;
  const char* emoji;
};
constexpr Card kCards[] = {{AccountingPage::kAddExpense, "\U0001F4B8"}, {AccountingPage::kExtraIncome, "\U0001F4B0"}};

// The value is written as the element's content, since an HTML textarea has no value attribute.
void textArea(Html& html, const char* bindName, const char* label, const std::string& value) {
  html.el("label", {{"class", "form-field"}}, [&] {
    html.el("span", {}, label);
    html.el("textarea", {{"data-bind", bindName}, {"rows", "3"}}, value);
  });
}

// The attributes guide the browser's number field and its keyboard. They do not replace the
// refusal check made at saving: min lets 0 pass, for example, while amountOf wants a number above
// zero.
void amountField(Html& html, std::string_view bindName, const std::string& value) {
  kit::formField(html, bindName, "Amount", value, "",
                 {{"type", "number"}, {"inputmode", "decimal"}, {"step", "any"}, {"min", "0"}, {"required", ""}});
}

// Marks the option whose value equals the form's current text. When none is marked, a browser's
// drop-down shows its first option, so the selects here begin with an empty one: a choice not yet
// made then looks empty instead of showing the first account or category.
void option(Html& html, const std::string& value, const std::string& label, const std::string& chosen) {
  html.el("option", {{"value", value}, runtime::Attr::flag("selected", value == chosen)}, label);
}

}  // namespace

// The names given to handle and bindField must match those the render methods write into the page,
// such as "choose" or "expense.amount"; nothing but the text connects them.
AccountingPage::AccountingPage(runtime::Session& session, StoreContext& store) : Component(session), store_(store) {
  handle("choose", [this](const runtime::Event& e) { choose(e.arg); });
  handle("goBack", [this](const runtime::Event&) { goBack(); });
  handle("takePicture", [this](const runtime::Event&) { takePicture(); });
  handle("saveExpense", [this](const runtime::Event&) { saveExpense(); });
  handle("saveIncome", [this](const runtime::Event&) { saveIncome(); });
  // The picker's value gets its seconds here: "2024-05-06T14:30" becomes "2024-05-06T14:30:00". A
  // cleared picker gives "", which the form takes as no date chosen.
  handle("setExpenseDate", [this](const runtime::Event& e) { expense.date = accounting::entryDate(e.value); });
  handle("setIncomeDate", [this](const runtime::Event& e) { extraIncome.date = accounting::entryDate(e.value); });
  // The bindings name members of expense and extraIncome. startExpense assigns a new value to the
  // same expense object, so these fields stay the ones the inputs write to.
  bindField("expense.amount", expense.amount);
  bindField("expense.category", expense.category);
  bindField("expense.otherCategory", expense.otherCategory);
  bindField("expense.description", expense.description);
  bindField("expense.paymentMethod", expense.paymentMethod);
  bindField("expense.otherPaymentMethod", expense.otherPaymentMethod);
  bindField("extraIncome.amount", extraIncome.amount);
  bindField("extraIncome.description", extraIncome.description);
  bindField("extraIncome.paymentMethod", extraIncome.paymentMethod);
  bindField("extraIncome.otherPaymentMethod", extraIncome.otherPaymentMethod);
}

AccountingPage::~AccountingPage() {
  *alive_ = false;
  // The indicator belongs to the store context's overlays and not to this page, so leaving while
  // an expense waits has to dismiss it here.
  endLoading();
}

std::string AccountingPage::adminEmail() const { return text(field(store_.admin, "details"), "email"); }

// May be called at any time: loading_ is emptied after the dismissal, so a second call, or one
// without an indicator, does nothing. The save, a failed picture and the destructor rely on that.
void AccountingPage::endLoading() {
  if (loading_) store_.corvane.dismissLoading(*loading_);
  loading_.reset();
}

// For a form that fails its checks: a passing toast, after which the user types on. A write that
// threw goes to failed instead, whose alert has to be answered.
void AccountingPage::refuse(const std::string& message) {
  store_.corvane.presentToast({message, "", "top", 2000, "secondary"});
}

void AccountingPage::failed(const std::string& message) {
  runtime::AlertOptions alert;
  alert.message = message;
  alert.buttons.push_back({"OK", "cancel", nullptr});
  store_.corvane.presentAlert(std::move(alert));
}

// ---- views ---------------------------------------------------------------------------------------

void AccountingPage::choose(const std::string& view) {
  // The argument comes from the browser, so a text other than the two views is ignored and the
  // current view stays.
  if (view != kAddExpense && view != kExtraIncome) return;
  pageView = view;
  startExpense();
}

// Used both when a view is chosen and after an expense was written, so the two begin from the same
// empty state.
void AccountingPage::startExpense() {
  // A picture still on its way for the last expense is dropped.
  expense = accounting::ExpenseForm{};
  expense.created = store_.now();
  // A worker result compares its own number with this one. Numbers start at 1, so 0 matches none
  // of them and a late picture cannot land in the new expense.
  photoRequest_ = 0;
  preLoadImageHolder.clear();
}

// Only the view changes. The typed expense is kept until the next choose, and a picture on its way
// is still prepared and stored.
void AccountingPage::goBack() { pageView.clear(); }

// ---- the receipt picture -------------------------------------------------------------------------

void AccountingPage::takePicture() {
  // The page may be gone by the time a file is chosen. The weak pointer stops locking once alive_
  // is destroyed with the page, and the callback then returns before it touches a member.
  std::weak_ptr<bool> alive = alive_;
  // No `capture`: phones then offer the camera and the picture library alike.
  session().chooseFile("image/*,.heic,.heif", false, [this, alive](std::string bytes, std::string) {
    if (!alive.lock() || bytes.empty()) return;  // a cancelled photo leaves the expense without one
    preparePicture(std::move(bytes));
  });
}

void AccountingPage::preparePicture(std::string bytes) {
  // The counter only goes up, so two photos never share a number. With photo 1 still in work and
  // photo 2 taken, photoRequest_ is 2 and the result carrying 1 is dropped.
  const std::uint64_t request = photoRequest_ = ++lastPhotoRequest_;
  // The earlier receipt is let go at once: should the new photo fail, the expense has no picture
  // instead of the wrong one.
  expense.image = nullptr;
  util::PictureLimits limits;
  // The picture maker gets the file store's own size limit, so both steps work to the same bound.
  limits.maxFileBytes = cloud::kMaxStoredFileBytes;
  std::weak_ptr<bool> alive = alive_;
  // Decoding a phone photo takes a good part of a second: never on the event thread.
  store_.services().cloud.workers->run<std::pair<std::string, std::string>>(
      store_.workOwner(), runtime::WorkKind::Long,
      [bytes = std::move(bytes), limits] {
        // This part runs off the event thread and works on its captured copies alone. Page members
        // are read and written in the callback below.
        const util::ReceiptPictures pictures = util::makeReceiptPictures(bytes, limits);
        return std::make_pair(util::toDataURL(pictures.compressed.mediaType, pictures.compressed.bytes),
                              util::toDataURL(pictures.thumbnail.mediaType, pictures.thumbnail.bytes));
      },
      [this, alive, request](runtime::WorkResult<std::pair<std::string, std::string>> result) {
        // The order of the two tests matters: photoRequest_ is a member and may be read only once
        // the page is known to exist.
        if (!alive.lock() || request != photoRequest_) return;  // a newer photo or a new expense
        // The pictures are read inside the try, so an exception from the result or from storing
        // them ends in pictureFailed, which also ends a save that waits.
        try {
          const auto& [compressed, thumbnail] = result.value();
          preLoadImageHolder = thumbnail;
          // There is no "compressed" entry yet, so the form shows the thumbnail from
          // preLoadImageHolder, and "uploaded" stays false until both pictures are stored.
          expense.image = Json{{"thumbnail", thumbnail}, {"uploaded", false}, {"fakeID", store_.now()}};
          storePicture(compressed, thumbnail);
        } catch (const std::exception& e) {
          pictureFailed(e.what());
        }
        // The change comes from a worker's result and not from a user's event, so the new render
        // is asked for here.
        session().invalidate();
      });
}

void AccountingPage::storePicture(const std::string& compressed, const std::string& thumbnail) {
  // The time is read once, so both pictures share a base and differ in the ending alone: a base
  // ending in "/1700" gives "/1700compressed" and "/1700thumbnail".
  const std::string base = "expenses/" + text(store_.operatingStore, "userName") + "/" + std::to_string(store_.now());
  Json stored = Json::object();
  std::string failure;
  // Both sizes are tried, even after a failure of the first. The callbacks write to locals by
  // reference and failure is read right after the loop, so this relies on uploadImage calling back
  // before it returns.
  for (const auto& [size, dataUrl] : {std::pair{"compressed", &compressed}, std::pair{"thumbnail", &thumbnail}})
    store_.uploadImage(*dataUrl, base + size, [&, size = size](const std::string& url, const std::string& error) {
      if (url.empty()) failure = error;
      else stored[size] = url;
    });
  if (!failure.empty()) {
    // Half a receipt is no receipt: what was stored of it goes again.
    for (const auto& [size, url] : stored.items()) store_.deleteImage(url.get<std::string>());
    pictureFailed(failure);
    return;
  }
  // The stored addresses replace the data URL, so the expense record carries links and not the
  // picture's bytes.
  expense.image["compressed"] = stored["compressed"];
  expense.image["thumbnail"] = stored["thumbnail"];
  expense.image["uploaded"] = true;
  preLoadImageHolder.clear();
  // Has to come before the save below: confirmExpense returns early while a photo is awaited, and
  // no further upload end would come to wake it.
  photoRequest_ = 0;
  if (itIsOkayToSaveExpense) saveExpense();
}

// Common end of a failed preparation and a failed upload. The photo's state is cleared first, so
// the form shows the camera again and the expense can be saved without a receipt.
void AccountingPage::pictureFailed(const std::string& message) {
  runtime::consoleLine(session().id(), "receipt picture not stored: " + message);
  photoRequest_ = 0;
  preLoadImageHolder.clear();
  expense.image = nullptr;
  runtime::AlertOptions alert;
  alert.header = "\U0001F614";
  alert.subHeader = "Error in getting image";
  alert.message = message;
  if (itIsOkayToSaveExpense) {
    // The confirmed expense waited for this picture: the wait ends, nothing was saved, and the
    // form keeps what was typed for another try.
    itIsOkayToSaveExpense = false;
    endLoading();
    alert.message += ". The expense was not saved: save it again, with or without a photo.";
  }
  alert.buttons.push_back({"OK", "cancel", nullptr});
  store_.corvane.presentAlert(std::move(alert));
}

// ---- saving ----------------------------------------------------------------------------------------

void AccountingPage::saveExpense() {
  // Confirmed already (the end of the upload saves again): the questions are not asked twice.
  if (itIsOkayToSaveExpense) {
    confirmExpense();
    return;
  }
  // Checked before any question is asked, so the user does not confirm an expense that would be
  // refused anyway.
  if (const std::string refusal = accounting::expenseRefusal(expense); !refusal.empty()) {
    refuse(refusal);
    return;
  }
  // A picture still in work counts as one, so the question about a missing receipt is left out;
  // confirmExpense then does the waiting.
  const bool hasPicture = flag(expense.image, "uploaded") || pictureUploading();
  // Captures nothing but the page pointer, so a copy can live on in the button of the other alert.
  // The texts are put together when it runs, from the form as it is then.
  auto askConfirmation = [this] {
    runtime::AlertOptions alert;
    alert.header = "Add Expense";
    alert.subHeader = " " + accounting::confirmationDate(expense.date);
    alert.message = "Amount " + util::formatPlain(*accounting::amountOf(expense.amount)) + " in " + expense.category +
                    " using " + expense.paymentMethod;
    alert.buttons.push_back({"Cancel", "cancel", nullptr});
    alert.buttons.push_back({"Ok", "", [this](runtime::AlertResponse&) {
                               // An indicator already shown is kept: loading_ holds a single id,
                               // and overwriting it would leave the first with nobody to dismiss
                               // it.
                               if (!loading_) loading_ = store_.corvane.presentLoading({"", 0, ""});
                               // Set before confirmExpense: if that returns to wait for the
                               // picture, this flag is what makes storePicture save, or
                               // pictureFailed report that nothing was saved.
                               itIsOkayToSaveExpense = true;
                               confirmExpense();
                               return true;
                             }});
    store_.corvane.presentAlert(std::move(alert));
  };
  if (hasPicture) {
    askConfirmation();
    return;
  }
  // Without a receipt there are two questions in a row: this one, and on Ok the same confirmation
  // an expense with a picture gets. Cancel on either writes nothing.
  runtime::AlertOptions alert;
  alert.header = "Continue WIthout photo of receipt";
  alert.buttons.push_back({"Cancel", "cancel", nullptr});
  alert.buttons.push_back({"Ok", "", [askConfirmation](runtime::AlertResponse&) {
                             askConfirmation();
                             return true;
                           }});
  store_.corvane.presentAlert(std::move(alert));
}

void AccountingPage::confirmExpense() {
  // The end of the upload saves it (or says why it could not).
  if (pictureUploading()) return;
  // Checked again: the form may have changed while the questions were open.
  if (const std::string refusal = accounting::expenseRefusal(expense); !refusal.empty()) {
    // A refusal ends the confirmation as a write does. If the flag stayed set, the next save would
    // skip the questions.
    itIsOkayToSaveExpense = false;
    endLoading();
    refuse(refusal);
    return;
  }
  writeExpense();
}

void AccountingPage::writeExpense() {
  // Written or refused, the confirmation is used up: another save asks again.
  itIsOkayToSaveExpense = false;
  endLoading();
  try {
    store_.documents().add(store_.collection("expenses"), accounting::expenseRecord(expense, store_.storeId(), adminEmail()));
  } catch (const std::exception& e) {
    // Returns before startExpense, so the form and its stored receipt remain for another try.
    failed(e.what());
    return;
  }
  // The category typed becomes a choice of the store (training data leaves the store alone).
  if (expense.category == "other" && !store_.isTrainingMode) {
    // By now the expense is stored, so a failure here goes to the console alone. An error alert
    // would invite the user to save the same expense again.
    try {
      store_.documents().update("storesAdmins", store_.storeId(),
                                {cloud::FieldChange::arrayUnion("expenseCategories", Json::array({expense.otherCategory}))});
    } catch (const std::exception& e) {
      runtime::consoleLine(session().id(), std::string("expense category not added: ") + e.what());
    }
  }
  // The form starts afresh: saving again must not record the same expense twice.
  startExpense();
  runtime::AlertOptions done;
  done.message = "Expense added successfully";
  done.buttons.push_back({"OK", "cancel", nullptr});
  store_.corvane.presentAlert(std::move(done));
}

// Shorter than the expense's save, as there is no picture to wait for: check, one question, check
// again, write.
void AccountingPage::saveIncome() {
  if (const std::string refusal = accounting::incomeRefusal(extraIncome); !refusal.empty()) {
    refuse(refusal);
    return;
  }
  runtime::AlertOptions alert;
  alert.header = "Add Extra Income";
  alert.subHeader = " " + accounting::confirmationDate(extraIncome.date);
  // Dereferencing the amount relies on the refusal check just above having let the form through.
  alert.message = "Amount " + util::formatPlain(*accounting::amountOf(extraIncome.amount)) + " using " +
                  extraIncome.paymentMethod;
  alert.buttons.push_back({"Cancel", "cancel", nullptr});
  alert.buttons.push_back({"Ok", "", [this](runtime::AlertResponse&) {
                             // The form stays editable behind the alert, so what is written is
                             // checked as it stands when Ok is pressed, not as it was when asked.
                             if (const std::string refusal = accounting::incomeRefusal(extraIncome); !refusal.empty()) {
                               refuse(refusal);
                               return true;
                             }
                             try {
                               store_.documents().add(store_.collection("additionalIncomes"),
                                                      accounting::incomeRecord(extraIncome, store_.storeId(), adminEmail()));
                             } catch (const std::exception& e) {
                               failed(e.what());
                               return true;
                             }
                             runtime::AlertOptions done;
                             done.message = "Income added successfully";
                             done.buttons.push_back({"OK", "cancel", nullptr});
                             store_.corvane.presentAlert(std::move(done));
                             return true;
                           }});
  store_.corvane.presentAlert(std::move(alert));
}

// ---- rendering -------------------------------------------------------------------------------------

void AccountingPage::render(Html& html) {
  html.el("app-accounting", {{"class", "page"}}, [&] {
    // The back handler is named only inside a form; the choice view passes "" for it.
    kit::pageHeader(html, store_, " accounting ", {}, pageView.empty() ? "" : "goBack");
    html.el("div", {{"class", "page-content accounting"}}, [&] {
      if (pageView == kAddExpense) renderExpenseForm(html);
      else if (pageView == kExtraIncome) renderIncomeForm(html);
      else renderChoice(html);
    });
    renderFooter(html);
  });
}

void AccountingPage::renderChoice(Html& html) {
  html.el("div", {{"class", "accounting-choice"}}, [&] {
    for (const Card& card : kCards)
      html.el("button", {{"type", "button"}, {"class", "accounting-card"}, runtime::on("click", "choose"), runtime::arg(card.view)}, [&] {
        html.el("span", {{"class", "accounting-card-icon"}, {"aria-hidden", "true"}}, card.emoji);
        html.el("span", {{"class", "accounting-card-name"}}, card.view);
      });
  });
}

// The visible text and the input are fed from the same date. The input's format has no seconds, so
// the first 16 characters are taken: "2024-05-06T14:30:00" gives "2024-05-06T14:30". An empty date
// gives an empty value and the calendar icon.
void AccountingPage::renderDateRow(Html& html, const std::string& date, const char* handler) {
  html.el("label", {{"class", "accounting-date"}}, [&] {
    html.el("span", {}, "Date: ");
    if (date.empty()) kit::icon(html, kit::Icon::calendar, "accounting-calendar");
    else html.el("span", {{"class", "accounting-date-chosen"}}, accounting::mediumDate(date));
    // The browser's own date-and-time picker.
    html.el("input", {{"type", "datetime-local"}, {"value", date.substr(0, 16)}, runtime::on("change", handler)});
  });
}

// Shared by both forms: bindPrefix ("expense" or "extraIncome") must be the prefix used in the
// constructor's bindings.
void AccountingPage::renderMethod(Html& html, const std::string& bindPrefix, const std::string& method,
                                  const std::string& otherMethod) {
  html.el("label", {{"class", "form-field"}}, [&] {
    html.el("span", {}, "Method");
    html.el("select", {{"data-bind", bindPrefix + ".paymentMethod"}}, [&] {
      option(html, "", "", method);
      // The option's value is the account's method text ("Till--||--123456"), which is also what
      // the form holds, while its label reads "Till 123456". A store without an accounts list
      // still offers cash and Other.
      const Json& accounts = field(store_.operatingStore, "accounts");
      if (accounts.is_array())
        for (const Json& account : accounts) option(html, accounting::accountMethod(account), accounting::accountLabel(account), method);
      option(html, "cash", "cash", method);
      option(html, "other", "Other", method);
    });
  });
  // The free-text field is drawn only for "other"; what was typed there stays in the form when
  // another method is picked.
  if (method == "other") kit::formField(html, bindPrefix + ".otherPaymentMethod", "specify Method", otherMethod);
}

void AccountingPage::renderExpenseForm(Html& html) {
  html.el("div", {{"class", "card accounting-form"}}, [&] {
    html.el("button", {{"type", "button"}, {"class", "accounting-receipt"}, runtime::on("click", "takePicture")}, [&] {
      html.el("span", {}, " Receipt Picture ");
      // Three sources in order: the stored picture, then the thumbnail held while uploading, then
      // the camera drawing. A stored picture wins because it is the one the record will name.
      std::string picture = text(expense.image, "compressed");
      if (picture.empty()) picture = preLoadImageHolder;
      if (picture.empty()) picture = kCameraPicture;
      html.el("img", {{"class", "accounting-thumbnail"}, {"src", picture}, {"alt", "receipt"}});
      if (pictureUploading()) html.el("span", {{"class", "accounting-uploading"}}, "uploading...");
    });
    renderDateRow(html, expense.date, "setExpenseDate");
    amountField(html, "expense.amount", expense.amount);
    html.el("label", {{"class", "form-field"}}, [&] {
      html.el("span", {}, "Category");
      html.el("select", {{"data-bind", "expense.category"}}, [&] {
        option(html, "", "", expense.category);
        const Json& categories = field(store_.operatingStore, "expenseCategories");
        if (categories.is_array())
          for (const Json& category : categories)
            if (category.is_string()) option(html, category.get<std::string>(), category.get<std::string>(), expense.category);
        option(html, "other", "Other", expense.category);
      });
    });
    if (expense.category == "other") kit::formField(html, "expense.otherCategory", "Specify Category", expense.otherCategory);
    textArea(html, "expense.description", "Description", expense.description);
    renderMethod(html, "expense", expense.paymentMethod, expense.otherPaymentMethod);
    html.el("button", {{"type", "button"}, {"class", "button block"}, runtime::on("click", "saveExpense")}, "Save Expense");
  });
  renderLatest(html, " latest Expenditure ", store_.latestExpenditure());
}

void AccountingPage::renderIncomeForm(Html& html) {
  html.el("div", {{"class", "card accounting-form"}}, [&] {
    renderDateRow(html, extraIncome.date, "setIncomeDate");
    amountField(html, "extraIncome.amount", extraIncome.amount);
    textArea(html, "extraIncome.description", "Description", extraIncome.description);
    renderMethod(html, "extraIncome", extraIncome.paymentMethod, extraIncome.otherPaymentMethod);
    html.el("button", {{"type", "button"}, {"class", "button block"}, runtime::on("click", "saveIncome")}, "Save Income");
  });
  renderLatest(html, " latest Extra Income ", store_.latestExtraIncome());
}

// The heading and the column titles are drawn even when there are no entries. Dates come from the
// entry's own text, so they show the day the user picked.
void AccountingPage::renderLatest(Html& html, const char* heading, const RecordList& entries) {
  html.el("section", {{"class", "accounting-latest"}}, [&] {
    html.el("h2", {}, heading);
    html.el("div", {{"class", "accounting-row accounting-row-head"}}, [&] {
      html.el("span", {}, "Date");
      html.el("span", {}, " Description ");
      html.el("span", {{"class", "accounting-amount"}}, "Amount");
    });
    for (const auto& entry : entries)
      html.el("div", {{"class", "accounting-row"}}, [&] {
        html.el("span", {}, accounting::listDate(text(entry, "date")));
        html.el("span", {}, text(entry, "description"));
        html.el("span", {{"class", "accounting-amount"}}, util::formatMoney(num(entry, "amount")));
      });
  });
}

void AccountingPage::renderFooter(Html& html) {
  kit::pageFooter(html, store_, "narrow-only", [&] {
    kit::menuButton(html);
    // The footer's back button follows the header's rule: it appears only while a form is open.
    if (!pageView.empty())
      html.el("button", {{"class", "icon-button"}, {"type", "button"}, {"aria-label", "back"}, runtime::on("click", "goBack")},
              [&] { kit::icon(html, kit::Icon::arrowBack); });
  });
}

}  // namespace vendrika
