/*
 * Runs the form in which an item is created or changed, from the first keystroke to the written
 * document. Typing goes through bound fields into editItem, while original_ keeps the item as
 * stored for comparison. Photos are resized on a worker, stored at once and tracked by fakeID.
 * Save checks the form, waits for photos still on their way (the last one calls saveItem again)
 * and then writes. newUploads_ and removedPhotos_ record which files must go when the editor is
 * discarded or saved, so that stored files and the item's photos stay in step.
 */
#include "ui/catalogue/pages/item_editor.h"

#include "ui/catalogue/item.h"
#include "ui/catalogue/item_checks.h"
#include "ui/catalogue/item_details.h"
#include "ui/catalogue/item_operations.h"
#include "ui/catalogue/item_photos.h"
#include "ui/catalogue/pages/item_display.h"
#include "ui/cloud/file_storage.h"
#include "ui/common/data_url.h"
#include "ui/common/html_sanitizer.h"
#include "ui/common/picture_processing.h"
#include "ui/kit/alert_text.h"
#include "ui/kit/form_fields.h"
#include "ui/kit/icons.h"
#include "ui/kit/rich_text.h"
#include "ui/runtime/session.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <exception>

namespace vendrika {

using runtime::Event;
using runtime::Html;

namespace {

constexpr const char* kPensiveFace = "\xF0\x9F\x98\x94";
// One minute (60,000 ms). closeLoading takes the indicator down as soon as a save ends, whichever
// way it ends.
constexpr int kSavingIndicatorMs = 60'000;
constexpr int kToastMs = 2000;
// These fields share one binding that turns the typed text into a number. Adding a name here only
// makes it editable: a changed item is written from kEditedItemFields, so the name has to be there
// too.
constexpr std::array kNumberFields = {"buyingPrice", "markedPrice", "markedPriceFrom", "markedPriceTo",
                                      "maximumDiscount"};

// The id given to an input when it is drawn and the one saveItem focuses after a refusal both come
// from here: "name" becomes "item-editor-name".
std::string fieldId(std::string_view name) { return "item-editor-" + std::string(name); }

// An empty field and a field never set are the same to the user: neither is a change.
bool sameValue(const Json& now, const Json& before) {
  // Only null and empty text count as empty. Zero does not, so setting an empty price to 0 is a
  // change and gets written.
  auto empty = [](const Json& value) { return value.is_null() || value == Json(""); };
  return now == before || (empty(now) && empty(before));
}

}  // namespace

// Builds the common start of a picture's file names; the caller adds the size or "description".
// The time, a counter shared by all editors in the process and up to 12 letters or digits of the
// store id make it up: time 1000, the counter's first value and store "ab-12" give
// "store_items/1000_1_ab12_".
std::string photoBaseName(std::int64_t nowMs, std::string_view storeId) {
  // Two pictures stored in one millisecond still get names of their own.
  static std::atomic<std::uint64_t> sequence{0};
  std::string storePart;
  // The cast matters: isalnum is undefined for a negative char, which a byte of non-ASCII text can
  // be.
  for (char c : storeId)
    if (std::isalnum(static_cast<unsigned char>(c)) && storePart.size() < 12) storePart += c;
  return "store_items/" + std::to_string(nowMs) + "_" + std::to_string(++sequence) + "_" + storePart + "_";
}

ItemEditor::ItemEditor(runtime::Session& session, StoreContext& store, Json item, std::function<void(bool)> onClose)
    : Component(session), editItem(std::move(item)), store_(store), onClose_(std::move(onClose)) {
  // Both editItem and original_ go through removeItemDetails, so writeChanges compares like with
  // like.
  removeItemDetails(editItem);
  // The comparison starts from the item the store holds now, and from the item passed in only when
  // the store no longer has it. A new item has nothing to compare with, so original_ stays as it
  // was made.
  if (!isNew()) {
    if (const Json* stored = store_.findItem(itemId())) original_ = *stored;
    else original_ = editItem;
    removeItemDetails(original_);
  }
  // The photo code inserts into, erases from and walks this list without checking its type again,
  // so it has to be an array from here on.
  if (!editItem["photos"].is_array()) editItem["photos"] = Json::array();
  // Each opening starts a new description editor in the browser.
  static std::atomic<std::uint64_t> openings{0};
  islandKey_ = "description-" + std::to_string(++openings);
  // The browser owns the editor's content once it is shown: what it starts with never changes,
  // so typing in it never re-sends the editor.
  initialDescription_ = util::sanitizeHtml(text(editItem, "descriptionHTML")).str();
  // The handlers keep the bare pointer to the name. That holds because the names are string
  // literals, which outlive the editor.
  for (const char* name : {"name", "brand", "barcode"})
    bindField(name, [this, name](const std::string& value) { editItem[name] = value; });
  for (const char* name : kNumberFields)
    bindField(name, [this, name](const std::string& value) { editItem[name] = typedNumber(value); });
  // Kept beside the item rather than in it: it is the quantity handed to addItem, not a field of
  // the item.
  bindField("startingStock", [this](const std::string& value) { startingStock = typedNumber(value); });
  // Only the flag changes. Prices typed for the other mode stay in editItem, so ticking and
  // unticking the box loses nothing.
  bindField("priceVary", [this](const std::string& value) { editItem["priceVary"] = value == "true"; });
  bindField("trackStock", [this](const std::string& value) {
    const bool tracked = value == "true";
    editItem["trackStock"] = tracked;
    // Untracked, the type is still to be chosen: "track stock" stands for none yet.
    editItem["type"] = tracked ? "" : std::string(kTrackStockType);
  });
  bindField("descriptionHTML", [this](const std::string& value) { editorChange(value); });
  // Any other argument is ignored. The values sent by the buttons in renderStockCard have to match
  // these, or a tap would do nothing.
  handle("setType", [this](const Event& e) {
    if (e.arg == "on demand" || e.arg == kIndividualItemType || e.arg == "service") editItem["type"] = e.arg;
  });
  handle("addPhoto", [this](const Event&) { addPhoto(); });
  // The button sends the fakeID as text; it becomes a number again here, as photos are matched by
  // number.
  handle("deleteEditImage", [this](const Event& e) { deleteEditImage(num(Json(e.arg))); });
  handle("scanBarcode", [this](const Event&) { scanBarcode(); });
  handle("descriptionPicture", [this](const Event&) { addDescriptionPicture(); });
  handle("saveItem", [this](const Event&) { saveItem(); });
  handle("discard", [this](const Event&) { discard(); });
}

std::string ItemEditor::itemId() const { return text(editItem, "id"); }

bool ItemEditor::isSubItem() const { return flag(editItem, "subItem"); }

// Keeps the HTML just as the browser sent it; saveItem sanitizes it before anything is written.
void ItemEditor::editorChange(const std::string& html) { editItem["descriptionHTML"] = html; }

// ---- photos ----------------------------------------------------------------------------------

Json* ItemEditor::photo(double fakeID) {
  // The pointer leads into the photos array and is good only until a photo is added or removed.
  // Code that waits in between should keep the fakeID and look the entry up again.
  for (Json& entry : editItem["photos"])
    if (num(entry, "fakeID") == fakeID) return &entry;
  return nullptr;
}

// Starts from the current time and steps past ids already in use, going over the list again until
// a whole pass finds no clash. One pass is not enough: with ids 1001 and 1000 in the list and the
// time at 1000, the first pass moves to 1001, the second to 1002, and the third confirms it.
double ItemEditor::newFakeID() const {
  double id = static_cast<double>(store_.now());
  // Two photos taken in one millisecond still need entries of their own.
  for (bool taken = true; taken;) {
    taken = false;
    for (const Json& entry : editItem["photos"])
      if (num(entry, "fakeID") == id) {
        taken = true;
        ++id;
      }
  }
  return id;
}

void ItemEditor::addPhoto() {
  // The device stays unlocked from the file chooser until the item is saved (or the editor is
  // left): another member's unlock meanwhile would take the pictures away from this one.
  photoHold_ = store_.holdLockScreen();
  // The file chooser and the worker may answer after the editor is gone. Both callbacks test this
  // before touching any member, since the captured this would no longer be valid.
  std::weak_ptr<bool> alive = alive_;
  session().chooseFile("image/*", false, [this, alive](std::string bytes, std::string) {
    if (!alive.lock()) return;
    // The entry is added before the picture is made, so the strip can show its progress. The id,
    // not the position, ties the result to it, because a newer photo goes in front and shifts the
    // others.
    const double fakeID = newFakeID();
    // The newest picture is the cover.
    editItem["photos"].insert(editItem["photos"].begin(), Json{{"uploaded", false}, {"fakeID", number(fakeID)}});
    util::PictureLimits limits;
    limits.maxFileBytes = cloud::kMaxStoredFileBytes;
    // The work captures only the bytes and the limits, never the editor, so nothing of the editor
    // is touched from the worker. Its result comes back to the second function, which does the
    // storing.
    store_.services().cloud.workers->run<std::vector<std::string>>(
        store_.workOwner(), runtime::WorkKind::Long,
        [bytes = std::move(bytes), limits] {
          util::ItemPictures pictures = util::makeItemPictures(bytes, limits);
          std::vector<std::string> dataUrls;
          // The order must be that of kPhotoSizes: storePictures pairs the two lists by position.
          for (const util::EncodedPicture* picture : {&pictures.original, &pictures.compressed, &pictures.thumbnail})
            dataUrls.push_back(util::toDataURL(picture->mediaType, picture->bytes));
          return dataUrls;
        },
        [this, alive, fakeID](runtime::WorkResult<std::vector<std::string>> result) {
          if (!alive.lock()) return;
          // The result is read inside the try, so a failure in making the pictures and an
          // exception while storing them both end in pictureFailed.
          try {
            storePictures(fakeID, std::move(result.value()));
          } catch (const std::exception& e) {
            pictureFailed(fakeID, e.what());
          }
          session().invalidate();
        });
  });
}

// Uploads the sizes one after another and stops at the first failure. The entry is marked uploaded
// only when all of them are stored, so a photo counts as complete or not at all.
void ItemEditor::storePictures(double fakeID, std::vector<std::string> dataUrls) {
  // Deleted while it was being made: nothing is stored for it.
  if (!photo(fakeID)) return;
  const std::string base = photoBaseName(store_.now(), store_.storeId());
  Json urls = Json::object();
  std::string error;
  // The callback writes to the local error and urls, and the loop tests error before the next
  // size; this relies on the callback having run by the time uploadImage returns.
  for (std::size_t i = 0; i < kPhotoSizes.size() && error.empty(); ++i)
    store_.uploadImage(dataUrls[i], base + kPhotoSizes[i], [&](const std::string& url, const std::string& failure) {
      if (url.empty()) error = failure;
      else urls[kPhotoSizes[i]] = url;
    });
  Json* entry = photo(fakeID);
  if (!error.empty()) {
    // Half a photo is no photo: what was stored of it goes again.
    for (const auto& [size, url] : urls.items()) store_.deleteImage(url.get<std::string>());
    (*entry)["uploaded"] = false;
    (*entry)["failed"] = true;
    // A toast appears only when the user is waiting on Save. Otherwise the card's "upload failed"
    // tells it, and the entry stays until the user deletes it.
    if (itemOkayToSave) {
      closeLoading();
      store_.corvane.presentToast({"A photo could not be stored: " + error, "", "top", 3000, "danger"});
    }
    return;
  }
  // The sizes are copied into the entry only now, so a failed photo never names a file that was
  // deleted again. Each address also goes into newUploads_, from which discard clears up.
  for (const char* size : kPhotoSizes) {
    (*entry)[size] = urls[size];
    newUploads_.push_back(urls[size].get<std::string>());
  }
  (*entry)["uploaded"] = true;
  // Save was pressed while this photo was on its way. saveItem runs all its checks again, as the
  // form may have changed meanwhile, and writes only if no other photo is still pending.
  if (itemOkayToSave) saveItem();
}

// Removes the entry altogether, unlike a failed upload, which stays marked in the strip: with no
// picture made there is nothing to show.
void ItemEditor::pictureFailed(double fakeID, const std::string& error) {
  Json& photos = editItem["photos"];
  for (auto it = photos.begin(); it != photos.end(); ++it)
    if (num(*it, "fakeID") == fakeID) {
      photos.erase(it);
      break;
    }
  if (itemOkayToSave) closeLoading();
  kit::presentAlertText(store_.corvane, {kPensiveFace, "Error in getting image", error, {"OK"}});
}

void ItemEditor::deleteEditImage(double fakeID) {
  if (!photo(fakeID)) return;
  runtime::AlertOptions alert;
  alert.header = "Warning";
  alert.subHeader = "Deleting  image";
  alert.message = "Are sure to delete?";
  alert.buttons.push_back({"Cancel", "cancel", nullptr});
  // Runs only once the user confirms, perhaps much later, so the photo is searched for afresh by
  // its fakeID; if it has gone meanwhile, nothing happens.
  alert.buttons.push_back({"Delete", "", [this, fakeID](runtime::AlertResponse&) {
                             Json& photos = editItem["photos"];
                             for (auto it = photos.begin(); it != photos.end(); ++it) {
                               if (num(*it, "fakeID") != fakeID) continue;
                               // Stored by this opening: nothing names it, it goes now. A photo of
                               // the stored item goes on Save, once the item no longer names it.
                               bool storedByThisOpening = false;
                               for (const std::string& url : photoFiles(*it))
                                 if (std::erase(newUploads_, url) > 0) {
                                   storedByThisOpening = true;
                                   store_.deleteImage(url);
                                 }
                               // A photo still being made belongs to neither group. It is just
                               // dropped from the list, and storePictures, finding no entry for
                               // it, stores nothing.
                               if (!storedByThisOpening && flag(*it, "uploaded")) removedPhotos_.push_back(*it);
                               // Erasing invalidates the iterator, so the entry is put aside
                               // before this and the loop has to end right after.
                               photos.erase(it);
                               break;
                             }
                             return true;
                           }});
  store_.corvane.presentAlert(std::move(alert));
}

// Works like addPhoto but stores only the compressed size and adds no entry to photos. Save
// therefore does not wait for it, and a picture that is ready after the editor has gone is dropped
// without being stored.
void ItemEditor::addDescriptionPicture() {
  std::weak_ptr<bool> alive = alive_;
  session().chooseFile("image/*", false, [this, alive](std::string bytes, std::string) {
    if (!alive.lock()) return;
    util::PictureLimits limits;
    limits.maxFileBytes = cloud::kMaxStoredFileBytes;
    store_.services().cloud.workers->run<std::string>(
        store_.workOwner(), runtime::WorkKind::Long,
        [bytes = std::move(bytes), limits] {
          util::ItemPictures pictures = util::makeItemPictures(bytes, limits);
          return util::toDataURL(pictures.compressed.mediaType, pictures.compressed.bytes);
        },
        [this, alive](runtime::WorkResult<std::string> result) {
          if (!alive.lock()) return;
          try {
            store_.uploadImage(result.value(), photoBaseName(store_.now(), store_.storeId()) + "description",
                               [this](const std::string& url, const std::string& error) {
                                 if (url.empty()) {
                                   store_.corvane.presentToast({"The picture could not be stored: " + error, "", "top", 3000, "danger"});
                                   return;
                                 }
                                 // Recorded like a photo's files, so discarding the editor deletes
                                 // this picture too.
                                 newUploads_.push_back(url);
                                 kit::insertPicture(session(), islandKey_, url);
                               });
          } catch (const std::exception& e) {
            kit::presentAlertText(store_.corvane, {kPensiveFace, "Error in getting image", e.what(), {"OK"}});
          }
          session().invalidate();
        });
  });
}

void ItemEditor::scanBarcode() {
  std::weak_ptr<bool> alive = alive_;
  store_.corvane.scan([this, alive](std::optional<ScanResult> result) {
    // Without a result the barcode already typed stays; a scan replaces it.
    if (!alive.lock() || !result) return;
    store_.corvane.presentToast({result->rawValue, "", "top", kToastMs, ""});
    editItem["barcode"] = result->rawValue;
  });
}

// ---- save ------------------------------------------------------------------------------------

void ItemEditor::saveItem() {
  // Called by the Save button and again by storePictures when a photo arrives. While write is
  // running, a further call does nothing, so the item is not written twice.
  if (writing_) return;
  ItemSaveCheck check;
  check.isNew = isNew();
  check.negotiatePrice = flag(store_.operatingStore, "negotiatePrice");
  // Passed separately because the starting stock is not part of editItem.
  check.startingStock = startingStock;
  if (auto refusal = saveItemRefusal(editItem, check)) {
    closeLoading();
    // Taking the wish to save back matters here: left standing, the next photo to be stored would
    // start a save by itself.
    itemOkayToSave = false;
    store_.corvane.presentToast({refusal->toast, "", "top", kToastMs, "danger"});
    if (!refusal->field.empty()) session().focus("#" + fieldId(refusal->field));
    return;
  }
  // Ticking "Track Stock" only emptied the type; the value that marks a tracked item is filled in
  // here, after the checks have passed.
  if (flag(editItem, "trackStock")) editItem["type"] = kTrackStockType;
  // When a stored photo resumes the save, itemOkayToSave is already set, so no second indicator is
  // opened over the first.
  if (!itemOkayToSave && loading_ < 0)
    loading_ = store_.corvane.presentLoading({"saving item, Please wait ...", kSavingIndicatorMs, ""});
  // The editor's content comes from the browser, so it is sanitized before use; the stored HTML
  // and the plain text are both taken from this one result.
  const html::SafeHtml description = util::sanitizeHtml(text(editItem, "descriptionHTML"));
  editItem["descriptionHTML"] = description.str();
  // The plain text follows the description written here; an item whose description came in
  // plain (a bulk upload) keeps it until its description is written here.
  if (!sameValue(editItem["descriptionHTML"], field(original_, "descriptionHTML")))
    editItem["description"] = util::htmlTextContent(description.str());
  // From here on the user's Save stands: if photos are pending, the return below leaves this flag
  // and the indicator in place for storePictures to carry on.
  itemOkayToSave = true;
  bool waiting = false;
  // A failed photo stops the save at once, since it will never arrive. Pending ones are only
  // noted, so a failed photo further down the list is still found.
  for (const Json& entry : editItem["photos"]) {
    if (flag(entry, "failed")) {
      closeLoading();
      itemOkayToSave = false;
      store_.corvane.presentToast({"A photo failed to upload: delete it, then Save", "", "top", 3000, "danger"});
      return;
    }
    waiting = waiting || !flag(entry, "uploaded");
  }
  // The last photo to be stored runs Save again.
  if (waiting) return;
  write();
}

void ItemEditor::write() {
  // Rebuilds each photo with just its uploaded flag, its fakeID and the addresses of its sizes, so
  // passing marks such as "failed" are not written to the item. saveItem has made sure that each
  // one is uploaded.
  Json photos = Json::array();
  for (const Json& entry : editItem["photos"]) {
    Json plain{{"uploaded", true}, {"fakeID", field(entry, "fakeID")}};
    for (const char* size : kPhotoSizes) plain[size] = text(entry, size);
    photos.push_back(std::move(plain));
  }
  editItem["photos"] = std::move(photos);
  writing_ = true;
  std::optional<AlertText> refusal;
  try {
    refusal = isNew() ? writeNewItem() : writeChanges();
  } catch (const std::exception& e) {
    // Cleared on this way out as well; otherwise every later Save would return at once.
    writing_ = false;
    savingFailed(e.what());
    return;
  }
  writing_ = false;
  closeLoading();
  // A refusal leaves the editor open with its content. newUploads_ is kept too, so a later discard
  // can still delete those files.
  if (refusal) {
    itemOkayToSave = false;
    kit::presentAlertText(store_.corvane, *refusal);
    return;
  }
  // The saved item now names these files, so they are no longer the editor's to delete.
  newUploads_.clear();
  photoHold_.reset();
  // Old files go only after a successful write. Deleted earlier, a failed write would leave the
  // stored item naming files that no longer exist.
  for (const Json& gone : removedPhotos_)
    for (const std::string& url : photoFiles(gone)) deleteUnlessNamed(url);
  removedPhotos_.clear();
  // A copy is called because the page may destroy the editor, and onClose_ with it, while the call
  // is still running.
  auto onClose = onClose_;
  onClose(true);  // the page drops the editor: nothing of it may be touched after this
}

std::optional<AlertText> ItemEditor::writeNewItem() {
  // A tracked item starts with what was counted; any other new item gets 1, so its cost is kept.
  // A sub-item's stock comes only from splitting units of its main item.
  const bool tracked = flag(editItem, "trackStock");
  // A tracked item counted at 24 starts with 24, and with 0 if nothing usable was typed; a service
  // starts with 1; a sub-item with 0, whatever else is set.
  const double quantity = isSubItem() ? 0 : tracked ? numberValue(startingStock).value_or(0) : 1;
  return addItem(store_.documents(), store_.actingContext(), editItem, quantity).refusal;
}

// Collects only the fields of kEditedItemFields that differ from original_, so what the user left
// alone is not sent.
std::optional<AlertText> ItemEditor::writeChanges() {
  Json changes = Json::object();
  for (std::string_view name : kEditedItemFields) {
    const Json& now = field(editItem, name);
    // An emptied field is written empty, so that a wrong barcode or price can be taken away.
    if (!sameValue(now, field(original_, name))) changes[std::string(name)] = now;
  }
  // Nothing to write counts as success: write goes on as after a save and closes the editor.
  if (changes.empty()) return std::nullopt;
  return updateItem(store_.documents(), store_.actingContext(), itemId(), changes);
}

// Meant for files the item used to name before this save. Files stored by this opening and never
// saved are deleted directly elsewhere, as no item can name them yet.
void ItemEditor::deleteUnlessNamed(const std::string& url) {
  // The saved item no longer names it; its main item or a sub-item may.
  if (!fileNamedByOtherItem(store_.allItems(), url, itemId())) store_.deleteImage(url);
}

// The editor stays open with everything typed, ready for another try. Clearing itemOkayToSave
// keeps a photo that arrives later from retrying unasked.
void ItemEditor::savingFailed(const std::string& error) {
  closeLoading();
  itemOkayToSave = false;
  kit::presentAlertText(store_.corvane, {kPensiveFace, "Error saving item", error, {"OK"}});
}

// A negative loading_ means no indicator is open, so this may be called on every way out, even
// twice.
void ItemEditor::closeLoading() {
  if (loading_ >= 0) store_.corvane.dismissLoading(loading_);
  loading_ = -1;
}

// Photos the user removed from the stored item are left alone, as that item still names them. A
// picture still being made finds the editor gone and is not stored.
void ItemEditor::discard() {
  closeLoading();
  // What this opening stored and nothing saved goes; photos of the stored item stay.
  for (const std::string& url : newUploads_) store_.deleteImage(url);
  newUploads_.clear();
  // Copied for the same reason as in write: the call may destroy this editor.
  auto onClose = onClose_;
  onClose(false);
}

// ---- render ----------------------------------------------------------------------------------

void ItemEditor::render(Html& html) {
  html.el("section", {{"class", "modal item-editor"}, {"role", "dialog"}}, [&] {
    html.el("div", {{"class", "modal-bar"}}, [&] {
      kit::icon(html, kit::Icon::pricetags);
      const std::string name = text(editItem, "name");
      html.el("h2", {}, name.empty() ? "New Item" : name);
    });
    html.el("div", {{"class", "modal-content"}}, [&] {
      renderPhotoStrip(html);
      kit::formField(html, "name", "Item Name", text(editItem, "name"), fieldId("name"), {{"required", ""}});
      if (text(editItem, "name").empty()) html.el("p", {{"class", "field-error"}}, "Name required");
      kit::formField(html, "brand", "Brand", text(editItem, "brand"), fieldId("brand"));
      html.el("div", {{"class", "barcode-field"}}, [&] {
        kit::formField(html, "barcode", "", text(editItem, "barcode"), fieldId("barcode"), {{"placeholder", "Barcode"}});
        html.el("button", {{"class", "icon-button"}, {"type", "button"}, {"aria-label", "scan barcode"},
                           runtime::on("click", "scanBarcode")},
                [&] { kit::icon(html, kit::Icon::barcode); });
      });
      // Gets the description the editor opened with, not the current editItem text, so that
      // redrawing the form does not disturb what is being typed.
      kit::richTextEditor(html, {"descriptionHTML", islandKey_, initialDescription_,
                                 "More Description...", "descriptionPicture"});
      kit::numberField(html, "buyingPrice", "Buying Price | cost", field(editItem, "buyingPrice"), "in Ksh", fieldId("buyingPrice"));
      renderPrices(html);
      // Starting stock and type are asked only for a new main item; a new sub-item begins with
      // none.
      if (isNew() && !isSubItem()) renderStockCard(html);
    });
    html.el("div", {{"class", "form-buttons modal-footer"}}, [&] {
      html.el("button", {{"type", "button"}, {"class", "color-medium"}, runtime::on("click", "discard")}, "Discard");
      html.el("button", {{"type", "button"}, {"class", "color-corvane"}, runtime::on("click", "saveItem")}, "Save ");
    });
  });
}

void ItemEditor::renderPhotoStrip(Html& html) {
  html.el("div", {{"class", "photo-strip"}}, [&] {
    html.el("button", {{"class", "photo-card photo-upload"}, {"type", "button"}, runtime::on("click", "addPhoto")}, [&] {
      kit::icon(html, kit::Icon::camera);
      html.el("span", {}, "Upload");
    });
    for (const Json& entry : editItem["photos"]) {
      const std::string fakeID = text(entry, "fakeID");
      // Keyed by fakeID rather than position, so a card keeps its identity when a newer photo goes
      // in front of it.
      html.keyed("photo-" + fakeID, [&] {
        html.el("div", {{"class", "photo-card"}}, [&] {
          // Prefers the compressed size and falls back to the thumbnail. A photo pending or failed
          // in this opening has neither, so only its progress bar or its failure text shows.
          const std::string shown = text(entry, "compressed").empty() ? text(entry, "thumbnail") : text(entry, "compressed");
          if (!shown.empty()) cachedImage(html, shown, true);
          if (flag(entry, "failed")) html.el("p", {{"class", "photo-failed color-danger"}}, "upload failed");
          else if (!flag(entry, "uploaded")) html.el("div", {{"class", "progress-bar running"}, {"role", "progressbar"}});
          html.el("button", {{"class", "icon-button photo-delete"}, {"type", "button"}, {"aria-label", "delete photo"},
                             runtime::on("click", "deleteEditImage"), runtime::arg(fakeID)},
                  [&] { kit::icon(html, kit::Icon::trash); });
        });
      });
    }
  });
}

void ItemEditor::renderPrices(Html& html) {
  const bool vary = flag(editItem, "priceVary");
  html.el("div", {{"class", "card"}}, [&] {
    kit::checkField(html, "priceVary", "Price Vary", vary);
    if (vary) {
      kit::numberField(html, "markedPriceFrom", "From*", field(editItem, "markedPriceFrom"), "in Ksh", fieldId("markedPriceFrom"));
      kit::numberField(html, "markedPriceTo", "To*", field(editItem, "markedPriceTo"), "in Ksh", fieldId("markedPriceTo"));
    } else {
      kit::numberField(html, "markedPrice", "Marked Price:", field(editItem, "markedPrice"), "", fieldId("markedPrice"));
      // The discount is offered only with a fixed price in a store that negotiates; saveItem hands
      // the same store setting to its check.
      if (flag(store_.operatingStore, "negotiatePrice"))
        kit::numberField(html, "maximumDiscount", "Max Discount:", field(editItem, "maximumDiscount"), "", fieldId("maximumDiscount"));
    }
  });
}

void ItemEditor::renderStockCard(Html& html) {
  const bool tracked = flag(editItem, "trackStock");
  html.el("div", {{"class", "card"}}, [&] {
    kit::checkField(html, "trackStock", "Track Stock", tracked);
    if (tracked) {
      kit::numberField(html, "startingStock", "Starting Stock:", startingStock, "", fieldId("startingStock"));
      return;
    }
    html.el("p", {{"class", "field-label"}}, "Select Item Type");
    html.el("div", {{"class", "segment item-types"}}, [&] {
      // Right after "Track Stock" is unticked the type holds kTrackStockType, which matches none
      // of the buttons: none is highlighted until the user picks one.
      const std::string type = text(editItem, "type");
      // The first text of each pair is what is stored and sent, the second only what is shown:
      // "individual item" reads "single item" on its button.
      for (const auto& [value, label] : {std::pair{"on demand", " on demand "}, std::pair{"individual item", " single item "},
                                         std::pair{"service", " service "}})
        html.el("button", {{"class", type == value ? "segment-button active" : "segment-button"}, {"type", "button"},
                           runtime::on("click", "setType"), runtime::arg(value)},
                label);
    });
  });
}

}  // namespace vendrika
