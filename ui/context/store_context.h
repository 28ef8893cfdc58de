#pragma once
// StoreContext: what one page session knows of its shop. It holds the signed-in account and the
// stores it belongs to, the operating store (the merge of its two documents, kept current by
// listeners), the acting admin (the member the page acts as), this device's settings for the
// store, training mode, every live list of the store's data (items, open bills, clients, ...),
// and the working state several pages share. Pages reach it as `store` and the shared utilities
// as `store.corvane`.
#include "ui/catalogue/acting_context.h"
#include "ui/cloud/auth_session.h"
#include "ui/common/app_util_service.h"
#include "ui/common/record.h"
#include "ui/context/app_services.h"
#include "ui/runtime/clock.h"
#include "ui/runtime/event_stream.h"
#include "ui/runtime/session.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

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
  bool preventLockScreen = false;
  struct FilterSettings {
    std::string key = "totalSold";
    bool desc = true;
  } filterSettings;
  int recentSalesLimit = 50;
  int allLogsLimit = 50;

  Json allItems = Json::array();
  Json openBills = Json::array();
  Json allClients = Json::array();
  Json latestExpenditure = Json::array();
  Json latestExtraIncome = Json::array();
  Json wiredPays = Json::array();
  Json allLogs = Json::array();
  Json recentSales = Json::array();
  Json deletedSales = Json::array();
  Json unsavedItems = Json::array();

  // The report window and its results.
  Json dataToAnalyze = Json::array();
  Json openDataToAnalyze = Json::array();
  Json otherExpensesToAnalyze = Json::array();
  Json otherExtraIncomeToAnalyze = Json::array();
  std::string typeOfQuery = "today";
  std::string from;
  std::string to;

  runtime::EventStream<Json> allItemChangesObservable;
  runtime::EventStream<std::string> openBillsChangeObservable;
  runtime::EventStream<Json> recoverRequestObservable;
  runtime::EventStream<Json> barObservable;

  // ---- start-up and store selection ----
  void authStateChange();
  void getUserStores(const std::string& email);
  void addMoreDetailsToUserStore(const std::string& storeId, std::size_t position);
  void getSelectedStoreChanges(const Json& entry);
  void getAllDBs();
  void loadRecentSales();
  void loadDeletedSales();
  void updateFilter(const std::string& key);
  void toBeDeleted(const Json& items);
  void saveStoreOfflineSettings();
  void removeUserFromDevice(const Json& adminRecord);
  void alertItsTrainingData();
  void updateTrainingMode();
  void logout();
  void cleanData();

  // ---- report window ----
  void getFromTo();
  void queryArchives();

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

 private:
  void onAccount(const std::optional<cloud::Account>& account);
  void onStoreDocument(const cloud::Document& doc);
  void onStoresAdminsDocument(const cloud::Document& doc);
  void rebuildOperatingStore();
  void bindAdmin();
  void onItems(const std::vector<cloud::Document>& docs);
  void sortItems();
  void dismissMainLoader();
  void showError(const std::string& message, int durationMs = 3000);
  // Opens (or reopens) the live list `name`, cancelling its previous listener.
  void openList(const std::string& name, const cloud::Query& query,
                std::function<void(const std::vector<cloud::Document>&)> onNext);
  void runTrainingReminder();

  runtime::Session& session_;
  AppServices& services_;
  cloud::AuthSession auth_;
  cloud::Subscription authListener_;
  Json selectedEntry_;
  Json storeFields_;
  Json storesAdminsFields_;
  bool listsOpened_ = false;
  bool itemsDelivered_ = false;
  bool adminBound_ = false;
  cloud::Subscription storeListener_;
  cloud::Subscription storesAdminsListener_;
  std::map<std::string, cloud::Subscription> lists_;
  runtime::Timer trainingTimer_;
  runtime::Timer reloadTimer_;
  int routeListener_ = -1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The store's data is cleaned when it never was, or more than 24 hours ago.
bool cleaningDue(const Json& lastDataCleaned, std::int64_t now);

// Lists of records from documents: each element is the document's fields with `id` set to the
// document id unless the document holds an `id` of its own.
Json recordsOf(const std::vector<cloud::Document>& docs);

}  // namespace vendrika
