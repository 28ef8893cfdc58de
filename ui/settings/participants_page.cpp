/*
 * Lists the members of the operating store as chips and opens one dialog that either shows a
 * member, edits that member's rights or takes a new member's details. Three fields steer the
 * dialog: isOpen_ shows it, memberId_ tells an existing member from a new one, and isEdit_
 * switches between the view and the form. Events reach named handlers, which check the acting
 * admin's rights against the store context before they go on to the member functions that write.
 * Member records are looked up again by id at each step, while typed text and ticks wait in the
 * page's own fields until a save. The owner can also ask the store service to hand the store to
 * another member.
 */
#include "ui/settings/participants_page.h"

#include "service/send_email.h"
#include "ui/catalogue/item.h"
#include "ui/cloud/store_service_paths.h"
#include "ui/common/input_checks.h"
#include "ui/common/phone_number.h"
#include "ui/common/plain_text.h"
#include "ui/context/store_members.h"
#include "ui/kit/alert_text.h"
#include "ui/kit/form_fields.h"
#include "ui/kit/icons.h"
#include "ui/kit/page_header.h"

#include <array>
#include <string_view>

namespace vendrika {

using runtime::Event;
using runtime::Html;

namespace {

// The key under which a right is stored, with its two wordings. They differ for one entry: the
// view says "Supervise" where the tick box says "Supervisor".
struct RightLabels {
  std::string_view right;
  std::string_view shown;  // in the member view
  std::string_view tick;   // beside its tick box
};
// In the order of kMemberRights.
constexpr std::array<RightLabels, 8> kRightLabels = {{
    {"manageItems", "Manage Items", "Manage Items"},
    {"manageUsers", "Manage Users", "Manage Users"},
    {"sale", "Sale Items", "Sale Items"},
    {"receivePayments", "Receive Payment", "Receive Payment"},
    {"addStock", "Add Stock", "Add Stock"},
    {"countStock", "Count Stock", "Count Stock"},
    {"supervisor", "Supervise", "Supervisor"},
    {"readReports", "Read Reports", "Read Reports"},
}};

constexpr const char* kPersonImage = "/assets/person.svg";
constexpr const char* kNameInput = "participant-name";
constexpr const char* kEmailInput = "participant-email";
constexpr const char* kPhoneInput = "participant-phone";
// How long the page's loading notices for its own writes may stay, in milliseconds: 2000 is two
// seconds. The owner change waits on a service instead and gets 100000, or 100 seconds.
constexpr int kSaveWaitMs = 2000;
constexpr int kServiceWaitMs = 100000;
const std::string kPensive = "\xF0\x9F\x98\x94";
const std::string kWarning = "\xE2\x9A\xA0\xEF\xB8\x8F";

std::string emailOf(const Json& member) { return text(field(member, "details"), "email"); }

// Gives no value when the id is missing or is not a JSON number, so an id stored as the text "7"
// counts as none. Callers must handle that case before they dereference the result.
std::optional<int> idOf(const Json& member) {
  const Json& id = field(member, "id");
  if (!id.is_number()) return std::nullopt;
  return static_cast<int>(num(id));
}

// Builds the name that ties a tick box to its handler, for example "right-sale" for "sale". The
// constructor and renderRoles both use it, so the two sides cannot drift apart.
std::string rightHandler(std::string_view right) { return "right-" + std::string(right); }

}  // namespace

ParticipantsPage::ParticipantsPage(runtime::Session& session, StoreContext& store)
    : Component(session), store_(store) {
  handle("backToSettings", [this](const Event&) { this->session().router().navigate("/settings"); });
  handle("openMember", [this](const Event& e) {
    // Parsing with exceptions turned off yields a discarded value for malformed text. That value
    // is not an integer, so a bad argument is ignored rather than thrown out of the handler.
    const Json id = Json::parse(e.arg, nullptr, false);
    if (id.is_number_integer()) openMember(id.get<int>());
  });
  handle("addParticipant", [this](const Event&) { addParticipant(); });
  handle("transferOwnership", [this](const Event&) { transferOwnership(); });
  handle("closeMember", [this](const Event&) { discard(); });
  handle("startUpdate", [this](const Event&) { startUpdate(); });
  handle("removeMember", [this](const Event&) { removeParticipant(); });
  handle("discard", [this](const Event&) { discard(); });
  handle("saveMember", [this](const Event&) { saveMember(); });
  // The names bound here must match the field names renderDetails gives its inputs, or typing
  // would not reach these strings.
  bindField("name", name_);
  bindField("email", email_);
  bindField("phone", phone_);
  // Each tick box writes straight into roles_. The text "true" means ticked and anything else
  // means unticked, which stores false under the key instead of removing it.
  for (const char* right : kMemberRights)
    bindField(rightHandler(right), [this, right](const std::string& value) { roles_[right] = value == "true"; });
}

ParticipantsPage::~ParticipantsPage() {
  // loading_ holds a value only while a notice of this page is up, so leaving in the middle of a
  // save takes the notice down too.
  if (loading_) store_.corvane.dismissLoading(*loading_);
}

// ---- who may do what ----------------------------------------------------------------------------

const Json& ParticipantsPage::members() const { return listField(store_.operatingStore, "adminsDetails"); }

// Finds the member in the store as it is now, or returns null. The pointer leads into the
// operating store's own list, so use it at once and copy the record if it is needed after a write
// or in a later callback. A member without a numeric id never matches.
const Json* ParticipantsPage::liveMember(int memberId) const {
  const Json& list = field(store_.operatingStore, "adminsDetails");
  if (!list.is_array()) return nullptr;
  for (const Json& member : list)
    if (idOf(member) == memberId) return &member;
  return nullptr;
}

bool ParticipantsPage::isOwner() const { return flag(store_.admin, "owner"); }

// The owner passes whatever the roles say; another admin needs the manageUsers right.
bool ParticipantsPage::mayAddMembers() const {
  return isOwner() || flag(field(store_.admin, "roles"), "manageUsers");
}

// Decides whether the acting admin may edit or remove this member. The owner's record is refused
// to everyone, the owner included, and nobody may change their own.
bool ParticipantsPage::mayChange(const Json& member) const {
  if (!mayAddMembers() || flag(member, "owner")) return false;
  // Either match is enough to count as the viewer's own record, and capitals in the address make
  // no difference. Two missing ids also compare equal, so a record that cannot be told apart by id
  // is refused rather than allowed.
  const bool viewer = idOf(member) == idOf(store_.admin) ||
                      util::lowerCase(emailOf(member)) == util::lowerCase(emailOf(store_.admin));
  return !viewer;
}

void ParticipantsPage::refuse(const std::string& message) {
  kit::presentAlertText(store_.corvane, {kPensive, "", message, {"OK"}});
}

// ---- the member dialog ------------------------------------------------------------------------

void ParticipantsPage::addParticipant() {
  if (!mayAddMembers()) return refuse("You don't have permission to manage members");
  // An empty memberId_ is what marks the dialog as being for a new member; saving and rendering
  // both branch on it. The fields are cleared as well, so text from an earlier attempt does not
  // come back.
  memberId_.reset();
  roles_ = defaultMemberRoles();
  name_.clear();
  email_.clear();
  phone_.clear();
  isEdit_ = true;
  isOpen_ = true;
}

void ParticipantsPage::openMember(int memberId) {
  // The member may have gone between drawing the chip and the click; then the dialog stays as it
  // was.
  if (!liveMember(memberId)) return;
  memberId_ = memberId;
  isEdit_ = false;
  isOpen_ = true;
}

void ParticipantsPage::startUpdate() {
  // The right is checked here again and not just when the Update button is drawn, since the store
  // or the acting admin can change while the dialog is open.
  const Json* member = memberId_ ? liveMember(*memberId_) : nullptr;
  if (!member || !mayChange(*member)) return refuse("You don't have permission to manage members");
  // A copy: ticking changes nothing stored or shown until it is saved.
  roles_ = field(*member, "roles").is_object() ? field(*member, "roles") : Json::object();
  isEdit_ = true;
}

void ParticipantsPage::discard() {
  // Serves both the back arrow and the Discard button. Clearing isEdit_ makes the dialog start in
  // the view the next time a member is opened.
  isEdit_ = false;
  closeDialog();
}

void ParticipantsPage::closeDialog() {
  isOpen_ = false;
  // Drops unsaved ticks. The text fields stay, and addParticipant empties them before the form is
  // shown again.
  roles_ = Json::object();
}

// ---- saving -----------------------------------------------------------------------------------

void ParticipantsPage::saveMember() {
  // Ignores a save that arrives when no form is open, such as a second click after the first one
  // has already saved and closed the dialog.
  if (!isOpen_ || !isEdit_) return;
  if (memberId_) return saveRights();
  if (newMemberChecked()) saveNewMember();
}

// Checks the form in the order name, email, phone and stops at the first problem, with a toast and
// the focus on the field concerned. It also normalises email_, so it has to run before
// saveNewMember.
bool ParticipantsPage::newMemberChecked() {
  auto refused = [this](const std::string& message, const char* input) {
    store_.corvane.presentToast({message, "", "top", 2000, "danger"});
    if (input) session().focus(std::string("#") + input);
    return false;
  };
  if (util::trim(name_).empty()) return refused("Enter user Name!", kNameInput);
  const std::string email = util::lowerCase(util::trim(email_));
  if (!util::validateEmail(email)) return refused("Enter user Email Correctly!", kEmailInput);
  // The trimmed, lower-case address replaces what was typed, even if a later check fails. The
  // comparisons below and the save then use the same form.
  email_ = email;
  for (const Json& member : members())
    if (util::lowerCase(emailOf(member)) == email) return refused("Email already User!", kEmailInput);
  // The store keeps a plain list of addresses beside the detailed records. An address found in
  // just one of the two still counts as taken.
  for (const Json& address : listField(store_.operatingStore, "admins"))
    if (util::lowerCase(text(address)) == email) return refused("Email already User!", kEmailInput);
  if (util::trim(phone_).empty()) return refused("Missing phone number!", kPhoneInput);
  if (!util::validatePhone(phone_)) return refused("Kindly enter phone correctly!", kPhoneInput);
  return true;
}

void ParticipantsPage::saveNewMember() {
  // The handle is kept in loading_ so that whichever path ends the save can dismiss the notice:
  // success, refusal, an exception or the page's destruction.
  loading_ = store_.corvane.presentLoading({"Creating Admin", kSaveWaitMs, "corvane-loading"});
  isEdit_ = false;
  try {
    const MemberAdded added =
        addMember(store_.documents(), store_.actingContext(), NewMember{name_, email_, phone_, roles_});
    store_.corvane.dismissLoading(*loading_);
    // Emptied right after dismissing, so that neither saveFailed nor the destructor dismisses the
    // same notice a second time.
    loading_.reset();
    if (added.refusal) {
      // What the stored list refused (a member added meanwhile on another device) is fixed in
      // the form, which stays as typed.
      isEdit_ = true;
      // A refusal without a header is shown as a brief toast, like the form's own checks; one with
      // a header gets a full alert.
      if (added.refusal->header.empty())
        store_.corvane.presentToast({added.refusal->message, "", "top", 2000, "danger"});
      else
        kit::presentAlertText(store_.corvane, *added.refusal);
      return;
    }
    // Sent only after the write was accepted, and to the address in the record that addMember
    // returned rather than the one in the form.
    sendWelcome(emailOf(added.member));
    closeDialog();
  } catch (const std::exception& e) {
    saveFailed(e.what());
  }
}

// A write that failed at once: back to the edit form, with the error.
void ParticipantsPage::saveFailed(const std::string& error) {
  closeDialog();
  isEdit_ = true;
  kit::presentAlertText(store_.corvane, {kPensive, "Error saving user", error, {"OK"}});
  // The exception may come before or after the notice was dismissed, so the handle is tested
  // first.
  if (loading_) store_.corvane.dismissLoading(*loading_);
  loading_.reset();
}

void ParticipantsPage::saveRights() {
  const Json* member = liveMember(*memberId_);
  // Tested again at the moment of saving, because the member may have been removed or made owner
  // since the form was opened.
  if (!member || !mayChange(*member)) return refuse("You don't have permission to manage members");
  loading_ = store_.corvane.presentLoading({"Updating Admin", kSaveWaitMs, "corvane-loading"});
  isEdit_ = false;
  try {
    MemberChange change;
    // Rights are the one part of the change that is set here; this page offers no editing of an
    // existing member's name, email or phone.
    change.roles = roles_;
    const std::optional<AlertText> refusal = updateMember(store_.documents(), store_.actingContext(), *memberId_, change);
    store_.corvane.dismissLoading(*loading_);
    loading_.reset();
    // The dialog stays open but is back in the view, which reads the stored rights. After a
    // refusal it therefore shows what the store holds, not the ticks that were turned down.
    roles_ = Json::object();
    if (refusal) kit::presentAlertText(store_.corvane, *refusal);
  } catch (const std::exception& e) {
    saveFailed(e.what());
  }
}

void ParticipantsPage::sendWelcome(const std::string& email) {
  // The service writes the message from its own template, so no markup of ours goes out.
  store_.sendEmail(Json{{"storeID", store_.storeId()},
                        {"email", email},
                        {"template", service::kMemberWelcomeTemplate}});
}

// ---- removing ---------------------------------------------------------------------------------

void ParticipantsPage::removeParticipant() {
  const Json* shown = memberId_ ? liveMember(*memberId_) : nullptr;
  if (!shown || !mayChange(*shown)) return refuse("You don't have permission to manage members");
  // A copy, because the alert's button runs later, when the list that the pointer leads into may
  // have changed.
  const Json member = *shown;
  closeDialog();
  runtime::AlertOptions alert;
  alert.header = "Remove Admin " + kWarning;
  alert.message = "The " + emailOf(member) + " will lose access to this store";
  alert.buttons.push_back({"cancel", "cancel", nullptr});
  alert.buttons.push_back({"Delete", "", [this, member](runtime::AlertResponse&) {
                             try {
                               // The id can be dereferenced because liveMember found this record
                               // by comparing its numeric id. A refusal and an exception each end
                               // in an alert, so a failed removal does not pass unnoticed.
                               const auto refusal =
                                   removeMember(store_.documents(), store_.actingContext(), *idOf(member));
                               if (refusal) kit::presentAlertText(store_.corvane, *refusal);
                             } catch (const std::exception& e) {
                               kit::presentAlertText(store_.corvane, {kPensive, "Error saving user", e.what(), {"OK"}});
                             }
                             return true;
                           }});
  store_.corvane.presentAlert(std::move(alert));
}

// ---- transferring ownership -------------------------------------------------------------------

void ParticipantsPage::transferOwnership() {
  if (!isOwner()) return refuse("Only the store owner can transfer the store");
  Json candidates = Json::array();
  // The present owner is left out of the choice. If nobody remains, an alert explains how to add a
  // member instead of offering an empty list.
  for (const Json& member : members())
    if (!flag(member, "owner")) candidates.push_back(member);
  if (candidates.empty()) {
    runtime::AlertOptions alert;
    alert.header = "Add the user first";
    alert.message = "Click the plus symbol below to add user";
    alert.buttons.push_back({"okay", "", nullptr});
    store_.corvane.presentAlert(std::move(alert));
    return;
  }
  askNewOwner(candidates);
}

void ParticipantsPage::askNewOwner(const Json& candidates) {
  runtime::AlertOptions alert;
  alert.header = "Select the new store owner";
  alert.message = "You will no longer own the store";
  for (const Json& member : candidates) {
    runtime::AlertInput choice;
    // All choices share one name, which makes them a single radio group, and the email is the
    // value that comes back.
    choice.name = "newOwner";
    choice.type = "radio";
    choice.label = emailOf(member);
    choice.value = emailOf(member);
    alert.inputs.push_back(std::move(choice));
  }
  alert.buttons.push_back({"cancel", "cancel", nullptr});
  // The candidates are captured by value, since the caller's list is gone by the time the alert is
  // answered. The choice is turned back into a record by its email, and the first match wins.
  alert.buttons.push_back({"Okay", "", [this, candidates](runtime::AlertResponse& response) {
                             for (const Json& member : candidates)
                               if (!response.radio.empty() && emailOf(member) == response.radio) {
                                 // The test for an empty answer matters here: without it, a
                                 // candidate with no email would match when nothing was selected.
                                 requestOwnerChange(member);
                                 return true;
                               }
                             runtime::AlertOptions none;
                             none.header = "No user selected";
                             none.message = "You must select user to continue";
                             none.buttons.push_back({"okay", "", nullptr});
                             store_.corvane.presentAlert(std::move(none));
                             return true;
                           }});
  store_.corvane.presentAlert(std::move(alert));
}

void ParticipantsPage::requestOwnerChange(const Json& newAdmin) {
  // Ownership is checked a second time because the alert may have been open for a while and the
  // acting admin may have changed.
  if (!isOwner()) return refuse("Only the store owner can transfer the store");
  // Kept in a local and not in loading_, so destroying the page leaves this notice up; the
  // answer's callback dismisses it.
  const int loading = store_.corvane.presentLoading({"Please wait...", kServiceWaitMs, "corvane-loading"});
  // Carries the whole store record and the chosen member's whole record, with the acting admin's
  // email as the one asking. Nothing in the local store is changed here.
  const Json body{{"store", store_.operatingStore},
                  {"device", {{"userAgent", session().client().userAgent}}},
                  {"email", emailOf(store_.admin)},
                  {"newAdmin", newAdmin},
                  {"time", store_.now()}};
  StoreContext& store = store_;
  // The store context outlives the page: the answer is shown even when the user went on.
  store_.callStoreService(endpoints::changeOwnerApiUrl, body, [&store, loading](const cloud::ServiceAnswer& answer) {
    store.corvane.dismissLoading(loading);
    kit::presentMessage(store.corvane,
                        answer.ok() ? "we have sent confirmation link to your email, kindly click the link to confirm "
                                      "within 30 minutes"
                                    : answer.error,
                        "okay");
  });
}

// ---- render -----------------------------------------------------------------------------------

void ParticipantsPage::render(Html& html) {
  // A member removed on another device while shown closes the dialog.
  if (isOpen_ && memberId_ && !liveMember(*memberId_)) closeDialog();
  // The dialog check above has to come before any drawing: a missing member reaches renderDialog
  // as null, which would show the empty form for a new member.
  html.el("app-participants", {{"class", "page participants-page"}}, [&] {
    kit::pageHeader(html, store_, "participants", [&] {
      html.el("button", {{"class", "icon-button"}, {"type", "button"}, {"aria-label", "back to settings"},
                         runtime::on("click", "backToSettings")},
              [&] { kit::icon(html, kit::Icon::arrowBack); });
    });
    html.el("div", {{"class", "page-content"}}, [&] { renderChips(html); });
    if (isOpen_) renderDialog(html);
  });
}

void ParticipantsPage::renderChips(Html& html) {
  html.el("div", {{"class", "card participants-card"}}, [&] {
    for (const Json& member : members()) {
      const std::optional<int> id = idOf(member);
      // The id serves as both the element's key and the click's argument, so a record without one
      // cannot be drawn as a chip. A member with id 7 gets the key "member-7".
      if (!id) continue;
      html.keyed("member-" + std::to_string(*id), [&] {
        html.el("button", {{"class", "chip participant-chip"}, {"type", "button"},
                           runtime::on("click", "openMember"), runtime::arg(std::to_string(*id))},
                [&] {
                  const std::string photo = text(field(member, "details"), "photo");
                  html.el("img", {{"class", "participant-avatar"}, {"alt", ""},
                                  {"src", photo.empty() ? kPersonImage : photo}});
                  html.el("span", {{"class", "participant-label"}}, [&] {
                    html.el("b", {}, text(field(member, "details"), "displayName"));
                    html.el("span", {{"class", "participant-email"}}, emailOf(member));
                  });
                });
      });
    }
    if (isOwner())
      html.el("button", {{"class", "chip participant-chip"}, {"type", "button"}, runtime::on("click", "transferOwnership")},
              [&] {
                kit::icon(html, kit::Icon::swap, "participant-avatar");
                html.el("span", {}, "Transfer store ownership");
              });
    // Hiding the button is a convenience for the user; addParticipant makes the same check itself.
    if (mayAddMembers())
      html.el("button", {{"class", "chip participant-chip"}, {"type", "button"}, runtime::on("click", "addParticipant")},
              [&] {
                html.el("img", {{"class", "participant-avatar"}, {"alt", ""}, {"src", kPersonImage}});
                html.el("span", {}, "Add Participant");
              });
  });
}

void ParticipantsPage::renderDialog(Html& html) {
  const Json* member = memberId_ ? liveMember(*memberId_) : nullptr;
  html.el("div", {{"class", "modal-backdrop"}});
  html.el("section", {{"class", "modal participant-dialog"}, {"role", "dialog"}}, [&] {
    html.el("div", {{"class", "modal-bar"}}, [&] {
      html.el("button", {{"class", "icon-button"}, {"type", "button"}, {"aria-label", "back"},
                         runtime::on("click", "closeMember")},
              [&] { kit::icon(html, kit::Icon::arrowBack); });
      html.el("h2", {}, "Participant");
    });
    html.el("div", {{"class", "modal-content"}}, [&] {
      // A null record stands for a new member in both render functions. The lookup is done once,
      // so the details and the roles come from the same record.
      renderDetails(html, member ? *member : Json(nullptr));
      renderRoles(html, member ? *member : Json(nullptr));
    });
  });
}

void ParticipantsPage::renderDetails(Html& html, const Json& member) {
  html.el("h3", {{"class", "participant-heading"}}, "Details");
  // For a new member the inputs show the page's bound strings. An existing member's details are
  // plain text even while the rights are being edited.
  if (member.is_null()) {
    kit::formField(html, "name", "Name*", name_, kNameInput);
    kit::formField(html, "email", "Email*", email_, kEmailInput, {{"type", "email"}, {"inputmode", "email"}});
    kit::formField(html, "phone", "Phone Number*", phone_, kPhoneInput, runtime::digitsOnly("tel"));
    return;
  }
  const Json& details = field(member, "details");
  for (const auto& [label, value] : {std::pair{"Name:", text(details, "displayName")},
                                     std::pair{"Email:", text(details, "email")},
                                     std::pair{"Phone No.:", text(details, "phone")}})
    html.el("p", {{"class", "participant-detail"}}, [&] {
      html.el("span", {{"class", "participant-detail-label"}}, label);
      html.el("span", {}, value);
    });
}

void ParticipantsPage::renderRoles(Html& html, const Json& member) {
  html.el("h3", {{"class", "participant-heading"}}, "Roles");
  if (!isEdit_) {
    if (member.is_null()) return;
    const Json& roles = field(member, "roles");
    const bool owner = flag(member, "owner");
    html.el("ul", {{"class", "participant-roles"}}, [&] {
      if (owner) html.el("li", {}, "Store Owner");
      for (const RightLabels& labels : kRightLabels)
        if (flag(roles, std::string(labels.right)) || (owner && labels.right == "manageUsers"))
          html.el("li", {}, labels.shown);
    });
    // Uses the same rule as startUpdate and removeParticipant, so the buttons are missing for the
    // owner's record and for the viewer's own.
    if (mayChange(member))
      html.el("div", {{"class", "participant-actions"}}, [&] {
        html.el("button", {{"class", "chip color-danger"}, {"type", "button"}, runtime::on("click", "removeMember")}, [&] {
          kit::icon(html, kit::Icon::trash);
          html.el("span", {}, "Remove");
        });
        html.el("button", {{"class", "chip color-corvane"}, {"type", "button"}, runtime::on("click", "startUpdate")}, [&] {
          kit::icon(html, kit::Icon::create);
          html.el("span", {}, "Update");
        });
      });
    return;
  }
  html.el("div", {{"class", "participant-rights"}}, [&] {
    // The boxes show roles_ and not the member's stored rights: the defaults for a new member, or
    // the copy made by startUpdate. Ticks therefore survive a redraw before they are saved.
    for (const RightLabels& labels : kRightLabels)
      kit::checkField(html, rightHandler(labels.right), labels.tick, flag(roles_, std::string(labels.right)));
  });
  html.el("div", {{"class", "form-buttons"}}, [&] {
    html.el("button", {{"type", "button"}, {"class", "color-medium"}, runtime::on("click", "discard")}, "Discard");
    // One handler serves both wordings; saveMember decides by memberId_ whether to add a member or
    // update the rights.
    html.el("button", {{"type", "button"}, {"class", "color-corvane"}, runtime::on("click", "saveMember")},
            member.is_null() ? "Save" : "Update");
  });
}

}  // namespace vendrika
