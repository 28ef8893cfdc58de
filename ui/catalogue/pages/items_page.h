#pragma once
// app-items: the store's catalogue. Browses the folder tree (the open folder is a path of
// positions into the store document's `folders`) or every item at once, as tiles or rows;
// searches; creates, renames and deletes folders; pages long lists by `maxItems`.
#include "ui/catalogue/pages/bulk_upload_component.h"
#include "ui/catalogue/pages/filter_item.h"
#include "ui/catalogue/pages/item_component.h"
#include "ui/catalogue/pages/item_editor.h"
#include "ui/catalogue/pages/link_views.h"
#include "ui/context/store_context.h"
#include "ui/kit/load_more.h"
#include "ui/runtime/component.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vendrika {

class ItemsPage : public runtime::Component {
 public:
  ItemsPage(runtime::Session& session, StoreContext& store);
  ~ItemsPage() override { *alive_ = false; }
  void render(runtime::Html& html) override;

  // ---- page state (names as the page uses them) ----
  std::string itemsView = "folder";  // "folder" or "all"
  std::string gridListView = "grid"; // "grid" or "list"
  std::vector<int> displayFoldersIndexArray;
  std::string folderName;            // path of the open folder; empty at the root
  int maxItems = 30;
  std::string searchTerm;
  bool searchItemActive = false;
  bool isBulkUploadModalOpen = false;

  // ---- operations ----
  void refreshPage();
  void openFolder(int position);
  void backFolder();
  void resetMaxItems();
  void onIonInfinite();
  // The items of the view shown: the search results, all items, or the open folder's.
  std::vector<const Json*> viewItems() const;
  void searchItem(const std::string& term);
  void newFolder();
  void renameFolder(int position);
  void deleteFolder(int position);
  // The item view: opened by tapping a tile or row; when it closes the page refreshes.
  void openItem(const std::string& itemId);
  void closeItem();
  // The item editor: a new item in the open folder, or the item in the item view.
  void createNewItem();
  void editItemFun();
  // The item view's actions.
  void resetStock();
  void toggleFeaturedItem();
  void deleteItem();
  void createSubItem();
  void saveSubItem();
  void moveItem();
  void moveItemConfirmed();
  // The link views of the item in the item view.
  void openLinkView(bool options);
  // The whole catalogue as a spreadsheet download ("Inventory as at ... .xlsx"), made on the
  // worker pool.
  void downloadExcel();

 private:
  // The open level's folders and path, walked afresh from the operating store's tree.
  const Json& displayFolders() const;
  Json folderTree() const;
  // Writes the whole tree (and, for a rename, the moved items' paths with it) and shows it.
  void updateFirebaseFolder(Json tree, std::vector<std::pair<std::string, std::string>> movedItems = {});
  void createNewFolder(const std::string& name);
  int growStep() const;

  void renderHeader(runtime::Html& html);
  void renderFooter(runtime::Html& html);
  void renderFolderView(runtime::Html& html);
  void renderAllItems(runtime::Html& html);
  void renderSearchResults(runtime::Html& html);
  void renderItems(runtime::Html& html, const std::vector<const Json*>& items);
  void renderFolderMenu(runtime::Html& html);
  void renderItemView(runtime::Html& html);
  void confirmResetStock(double counted);
  void openEditor(Json editItem);
  void closeEditor(bool saved);
  void renderSubItemDialog(runtime::Html& html);
  void renderMoveView(runtime::Html& html);
  void renderBulkUpload(runtime::Html& html);
  void setFeatured(const std::string& itemId, bool featured);
  // Whether the acting member may create, change and delete items, and see what they cost.
  bool mayManageItems() const;

  StoreContext& store_;
  FilterItem headerFilter_;
  FilterItem footerFilter_;
  // The items of the last search, best first, by id.
  std::vector<std::string> searchedResults_;
  int folderMenu_ = -1;  // position of the folder whose menu is open
  std::unique_ptr<ItemComponent> itemView_;
  bool itemMenuOpen_ = false;
  std::unique_ptr<ItemEditor> editor_;
  std::unique_ptr<ItemEditor> closedEditor_;
  std::unique_ptr<LinkSearchView> linkView_;
  std::unique_ptr<BulkUploadComponent> bulkUpload_;
  std::unique_ptr<LinkSearchView> closedLinkView_;
  std::string moveItemId_;  // the item the move view moves
  // The sub-item dialog works on the copy the editor then opens on.
  Json subItem_;
  bool isCanSubItemPopoverOpen = false;
  bool isMoveModalOpen = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  kit::LoadMore loadMore_{session()};
};

}  // namespace vendrika
