/*
 * Lets the acting member change their own name, phone, photo and device PIN. Name, phone and photo
 * all end in saveChange(), which shows any refusal itself and reports just success or failure. The
 * photo takes the longest path: choose a file, make a preview on a worker, crop it in the dialog,
 * make the final picture on a worker, upload it, then record its URL. That path holds off the lock
 * screen from start to end, so each way out of it has to pass through endPictureFlow().
 */
#include "ui/settings/my_profile_page.h"

#include "ui/cloud/document_store.h"
#include "ui/cloud/file_storage.h"
#include "ui/common/data_url.h"
#include "ui/common/phone_number.h"
#include "ui/common/plain_text.h"
#include "ui/context/store_members.h"
#include "ui/kit/alert_text.h"
#include "ui/kit/icons.h"
#include "ui/kit/page_header.h"
#include "ui/runtime/session.h"
#include "ui/settings/back_to_settings.h"

#include <cctype>
#include <exception>

namespace vendrika {

using runtime::Html;

namespace {

constexpr const char* kPensiveFace = "\xF0\x9F\x98\x94";
constexpr int kToastMs = 2000;
constexpr int kProcessingMs = 120'000;

// The rights after "Manage Users", in the order the members list shows them.
constexpr std::pair<const char*, const char*> kRightLabels[] = {
    {"manageItems", "Manage Items"}, {"sale", "Sale Items"},     {"receivePayments", "Receive Payment"},
    {"addStock", "Add Stock"},       {"countStock", "Count Stock"}, {"supervisor", "Supervise"},
    {"readReports", "Read Reports"}};

}  // namespace

// Owning the store adds the first two labels and no more: an owner whose roles hold just "sale"
// gets "Store Owner", "Manage Users" and "Sale Items".
std::vector<std::string> roleLabels(const Json& member) {
  const bool owner = flag(member, "owner");
  const Json& roles = field(member, "roles");
  std::vector<std::string> labels;
  if (owner) labels.push_back("Store Owner");
  if (owner || flag(roles, "manageUsers")) labels.push_back("Manage Users");
  for (const auto& [right, label] : kRightLabels)
    if (flag(roles, right)) labels.push_back(label);
  return labels;
}

// The store part keeps the first 12 letters and digits of the id. At time 5000, store
// "ab-cd_1234567890" and member 3 give "admin_profile/5000_abcd12345678_3_".
std::string profilePictureName(std::int64_t nowMs, std::string_view storeId, const Json& memberId) {
  std::string storePart;
  // The cast is needed because isalnum is undefined for negative values, which bytes beyond ASCII
  // can be where char is signed.
  for (char c : storeId)
    if (std::isalnum(static_cast<unsigned char>(c)) && storePart.size() < 12) storePart += c;
  return "admin_profile/" + std::to_string(nowMs) + "_" + storePart + "_" + text(memberId) + "_";
}

// The dialog is a member, so it does not outlive the page and its callbacks can hold a bare
// `this`. Its cross leads to endPictureFlow(), which gives up the picture without an alert.
MyProfilePage::MyProfilePage(runtime::Session& session, StoreContext& store)
    : Component(session),
      store_(store),
      crop_(
          session, [this](util::CropBox box, util::PictureSize shown) { cropChosen(box, shown); }, [this] { endPictureFlow(); }) {
  handle("nameLeft", [this](const runtime::Event& e) { nameLeft(e.value); });
  handle("editPhone", [this](const runtime::Event&) {
    editingPhone_ = true;
    // The edit starts from an empty input, also after an earlier edit that was stopped halfway.
    phoneTyped_.clear();
  });
  handle("stopPhone", [this](const runtime::Event&) { editingPhone_ = false; });
  handle("savePhone", [this](const runtime::Event&) { savePhone(); });
  bindField("phone", phoneTyped_);
  handle("updatePicture", [this](const runtime::Event&) { updatePicture(); });
  handle("updatePin", [this](const runtime::Event&) { updatePin(); });
}

std::string MyProfilePage::displayName() const { return text(field(store_.admin, "details"), "displayName"); }

std::string MyProfilePage::phone() const { return text(field(store_.admin, "details"), "phone"); }

// Exceptions end here, so callers need to look at the result alone. A refusal made of just a
// message becomes a passing toast; one with a header or buttons needs an alert to show them.
bool MyProfilePage::saveChange(const MemberChange& change) {
  if (!store_.admin.is_object()) return false;
  try {
    const auto refusal = updateMember(store_.documents(), store_.actingContext(),
                                      static_cast<int>(num(store_.admin, "id")), change);
    if (!refusal) return true;
    if (refusal->header.empty() && refusal->buttons.empty())
      store_.corvane.presentToast({refusal->message, "", "top", kToastMs, "danger"});
    else
      kit::presentAlertText(store_.corvane, *refusal);
  } catch (const std::exception& e) {
    kit::presentAlertText(store_.corvane, {kPensiveFace, "Error saving user", e.what(), {"OK"}});
  }
  return false;
}

// ---- name and phone ----------------------------------------------------------------------------

void MyProfilePage::nameLeft(const std::string& typed) {
  // A pending name means the question is already open; leaving the field again must not stack a
  // second one.
  if (!store_.admin.is_object() || pendingName_) return;
  const std::string old = displayName();
  const std::string name(util::trim(typed));
  if (name == old) return;
  // Raised before the test for an empty name, because that case returns at once and still has to
  // redraw the field.
  ++revision_;
  if (name.empty()) return;  // an empty name puts the old one back
  pendingName_ = name;
  runtime::AlertOptions ask;
  ask.header = "Change Your Display Name !";
  ask.message = "from " + old + " to " + name;
  ask.buttons.push_back({"cancel", "cancel", nullptr});
  // The name is captured by value, as the answer comes after this method has returned. The lock
  // follows a successful save on a shared device; after a refusal the member stays where they are.
  ask.buttons.push_back({"change", "confirm", [this, name](runtime::AlertResponse&) {
                           if (saveChange(MemberChange{.displayName = name}) && store_.isMultiUser()) store_.lock();
                           return true;
                         }});
  // Whatever ends the question, the field shows the stored name again.
  ask.onDismiss = [this](const std::string&, const runtime::AlertResponse&) {
    pendingName_.reset();
    ++revision_;
  };
  store_.corvane.presentAlert(std::move(ask));
}

void MyProfilePage::savePhone() {
  // Ignores a save that arrives after the edit row was closed.
  if (!editingPhone_ || !store_.admin.is_object()) return;
  // validatePhone() would have nothing to read in a blank input; testing for it first gives the
  // member a clearer message.
  if (util::trim(phoneTyped_).empty()) {
    store_.corvane.presentToast({"Missing phone number!", "", "top", kToastMs, "danger"});
    return;
  }
  // The normalised form is what the question shows and what is stored, so the member confirms the
  // number as it will be kept.
  const auto normalised = util::validatePhone(phoneTyped_);
  if (!normalised) {
    store_.corvane.presentToast({"Kindly enter phone correctly!", "", "top", kToastMs, "danger"});
    return;
  }
  runtime::AlertOptions ask;
  ask.header = "Change You Phone number !";
  ask.message = "from " + phone() + " to " + *normalised;
  ask.buttons.push_back({"cancel", "cancel", nullptr});
  // Captured by value, so typing on while the question is open does not change what is saved. A
  // refusal leaves the edit row open with its text for another try. Unlike a name or photo, a new
  // phone does not lock the device.
  ask.buttons.push_back({"change", "confirm", [this, phone = *normalised](runtime::AlertResponse&) {
                           if (saveChange(MemberChange{.phone = phone})) editingPhone_ = false;
                           return true;
                         }});
  store_.corvane.presentAlert(std::move(ask));
}

// ---- profile picture ---------------------------------------------------------------------------

void MyProfilePage::updatePicture() {
  // The device stays open from the choice of the picture to its upload: a lock in between would
  // hand the half-done change to the next member.
  pictureHold_ = store_.holdLockScreen();
  picture_.reset();
  // The callbacks of the file chooser and of both workers compare their own number with this one,
  // so a new choice silences whatever an earlier one still has running.
  const int flow = ++pictureFlow_;
  // The callbacks test whether this pointer can still be locked, not the bool behind it; it
  // expires together with the page, which holds the one lasting reference.
  std::weak_ptr<bool> alive = alive_;
  session().chooseFile(
      "image/*", false,
      [this, alive, flow](std::string bytes, std::string) {
        if (alive.lock() && flow == pictureFlow_) pictureChosen(std::move(bytes), flow);
      },
      [this, alive, flow] {
        // Giving up the choice must end the flow as well, or the lock screen would stay held.
        if (alive.lock() && flow == pictureFlow_) gettingFailed("No picture was chosen.");
      });
}

void MyProfilePage::pictureChosen(std::string bytes, int flow) {
  // An earlier choice may still show its loading, since its silenced callback no longer takes it
  // down.
  dismissLoading();
  loading_ = store_.corvane.presentLoading({"processing Image", kProcessingMs, "corvane-loading"});
  // Shared and const, so the worker and the completion can both hold the bytes without copying
  // them, even if the page goes away meanwhile.
  auto picture = std::make_shared<const std::string>(std::move(bytes));
  util::PictureLimits limits;
  limits.maxFileBytes = cloud::kMaxStoredFileBytes;
  std::weak_ptr<bool> alive = alive_;
  store_.services().cloud.workers->run<util::EncodedPicture>(
      store_.workOwner(), runtime::WorkKind::Long,
      [picture, limits] { return util::makeCropPreview(*picture, limits); },
      [this, alive, flow, picture](runtime::WorkResult<util::EncodedPicture> result) {
        // An outdated result leaves before dismissLoading(): the loading on screen may by then
        // belong to the newer choice.
        if (!alive.lock() || flow != pictureFlow_) return;
        dismissLoading();
        try {
          // value() throws when the worker failed. The original is kept only after the dialog has
          // opened, so picture_ is not left set without a cropper to use it.
          crop_.open(result.value());
          picture_ = picture;
        } catch (const std::exception& e) {
          gettingFailed(e.what());
        }
        // This runs when the worker finishes, not in a handler of the page, so the redraw that
        // brings up the dialog is requested here.
        session().invalidate();
      });
}

void MyProfilePage::cropChosen(util::CropBox box, util::PictureSize shown) {
  // With no picture or no member there is nothing to make, but the hold still has to be released.
  if (!picture_ || !store_.admin.is_object()) return endPictureFlow();
  // The worker's closure takes the picture over and the page lets go of it. The hold stays until
  // the upload has succeeded or failed.
  auto picture = std::exchange(picture_, nullptr);
  const int flow = pictureFlow_;
  util::PictureLimits limits;
  limits.maxFileBytes = cloud::kMaxStoredFileBytes;
  std::weak_ptr<bool> alive = alive_;
  store_.services().cloud.workers->run<std::string>(
      store_.workOwner(), runtime::WorkKind::Long,
      [picture, box, shown, limits] {
        // The box is in preview pixels, so the preview's size has to go with it: for a picture
        // 2000 wide shown 500 wide, an x of 100 stands for 400 in the original.
        const util::EncodedPicture made = util::makeProfilePicture(*picture, box, shown, limits);
        return util::toDataURL(made.mediaType, made.bytes);
      },
      [this, alive, flow](runtime::WorkResult<std::string> result) {
        if (!alive.lock() || flow != pictureFlow_) return;
        std::string dataUrl;
        try {
          dataUrl = std::move(result.value());
        } catch (const std::exception& e) {
          // Goes through uploadFailed() rather than just showing the error, because that also
          // releases the hold.
          uploadFailed(e.what());
          session().invalidate();
          return;
        }
        store_.uploadImage(dataUrl, profilePictureName(store_.now(), store_.storeId(), field(store_.admin, "id")),
                           [this](const std::string& url, const std::string& error) {
                             // An empty URL is the sign of failure; the error text then says why.
                             if (url.empty()) uploadFailed(error);
                             else pictureStored(url);
                           });
        session().invalidate();
      });
}

void MyProfilePage::pictureStored(const std::string& url) {
  // Comes first so that the hold is gone whether or not the save succeeds, and before the page
  // itself asks for the lock below.
  endPictureFlow();
  if (!saveChange(MemberChange{.photo = url})) {
    // saveChange() has already told the member the reason, so all that is left is to remove the
    // uploaded file.
    store_.deleteImage(url);  // no record names it
    return;
  }
  if (store_.isMultiUser()) store_.lock();
}

// Closing the dialog here runs no callback, so there is no loop when the dialog's own cross led
// here. In that case it is already closed and the test skips it.
void MyProfilePage::endPictureFlow() {
  pictureHold_.reset();
  picture_.reset();
  if (crop_.isOpen()) crop_.close();
}

// Covers failures up to the preview, when the loading may still be up; uploadFailed() comes later,
// after it was taken down, and so leaves it alone.
void MyProfilePage::gettingFailed(const std::string& error) {
  dismissLoading();
  endPictureFlow();
  kit::presentAlertText(store_.corvane, {kPensiveFace, "Error in getting image", error, {"OK"}});
}

void MyProfilePage::uploadFailed(const std::string& error) {
  endPictureFlow();
  kit::presentAlertText(store_.corvane, {kPensiveFace, "Error in uploading image", error, {"OK"}});
}

// -1 stands for no loading shown. Setting it back makes a second call do nothing.
void MyProfilePage::dismissLoading() {
  if (loading_ >= 0) store_.corvane.dismissLoading(loading_);
  loading_ = -1;
}

// ---- device PIN --------------------------------------------------------------------------------

void MyProfilePage::updatePin() {
  if (!store_.isMultiUser() || !store_.admin.is_object()) return;
  // Held until the new PIN is stored or the change is given up; the alerts own the hold, so it
  // goes with them however they end.
  auto hold = std::make_shared<LockHolds::Token>(store_.holdLockScreen());
  runtime::AlertOptions ask;
  ask.header = "Change Your Device Pin!";
  ask.buttons.push_back({"cancel", "cancel", nullptr});
  std::weak_ptr<bool> alive = alive_;
  // The token travels with the closures, from this answer to the PIN prompt and on to the storing
  // callback, so the device stays open across all three.
  ask.buttons.push_back({"change", "confirm", [this, alive, hold](runtime::AlertResponse&) {
                           store_.askDevicePin([this, alive, hold](const std::string& pin) {
                             // The page is gone, so nothing of it may be touched; the token is
                             // independent of it and can still be released.
                             if (!alive.lock()) return hold->reset();
                             store_.setDevicePin(store_.admin, pin, [this, alive, hold](const std::string& error) {
                               // Released before the page is tested, because the hold must go
                               // whether or not there is still a page to show an error on.
                               hold->reset();
                               if (!error.empty() && alive.lock())
                                 kit::presentAlertText(store_.corvane, {kPensiveFace, "Error saving pin", error, {"OK"}});
                             });
                           });
                           return true;
                         }});
  ask.onDismiss = [hold](const std::string& role, const runtime::AlertResponse&) {
    // Confirming dismisses this question too, but the PIN prompt that follows still needs the
    // hold, so that role is left out.
    if (role != "confirm") hold->reset();
  };
  store_.corvane.presentAlert(std::move(ask));
}

// ---- render ------------------------------------------------------------------------------------

void MyProfilePage::render(Html& html) {
  html.el("app-my-profile", {{"class", "page"}}, [&] {
    kit::pageHeader(html, store_, "Profile", [&] { backToSettings(html); });
    html.el("div", {{"class", "page-content profile"}}, [&] {
      if (!store_.admin.is_object()) return;
      const Json& details = field(store_.admin, "details");
      html.el("div", {{"class", "settings-card profile-card"}}, [&] {
        const std::string photo = text(details, "photo");
        if (!photo.empty())
          html.el("div", {{"class", "profile-photo"}}, [&] { html.el("img", {{"src", photo}, {"alt", ""}}); });
        html.el("button", {{"type", "button"}, {"class", "chip"}, runtime::on("click", "updatePicture")},
                [&] {
                  kit::icon(html, kit::Icon::camera);
                  html.text("Update Profile Picture ");
                });
        html.el("label", {{"class", "form-field"}}, [&] {
          html.el("span", {}, "Name*");
          // While the question is open the field keeps the proposed name; afterwards it falls back
          // to the stored one.
          html.el("input", {{"value", pendingName_ ? *pendingName_ : displayName()},
                            {"data-revision", std::to_string(revision_)},
                            runtime::on("focusout", "nameLeft")});
        });
        html.el("p", {{"class", "profile-line"}}, "Email: " + text(details, "email"));
        renderPhone(html);
        if (store_.isMultiUser())
          html.el("button", {{"type", "button"}, {"class", "chip"}, runtime::on("click", "updatePin")},
                  "update device pin");
        renderRoles(html);
      });
    });
    // Mounted whether or not it is open; the closed dialog draws a hidden placeholder of its own.
    html.mount(crop_, "crop");
  });
}

// Shows either the stored number with an edit button or the input with its two buttons, as
// editingPhone_ says.
void MyProfilePage::renderPhone(Html& html) {
  if (!editingPhone_) {
    html.el("p", {{"class", "profile-line"}}, [&] {
      html.text("Phone: " + phone());
      html.el("button", {{"type", "button"}, {"class", "chip"}, {"aria-label", "edit phone"}, runtime::on("click", "editPhone")},
              [&] { kit::icon(html, kit::Icon::create); });
    });
    return;
  }
  html.el("div", {{"class", "profile-phone-edit"}}, [&] {
    html.el("label", {{"class", "form-field"}}, [&] {
      html.el("span", {}, "Phone*");
      // The binding keeps phoneTyped_ up to date, which is why the save button carries no value
      // and savePhone() reads the member.
      runtime::Attrs attrs = runtime::binding("phone", phoneTyped_);
      const runtime::Attrs digits = runtime::digitsOnly("tel");
      attrs.insert(attrs.end(), digits.begin(), digits.end());
      attrs.push_back({"maxlength", "12"});
      html.el("input", attrs);
    });
    html.el("button", {{"type", "button"}, {"class", "chip"}, {"aria-label", "stop editing"}, runtime::on("click", "stopPhone")},
            [&] { kit::icon(html, kit::Icon::close); });
    html.el("button", {{"type", "button"}, {"class", "chip color-corvane"}, {"aria-label", "save phone"},
                       runtime::on("click", "savePhone")},
            [&] { kit::icon(html, kit::Icon::checkmark); });
  });
}

void MyProfilePage::renderRoles(Html& html) {
  html.el("p", {{"class", "field-label"}}, "Roles");
  html.el("ul", {{"class", "profile-roles"}}, [&] {
    for (const std::string& label : roleLabels(store_.admin)) html.el("li", {}, label);
  });
}

}  // namespace vendrika
