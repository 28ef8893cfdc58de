#pragma once
// app-my-profile: the acting member's own name, phone and photo, their rights, and their PIN on
// this device. Name, phone and photo are changed in the member's record of the store
// (updateMember: the member's own record only, nothing else of the list); the PIN stays on the
// device. On a shared device a new name or photo locks it, so the member unlocks as who they
// now are.
#include "ui/common/picture_processing.h"
#include "ui/context/store_context.h"
#include "ui/runtime/component.h"
#include "ui/settings/crop_dialog.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vendrika {

struct MemberChange;

class MyProfilePage : public runtime::Component {
 public:
  MyProfilePage(runtime::Session& session, StoreContext& store);
  ~MyProfilePage() override { *alive_ = false; }
  void render(runtime::Html& html) override;

  // ---- operations ----
  // Leaving the name field with `typed` in it.
  void nameLeft(const std::string& typed);
  void savePhone();
  void updatePicture();
  void updatePin();

 private:
  std::string displayName() const;
  std::string phone() const;
  // Writes the member's own change; false (with the refusal shown) when nothing was written.
  bool saveChange(const MemberChange& change);
  void pictureChosen(std::string bytes, int flow);
  void cropChosen(util::CropBox box, util::PictureSize shown);
  void pictureStored(const std::string& url);
  // The photo flow ends: the device may lock again and the picture is let go.
  void endPictureFlow();
  void gettingFailed(const std::string& error);
  void uploadFailed(const std::string& error);
  void dismissLoading();

  void renderPhone(runtime::Html& html);
  void renderRoles(runtime::Html& html);

  StoreContext& store_;
  CropDialog crop_;
  // The name waiting for its confirmation; the field shows it meanwhile.
  std::optional<std::string> pendingName_;
  // Changes whenever a field is put back, so the browser shows the stored value again even
  // when it is what the page showed before.
  int revision_ = 0;
  bool editingPhone_ = false;
  std::string phoneTyped_;
  // The photo flow: the hold on the idle lock, the picture being cropped (kept here, never sent
  // back by the browser) and which choice of a picture is current.
  LockHolds::Token pictureHold_;
  std::shared_ptr<const std::string> picture_;
  int pictureFlow_ = 0;
  int loading_ = -1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The labels of the member's rights, as the members list shows them: "Store Owner" for the owner,
// "Manage Users" for the owner or a member with that right, then each other right held.
std::vector<std::string> roleLabels(const Json& member);

// The storage name of a new profile picture: "admin_profile/" + the time + a part of the store's
// id + the member's id.
std::string profilePictureName(std::int64_t nowMs, std::string_view storeId, const Json& memberId);

}  // namespace vendrika
