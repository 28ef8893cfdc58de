#pragma once
// app-participants: who works in the store. It lists the members of the store-admins document
// as it changes, adds a member by e-mail with a set of rights (and mails them a welcome), changes
// or removes another member, and lets the owner ask the store service to hand the store to
// another member. The member rules (store_members.h) check rights against the stored record; the
// page hides what the viewer may not do and its handlers refuse it as well.
#include "ui/context/store_context.h"
#include "ui/runtime/component.h"

#include <optional>
#include <string>

namespace vendrika {

class ParticipantsPage : public runtime::Component {
 public:
  ParticipantsPage(runtime::Session& session, StoreContext& store);
  ~ParticipantsPage() override;
  void render(runtime::Html& html) override;

  // The page's operations, as its controls call them.
  void addParticipant();
  void openMember(int memberId);
  void startUpdate();
  void discard();
  void saveMember();
  void removeParticipant();
  void transferOwnership();

 private:
  const Json& members() const;
  // The member with `memberId` in the live list, or null.
  const Json* liveMember(int memberId) const;
  bool isOwner() const;
  bool mayAddMembers() const;
  // Not the owner's record nor the viewer's own, and the viewer manages members.
  bool mayChange(const Json& member) const;
  void refuse(const std::string& message);
  void closeDialog();
  // Checks of the new member's form in the order the user fixes them; true when all pass.
  bool newMemberChecked();
  void saveNewMember();
  void saveRights();
  void saveFailed(const std::string& error);
  void sendWelcome(const std::string& email);
  void askNewOwner(const Json& candidates);
  void requestOwnerChange(const Json& newAdmin);

  void renderChips(runtime::Html& html);
  void renderDialog(runtime::Html& html);
  void renderDetails(runtime::Html& html, const Json& member);
  void renderRoles(runtime::Html& html, const Json& member);

  StoreContext& store_;
  bool isOpen_ = false;
  bool isEdit_ = false;
  std::optional<int> memberId_;  // the member shown; none for a new one
  Json roles_ = Json::object();  // the rights being ticked: a working copy until saved
  std::string name_;
  std::string email_;
  std::string phone_;
  std::optional<int> loading_;
};

}  // namespace vendrika
