#pragma once
// The item editor: creates an item in the open folder, a sub-item from a copy of its main item,
// or changes an existing item. Photos are made on the worker pool and stored as they are added;
// Save checks the form, waits for photos still being stored, and writes: a new item with its
// starting stock, or only the fields this opening changed on an existing one.
#include "ui/catalogue/alert_text.h"
#include "ui/context/store_context.h"
#include "ui/runtime/component.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vendrika {

class ItemEditor : public runtime::Component {
 public:
  // `editItem`: a new item (no id), a sub-item copy (no id, `subItem` true) or a copy of a stored
  // item. `onClose(saved)` runs once the editor is done; the page then drops it.
  ItemEditor(runtime::Session& session, StoreContext& store, Json editItem, std::function<void(bool saved)> onClose);
  ~ItemEditor() override { *alive_ = false; }
  void render(runtime::Html& html) override;

  // ---- editor state (names as the editor uses them) ----
  Json editItem;
  Json startingStock;           // "Starting Stock:" of a new tracked item; null while empty
  bool itemOkayToSave = false;  // Save was pressed (and its checks passed)

  // ---- operations ----
  void saveItem();
  void discard();
  void addPhoto();
  void deleteEditImage(double fakeID);
  void scanBarcode();
  void editorChange(const std::string& html);

 private:
  bool isNew() const { return itemId().empty(); }
  std::string itemId() const;
  bool isSubItem() const;
  // The photo of the strip with this fakeID, or null.
  Json* photo(double fakeID);
  double newFakeID() const;
  // Stores the three pictures of a photo (made on the worker pool) and marks it uploaded.
  void storePictures(double fakeID, std::vector<std::string> dataUrls);
  void pictureFailed(double fakeID, const std::string& error);
  void addDescriptionPicture();
  void write();
  // The refusal of the write, if any.
  std::optional<AlertText> writeNewItem();
  std::optional<AlertText> writeChanges();
  // Deletes a stored file unless an item of the store still names it (a sub-item shares its
  // main item's pictures).
  void deleteUnlessNamed(const std::string& url);
  void savingFailed(const std::string& error);
  void closeLoading();

  void renderPhotoStrip(runtime::Html& html);
  void renderPrices(runtime::Html& html);
  void renderStockCard(runtime::Html& html);

  StoreContext& store_;
  std::function<void(bool)> onClose_;
  Json original_;                       // the stored item as the editor opened it; null for a new one
  std::vector<std::string> newUploads_;  // files stored by this opening, removed on Discard
  std::vector<Json> removedPhotos_;     // photos taken off a stored item: their files go on Save
  std::string islandKey_;
  std::string initialDescription_;  // the description editor's starting content
  int loading_ = -1;
  bool writing_ = false;
  LockHolds::Token photoHold_;  // the idle lock held off by the photo flow
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The base of a new photo's storage names: "store_items/" + the time + a part of the store's id.
std::string photoBaseName(std::int64_t nowMs, std::string_view storeId);

}  // namespace vendrika
