#pragma once
// StoreContext: what one page session knows of its shop. It holds the signed-in account and the
// stores it belongs to, the operating store (the merge of its two documents, kept current by
// listeners), the acting admin (the member the page acts as), this device's settings for the
// store, training mode, and the working state several pages share (pending lines, item order,
// list limits, the report window). The live lists of the store's data (items, open bills,
// clients, ...) are held once per store and mode on the server, in the SharedStoreState every
// session operating the store reads. Pages reach it as `store` and the shared utilities as
// `store.corvane`.
#include "ui/catalogue/acting_context.h"
#include "ui/catalogue/alert_text.h"
#include "ui/catalogue/catalogue.h"
#include "ui/catalogue/item_order.h"
#include "ui/cloud/auth_session.h"
#include "ui/common/app_util_service.h"
#include "ui/common/record.h"
#include "ui/common/record_list.h"
#include "ui/context/app_services.h"
#include "ui/context/idle_lock.h"
#include "ui/context/shared_store_state.h"
#include "ui/runtime/clock.h"
#include "ui/runtime/event_stream.h"
#include "ui/runtime/session.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <map>
#include <vector>

namespace vendrika {

class StoreContext {
 public:
  StoreContext(runtime::Session& session, AppServices& services);
  ~StoreContext();
  StoreContext(const StoreContext&) = delete;
  StoreContext& operator=(const StoreContext&) = delete;

  AppUtilService corvane;

  // ---- state (names as the pages use them) ----
  std::optional<cloud::Account> signedInUser;
  Json signedInUserStores = Json::array();
  // Stores that invited the account's address and open once the account verified it.
  std::size_t storesAwaitingVerification = 0;
  Json operatingStore;  // null until a store operates
  Json admin;           // the acting admin record, or null
  Json storeOfflineSettings = Json::object();
  bool isTrainingMode = false;
  bool isLoginModalOpen = false;
  bool isSelectStoreModalOpen = false;
  bool isNewStoreModalOpen = false;
  bool isPinModelOpen = false;
  std::optional<int> mainLoader;
  std::string currentRoute;
  bool isFullScreen = false;
  int lockingScreenIn = 30;
  int idleTimeSeconds = 30;
  std::optional<std::int64_t> lastActivity;
  // Whether a hold keeps the device from locking now (see holdLockScreen).
  bool preventLockScreen() const { return lockHolds_.held(now()); }
  struct FilterSettings {
    std::string key = "totalSold";
    bool desc = true;
    // The sorts chosen before, newest first: items equal by `key` keep the order they had.
    std::vector<SortKey> earlier;
    std::vector<SortKey> keys() const;
  } filterSettings;
  int recentSalesLimit = 50;
  int allLogsLimit = 50;

  // Lines entered on the sale page for the bill open now and not yet saved to it: this
  // session's alone, and reserved stock for this session only (with the lines kept for its
  // other bills, see pendingLines).
  Json unsavedItems = Json::array();
  // The bill (invoice number) the pending order was picked for. Lines picked for one table are
  // never confirmed onto another: each bill opened gets back its own pending lines.
  std::string unsavedItemsBill;
  void switchPendingOrder(const std::string& invoiceNumber);
  // The lines picked for the bill `from` now belong to the bill `to` (it was combined into it),
  // on top of any picked for `to` already.
  void movePendingOrder(const std::string& from, const std::string& to);

  // ---- the live lists, read where the store's shared state holds them (empty until the store
  // operates); valid until the next change, so read afresh rather than kept ----
  // Every loaded item with its figures, in this session's `filterSettings` order.
  RecordList allItems() const { return itemOrder_ ? itemOrder_->records() : RecordList(); }
  // Oldest first.
  RecordList openBills() const { return state_ ? state_->openBills() : RecordList(); }
  // Changes with the open bill's record, for pages that keep its card (see LiveList::revision).
  std::uint64_t openBillRevision(const Json& bill) const { return state_ ? state_->openBillRevision(bill) : 0; }
  RecordList allClients() const { return state_ ? state_->allClients() : RecordList(); }
  RecordList wiredPays() const { return state_ ? state_->wiredPays() : RecordList(); }
  // Newest first, at most `allLogsLimit`.
  RecordList latestExpenditure() const { return limitedList(LimitedListName::latestExpenditure); }
  RecordList latestExtraIncome() const { return limitedList(LimitedListName::latestExtraIncome); }
  RecordList allLogs() const { return limitedList(LimitedListName::allLogs); }
  // Newest first, at most `recentSalesLimit`.
  RecordList recentSales() const { return limitedList(LimitedListName::recentSales); }
  RecordList deletedSales() const { return limitedList(LimitedListName::deletedSales); }
  // The loaded item with this id, or nullptr.
  const Json* findItem(std::string_view itemId) const;
  // The catalogue search over allItems in this session's order, best first.
  std::vector<ItemSearchHit> searchItems(std::string_view term) const;

  // The report window. The dashboard reads the window's records on the worker pool when it
  // shows them; nothing is read while no dashboard is open.
  std::string typeOfQuery = "today";
  std::string from;
  std::string to;

  runtime::EventStream<RecordList> allItemChangesObservable;
  runtime::EventStream<std::string> openBillsChangeObservable;
  runtime::EventStream<Json> recoverRequestObservable;

  // ---- start-up and store selection ----
  void authStateChange();
  void getUserStores(const std::string& email);
  void addMoreDetailsToUserStore(const std::string& storeId, std::size_t position);
  void getSelectedStoreChanges(const Json& entry);
  void getAllDBs();
  void loadRecentSales();
  void loadDeletedSales();
  // Sorts by `key` ("name", "totalSold", "currentStock" or "markedPrice"; others change nothing),
  // flipping the direction when it is the current key.
  void updateFilter(const std::string& key);
  void toBeDeleted(const Json& items);
  void saveStoreOfflineSettings();
  void removeUserFromDevice(const Json& adminRecord);
  void alertItsTrainingData();
  void updateTrainingMode();
  void logout();
  void cleanData();

  // ---- item figures as this session shows and checks them: the store's open bills and this
  // session's own pending lines, computed for the items asked about ----
  double temStock(const Json& item) const;
  // calcStocks − temStock: what this session may still order of the item.
  double availableStock(const Json& item) const;
  // The colour of the item's figure (tracked items).
  std::string stockColor(const Json& item) const;
  // Every line this session holds unconfirmed: the pending order of the bill open now and
  // those kept for the other bills it serves. All of them count against the stock it may sell.
  Json pendingLines() const;
  // What this session sees reserved: the open bills' lines and all its pending lines (for the
  // item view's figures); it reads the store's state, so it is made afresh for each use.
  Reservations reservations() const;
  // The loaded items with those reservations, for the rules that follow links.
  Catalogue catalogue() const;
  std::vector<AlertText> isStockEnoughInLinkedItem(const Json& item, double quantity) const;

  // ---- shared device and idle lock ----
  // Multi-user mode: members share the device behind the lock screen.
  bool isMultiUser() const;
  // The acting admin is the signed-in account itself (in multi-user mode another member may act).
  bool isAccountActing() const;
  // Changes this device's settings for the store one field at a time: the stored record is read
  // again, `change` applied to it and written, so two tabs of one browser never wipe each
  // other's changes. storeOfflineSettings follows.
  void updateStoreOfflineSettings(const std::function<void(Json& settings)>& change);
  // Keeps the device from locking while the returned token lives (at most kMaxLockHoldMs).
  [[nodiscard]] LockHolds::Token holdLockScreen();
  // Sets up multi-user mode for the operating store: asks for the user mode once, asks the acting
  // admin for a first PIN, and opens the lock screen.
  void lockScreenSettings();
  // The idle check: locks the device once the idle time has passed without activity. It runs
  // when the lock is due (a timer, not a tick every second) and arms the next check.
  void lockScreen();
  // Pages save their state for the acting member; open pop-overs, alerts, toasts and loading
  // indicators close; the lock screen covers all.
  void lock();
  // An unlock: `record` (a member's admin record) becomes the acting admin. Another member than
  // the one who locked starts without the lines the other had picked and not confirmed (they are
  // in that member's saved page state).
  void actAs(const Json& record);
  // Counts the unlocks by another member than the one who locked: the page the other member left
  // is theirs, and the root builds a fresh one.
  int actingMemberChanges() const { return actingMemberChanges_; }
  // After an unlock: back to the page the member left (delivered when the page is next built).
  // Another member than the one who locked is never left on the address the other had open.
  void recoverState();
  // The saved page state waiting for the page it belongs to, emitted on recoverRequestObservable.
  void deliverRecoveredState();
  // Milliseconds before the idle lock falls, for the browser's countdown; nullopt while no
  // countdown runs (single user, locked, or held).
  std::optional<std::int64_t> lockFallsIn() const;
  // Asks for a new 4-digit device PIN ("Set your pin for the device"); `onPin` gets it.
  void askDevicePin(std::function<void(const std::string& pin)> onPin);
  // Hashes `pin` on the worker pool and stores it as the device PIN of `member` (an admin record),
  // making the member a device user when it is not one. `done(error)` runs on the event thread.
  void setDevicePin(const Json& member, const std::string& pin, std::function<void(const std::string& error)> done);

  // ---- report window ----
  // The window of `typeOfQuery` now (a custom window stays as it is).
  void getFromTo();

  // ---- small cloud operations ----
  void sendEmail(const Json& body);
  // `done(url, error)`: the download address, or an empty url and the storage error.
  void uploadImage(const std::string& dataUrl, const std::string& path,
                   std::function<void(const std::string& url, const std::string& error)> done);
  void deleteImage(const std::string& urlOrPath);
  bool adminTest(const Json& bill);

  // ---- the account, for the sign-in dialog ----
  // The password is checked on the worker pool; `done` runs on the event thread afterwards and
  // the page renders.
  void signIn(const std::string& email, const std::string& password, cloud::AuthSession::Done done);
  void createAccount(const std::string& email, const std::string& password, cloud::AuthSession::Done done);
  // Throws cloud::AuthError.
  void sendPasswordReset(const std::string& email);
  // Mails the signed-in account a new link that verifies its address, and says so in a toast
  // (or why it could not).
  void sendVerificationAgain();
  cloud::AuthSession& auth() { return auth_; }

  // ---- helpers the pages share ----
  // The collection of the current mode: training mode uses the "training-" twins.
  std::string collection(std::string_view name) const;
  // Who acts, in which store and mode, and when: for the stock, bill and log rules.
  ActingContext actingContext() const;
  // Device key-value storage of this browser profile.
  std::optional<Json> deviceGet(const std::string& key);
  void deviceSet(const std::string& key, const Json& value);
  void deviceRemove(const std::string& key);
  // Reloads the whole page after `delayMs` (store change, training-mode switch).
  void reloadAfter(std::int64_t delayMs);
  // Posts to a store-service endpoint with the signed-in account's ID token; `done` runs on
  // the event thread and the page renders afterwards.
  void callStoreService(const std::string& path, const Json& body, std::function<void(const cloud::ServiceAnswer&)> done);

  runtime::Session& session() const { return session_; }
  AppServices& services() const { return services_; }
  cloud::DocumentStore& documents() const { return *services_.cloud.store; }
  std::int64_t now() const { return session_.clock().now(); }
  bool hasOperatingStore() const { return operatingStore.is_object(); }
  std::string storeId() const;
  // Whose work this session hands the worker pool: its store's and its own share.
  runtime::WorkOwner workOwner() const { return {storeId(), session_.id()}; }

 private:
  // Pending orders of the bills this session opened and left, by invoice number.
  std::map<std::string, Json> otherPendingOrders_;
  // Forgets every pending line: the bill open now's and those kept for other bills.
  void dropPendingOrders();
  void onAccount(const std::optional<cloud::Account>& account);
  void onStoreDocument(const cloud::Document& doc);
  void onStoresAdminsDocument(const cloud::Document& doc);
  // Lets go of the operating store: its listeners, this session's hold on its shared lists and
  // everything read from it. The page then shows what a signed-out or store-less page shows.
  void closeStore();
  void rebuildOperatingStore();
  void bindAdmin();
  // A list of the shared state changed: observers and the page follow.
  void onSharedChange(const std::string& list);
  RecordList limitedList(LimitedListName list) const;
  // Holds the list at this session's limit, letting the one at the old limit go.
  void holdLimitedList(LimitedListName list, int limit);
  // One request of the data cleaning; `remaining` is what the previous round left to clean.
  void cleanDataRound(int round, std::optional<double> remaining);
  void dismissMainLoader();
  void showError(const std::string& message, int durationMs = 3000);
  void runTrainingReminder();
  // Opens the lock screen without saving page state (a store opening in multi-user mode).
  void openLockScreen();
  // The acting member is no longer a member of the store: they leave this device, and neither
  // their pending lines nor the page they had open go to whoever acts next. A shared device
  // locks for the next member.
  void actingMemberLeft();
  void armIdleCheck(std::int64_t dueAt);
  // The rest of lockScreenSettings, once the user mode is known.
  void continueLockSettings();
  // Keeps storeOfflineSettings as the device holds them for the store: a printer or a mode
  // chosen on another page of the device applies here too.
  void followDeviceSettings(const std::string& storeId);
  // This page's settings become `settings` and what depends on them follows.
  void useDeviceSettings(Json settings);
  void setUpLockOnce();

  runtime::Session& session_;
  AppServices& services_;
  cloud::AuthSession auth_;
  cloud::Subscription authListener_;
  Json selectedEntry_;
  Json storeFields_;
  Json storesAdminsFields_;
  bool listsOpened_ = false;
  bool itemsSeen_ = false;
  cloud::Subscription storeListener_;
  cloud::Subscription storesAdminsListener_;
  cloud::Subscription deviceSettingsListener_;
  // The store's shared state, and what this session holds of it (released before it).
  std::shared_ptr<SharedStoreState> state_;
  std::shared_ptr<const ItemOrder> itemOrder_;
  std::array<std::shared_ptr<const LiveList>, 5> limitedLists_;
  runtime::StreamSubscription stateChanges_;
  runtime::Timer trainingTimer_;
  runtime::Timer reloadTimer_;
  runtime::Timer idleCheck_;
  LockHolds lockHolds_;
  bool lockSetUp_ = false;
  std::optional<Json> pendingRecovery_;
  Json lockedBy_;  // the acting admin's id when the device locked
  int actingMemberChanges_ = 0;
  int routeListener_ = -1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The store's data is cleaned when it never was, or more than 24 hours ago.
bool cleaningDue(const Json& lastDataCleaned, std::int64_t now);

// Requests of one data cleaning at most, for each opening of a store: a service that keeps
// asking goes on at the next opening.
inline constexpr int kMaxCleaningRounds = 50;

}  // namespace vendrika
