#pragma once
// The item view's linking views, mounted by the items page in its modal:
// - Link Item: search the catalogue and tap an item to link it to this one; its stock is then
//   drawn with every unit of this item served.
// - Link Option: build a choice (`LinkOption`: a name and at least two linked items, one of
//   which every order line of this item picks) and save it.
// Both ask for the quantity of the tapped item one unit of this item uses, and both refuse, before
// asking, a link that would lead back to this item. Links are appended by array union, so links
// another device adds meanwhile stay, and a link equal to a stored one is stored once.
#include "ui/catalogue/alert_text.h"
#include "ui/context/store_context.h"
#include "ui/runtime/component.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vendrika {

// What the two views share: the title with its close icon, the search bar and its results, the
// quantity dialog, and closing.
class LinkSearchView : public runtime::Component {
 public:
  ~LinkSearchView() override { *alive_ = false; }

  const std::string& itemId() const { return itemId_; }

  // How results are drawn; the page sets them from its own view ("grid" or "list", `maxItems`).
  std::string gridListView = "grid";
  int maxItems = 30;

  std::string searchTerm;

 protected:
  // `onClose` tells the page to close (and destroy) the view.
  LinkSearchView(runtime::Session& session, StoreContext& store, std::string itemId, std::function<void()> onClose);

  // The tapped item as an `ItemLink` of this item: refused with an alert when the link would
  // close a cycle; otherwise the quantity dialog, and on "Okay" with a quantity above 0 the link
  // goes to `onLink` (while the view is open). Any other answer changes nothing.
  void askLinkQuantity(const std::string& linkedId, std::function<void(Json link)> onLink);
  // Whether the link to `linkedId` would let this item reach itself; shows the refusal when so.
  bool refuseCycle(std::string_view linkedId);
  // Makes the write: true once it is written; its refusal or failure is shown.
  bool written(const std::function<std::optional<AlertText>()>& write);

  // The modal's bar: the title and the close icon.
  void renderTitle(runtime::Html& html, const std::string& title);
  // The search bar and, while the term is not empty, the first `limit` results (or the note that
  // nothing was found); tapping one sends `onTap` with its id.
  void renderSearch(runtime::Html& html, std::size_t limit, std::string_view onTap);
  // This item as loaded, or nullptr when it is no longer in the store.
  const Json* item() const;
  // Asks the page to close the view: nothing of the view may be touched afterwards.
  void close();

  StoreContext& store_;

 private:
  void searchItem(const std::string& term);

  std::string itemId_;
  std::function<void()> onClose_;
  std::vector<std::string> searchedResults_;  // ids, best first
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// " link Items to " + name: tapping a result links it (`linkItem`) and closes the view.
class LinkItemView : public LinkSearchView {
 public:
  LinkItemView(runtime::Session& session, StoreContext& store, std::string itemId, std::function<void()> onClose);
  void render(runtime::Html& html) override;

  void linkItem(const std::string& linkedId);
};

// " link option to " + name: the choice's name, its options so far, a search whose first 10
// results add options, " Discard " and "Save Options".
class LinkOptionView : public LinkSearchView {
 public:
  // Starts a new choice with an empty name and no options (`linkModelReq`).
  LinkOptionView(runtime::Session& session, StoreContext& store, std::string itemId, std::function<void()> onClose);
  void render(runtime::Html& html) override;

  // The choice being built: {`name`, `options`}, kept in memory until saved.
  Json linkOption;

  // Adds the tapped item as an option (in memory).
  void linkItemOption(const std::string& linkedId);
  // Refuses an empty name or fewer than two options; otherwise adds the choice to the item's
  // `linkedOptions` and closes the view.
  void saveLinkedOption();
};

}  // namespace vendrika
