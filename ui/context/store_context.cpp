/*
 * Follows an account from sign-in to one operating store and keeps the page's view of that store
 * current. An account change leads to a query for its stores, then to one selected entry, whose
 * two documents are listened to and merged into operatingStore. The first store document opens the
 * shared lists, and the lock is set up only when both documents are known. Most methods read that
 * merged record, the acting admin and the training flag, so device settings must be loaded before
 * the lists open. Closing the store resets all of this together, and a page reload follows if a
 * store had been operating.
 */
#include "ui/context/store_context.h"

#include "ui/catalogue/item.h"
#include "ui/catalogue/item_links.h"
#include "ui/catalogue/member_rights.h"
#include "ui/catalogue/stock.h"
#include "ui/cloud/document_records.h"
#include "ui/common/plain_text.h"
#include "ui/context/report_window.h"
#include "ui/sales/bill_operations.h"
#include "ui/runtime/console.h"

#include <algorithm>
#include <utility>
#include <cstdio>

namespace vendrika {

namespace {
constexpr std::int64_t kCleaningInterval = 86400000;  // 24 hours
// Milliseconds, so 5 minutes between closing one training reminder and the next check.
constexpr std::int64_t kTrainingReminderDelay = 300000;
constexpr int kStartupLoaderMs = 120000;

// Diagnostics go to the console only.
void consoleLine(const std::string& line) { runtime::consoleLine("store context", line); }

// Fields of `top` written over `base`.
void overlay(Json& base, const Json& top) {
  // Null counts as nothing to add, so a document that has not arrived yet leaves the base as it
  // was.
  if (!top.is_object()) return;
  for (auto it = top.begin(); it != top.end(); ++it) base[it.key()] = it.value();
}
}  // namespace

bool cleaningDue(const Json& lastDataCleaned, std::int64_t now) {
  // A missing or non-numeric time counts as never cleaned. The comparison is strict: cleaned at
  // 1000, the store is not due at 86401000 but is due at 86401001.
  return !lastDataCleaned.is_number() || static_cast<double>(now) - lastDataCleaned.get<double>() > kCleaningInterval;
}

StoreContext::StoreContext(runtime::Session& session, AppServices& services)
    : corvane(session),
      session_(session),
      services_(services),
      auth_(*services.cloud.accounts, *services.cloud.idTokens, *services.cloud.devices, session.client().deviceId,
            session.client().remoteAddress, services.io, [&session] { return session.clock().now(); }) {
  // The route asked for by each navigation, before any redirect; the menu highlights it.
  routeListener_ = session_.router().listen([this](const runtime::Url&) {
    // Reads requested() rather than the Url passed in, because the menu needs the address from
    // before redirects.
    currentRoute = session_.router().requested();
  });
  // The listener covers later navigations only, so the route the page was opened on is taken here.
  currentRoute = session_.router().requested();
  authStateChange();
}

StoreContext::~StoreContext() {
  *alive_ = false;
  // The listener captures this, so the router must drop it before the object goes.
  session_.router().unlisten(routeListener_);
}

// ---- start-up -------------------------------------------------------------------------------

void StoreContext::authStateChange() {
  mainLoader = corvane.presentLoading({"Preparing Your Data...", kStartupLoaderMs, "corvane-loading"});
  // onAccount is the single entry for sign-in, sign-out and profile changes; nothing else in this
  // class opens the store query at start-up.
  authListener_ = auth_.onAuthStateChanged(session_.wrap([this](const std::optional<cloud::Account>& account) {
    onAccount(account);
  }));
}

void StoreContext::onAccount(const std::optional<cloud::Account>& account) {
  // A profile change of the account operating changes nothing else; a verified address may
  // bring the stores it was invited to.
  const bool sameAccount = account && signedInUser && signedInUser->uid == account->uid;
  // Must be worked out before signedInUser is overwritten on the next line, since it compares the
  // old verification state with the new one.
  const bool newlyVerified = sameAccount && account->emailVerified && !signedInUser->emailVerified;
  signedInUser = account;
  if (sameAccount) {
    // An operating store is left alone. Without one, the query runs again because invitations
    // filtered out earlier may now pass.
    if (newlyVerified && !hasOperatingStore()) getUserStores(account->email);
    return;
  }
  // Signed out here, by another page or by a password reset: the store's lists close now,
  // whatever the page does with the reload that follows.
  if (hasOperatingStore() || listsOpened_) {
    // Closing first means no render before the reload can show the previous account's data.
    closeStore();
    reloadAfter(0);
  }
  if (account) {
    isLoginModalOpen = false;
    // An account without an address cannot be matched against the admins arrays, so no query is
    // made for it.
    if (!account->email.empty()) getUserStores(account->email);
  } else {
    isLoginModalOpen = true;
    dismissMainLoader();
  }
}

// Returns the object to its state before any store was selected. Subscriptions go first so no
// delivery arrives for a half-cleared store, and the held lists and order go before the shared
// state they came from. The flags must be reset too: a stale listsOpened_ would keep the next
// store's first document from opening its lists, and a stale lockSetUp_ would skip its lock.
void StoreContext::closeStore() {
  deviceSettingsListener_ = {};
  storeListener_ = {};
  storesAdminsListener_ = {};
  stateChanges_ = {};
  for (auto& list : limitedLists_) list.reset();
  itemOrder_.reset();
  state_.reset();
  selectedEntry_ = nullptr;
  storeFields_ = nullptr;
  storesAdminsFields_ = nullptr;
  listsOpened_ = false;
  itemsSeen_ = false;
  lockSetUp_ = false;
  isPinModelOpen = false;
  idleCheck_.cancel();
  operatingStore = nullptr;
  admin = nullptr;
  dropPendingOrders();
  session_.invalidate();
}

// Finds the stores that list this address as an admin, then opens one or asks which. If the query
// throws, the method shows the error and returns with the earlier store list untouched.
void StoreContext::getUserStores(const std::string& email) {
  // The start-up indicator may still be showing; a second one would overwrite its id and leave the
  // first without a way to be dismissed.
  if (!mainLoader) mainLoader = corvane.presentLoading({"Preparing your data...", kStartupLoaderMs, "corvane-loading"});
  std::vector<cloud::Document> docs;
  try {
    docs = documents().query(cloud::Query("storesAdmins").where("admins", "array-contains", email));
  } catch (const std::exception& e) {
    corvane.presentToast({e.what(), "", "top", 3000, "danger"});
    dismissMainLoader();
    return;
  }
  signedInUserStores = Json::array();
  // A store the account was invited to opens once the account verified its address.
  const bool verified = signedInUser && signedInUser->emailVerified;
  // erase_if returns how many it removed, which is exactly the number of stores held back. With 3
  // documents of which 1 fails actsForStore, this is 1 and docs keeps 2.
  storesAwaitingVerification =
      std::erase_if(docs, [&](const cloud::Document& doc) { return !actsForStore(doc.data(), email, verified); });
  for (const auto& doc : docs) {
    // A store is the store its document is, whatever `id` the document may hold.
    Json entry = cloud::recordOf(doc);
    entry["id"] = doc.id;
    signedInUserStores.push_back(std::move(entry));
  }
  for (std::size_t i = 0; i < docs.size(); ++i) {
    // The entry's store document is read in the background; nothing waits for it.
    std::weak_ptr<bool> alive = alive_;
    // The id is copied because docs is gone when this runs, and the index travels with it so the
    // entry can be found again. Entries were pushed in docs order, so both use the same positions.
    session_.clock().post(session_.wrap([this, alive, id = docs[i].id, i] {
      if (alive.lock()) addMoreDetailsToUserStore(id, i);
    }));
  }
  dismissMainLoader();
  // Once the account has a store, the new-store form it may have come from has done its work.
  isNewStoreModalOpen = signedInUserStores.empty();
  // One store opens at once. With several, the one saved on this device as preferred-store opens
  // if it is still in the list; otherwise the selection dialog does.
  if (signedInUserStores.size() == 1) {
    getSelectedStoreChanges(signedInUserStores[0]);
  } else if (signedInUserStores.size() > 1) {
    auto preferred = deviceGet("preferred-store");
    // A preference that is not a string becomes empty, and the empty check below then leads to the
    // dialog.
    const std::string preferredId = preferred && preferred->is_string() ? preferred->get<std::string>() : "";
    auto it = std::find_if(signedInUserStores.begin(), signedInUserStores.end(),
                           [&](const Json& entry) { return text(entry, "id") == preferredId; });
    if (!preferredId.empty() && it != signedInUserStores.end()) getSelectedStoreChanges(*it);
    else isSelectStoreModalOpen = true;
  }
}

void StoreContext::addMoreDetailsToUserStore(const std::string& storeId, std::size_t position) {
  try {
    auto doc = documents().get("stores", storeId);
    // The list may have been rebuilt since this was posted, so the position is used only if it
    // still exists and still holds the same store.
    if (!doc.exists || position >= signedInUserStores.size() || text(signedInUserStores[position], "id") != storeId)
      return;
    overlay(signedInUserStores[position], doc.data());
    // Put back after the overlay, because the store document may carry an id field of its own.
    signedInUserStores[position]["id"] = storeId;
  } catch (const std::exception& e) {
    consoleLine(std::string("store details not read: ") + e.what());
  }
}

// Selects a store and starts following it. The order matters: the training flag has to be settled
// before the listeners start, because the first store document opens the lists in whichever mode
// is set then.
void StoreContext::getSelectedStoreChanges(const Json& entry) {
  isSelectStoreModalOpen = false;
  selectedEntry_ = entry;
  const std::string id = text(entry, "id");
  // The same key that saveStoreOfflineSettings writes: for store id s1 it is stores1.
  auto settings = deviceGet("store" + id);
  if (settings && settings->is_object()) {
    storeOfflineSettings = *settings;
    // Only a JSON true turns training on; a missing field, a string or a number leaves it off.
    isTrainingMode = field(storeOfflineSettings, "trainingMode") == Json(true);
    if (isTrainingMode) alertItsTrainingData();
  } else {
    // Settings of a previously selected store must not carry over to one this device knows nothing
    // about.
    storeOfflineSettings = Json::object();
    isTrainingMode = false;
  }
  followDeviceSettings(id);
  storeListener_ = documents().listenDocument(
      "stores", id, session_.wrap([this](const cloud::Document& doc) { onStoreDocument(doc); }),
      [](const std::string& error) { consoleLine("store listener stopped: " + error); });
  storesAdminsListener_ = documents().listenDocument(
      "storesAdmins", id, session_.wrap([this](const cloud::Document& doc) { onStoresAdminsDocument(doc); }),
      [](const std::string& error) { consoleLine("store-admins listener stopped: " + error); });
}

// Falls back to the selected entry, so the id is available between selection and the arrival of
// the store document. With neither, it is empty.
std::string StoreContext::storeId() const {
  if (operatingStore.is_object()) return text(operatingStore, "id");
  return text(selectedEntry_, "id");
}

// Merges three layers, the later winning: the selected entry, the store document, the store-admins
// document. If the entry says name A and the store document says name B, the result is B unless
// the store-admins document also has a name. Rebuilding from the layers each time lets a field
// deleted from one document disappear or fall back to a lower layer.
void StoreContext::rebuildOperatingStore() {
  if (!storeFields_.is_object()) return;  // without the store document no store operates
  Json merged = selectedEntry_.is_object() ? selectedEntry_ : Json::object();
  overlay(merged, storeFields_);
  overlay(merged, storesAdminsFields_);
  // The id comes from the selection, whatever the overlaid documents hold, because listeners and
  // writes address the store by it.
  merged["id"] = text(selectedEntry_, "id");
  operatingStore = std::move(merged);
}

// Makes the first member record with the signed-in address the acting admin, or leaves admin null.
// An empty address matches nobody, so records without an email cannot be picked by accident.
void StoreContext::bindAdmin() {
  admin = nullptr;
  const std::string email = signedInUser ? signedInUser->email : "";
  for (const auto& record : listField(operatingStore, "adminsDetails")) {
    if (!email.empty() && text(field(record, "details"), "email") == email) {
      admin = record;
      break;
    }
  }
}

// The first delivery opens the store; later ones only refresh the merged record and retry the
// admin if none was found. A missing document changes nothing here.
void StoreContext::onStoreDocument(const cloud::Document& doc) {
  if (!doc.exists) return;
  storeFields_ = doc.data();
  rebuildOperatingStore();
  isNewStoreModalOpen = false;
  if (!listsOpened_) {
    bindAdmin();
    // Needs operatingStore already rebuilt, since the report window is computed from its opening
    // time. It sets listsOpened_, which keeps this branch to one run per opening.
    getAllDBs();
    // lastDataCleaned is stored in the store-admins document. If that has not been delivered yet,
    // the value comes from the selected entry, which was read from the same collection.
    if (cleaningDue(field(operatingStore, "lastDataCleaned"), now())) cleanData();
  } else if (admin.is_null()) {
    // The member list may have come after the store document, or this account's record may have
    // been added later.
    bindAdmin();
    if (lockSetUp_) lockScreenSettings();
  }
  setUpLockOnce();
}

// The user mode is settled once per opening, when both documents of the store are known (the
// acting admin's phone decides whether to ask).
void StoreContext::setUpLockOnce() {
  // Both document listeners call this, in whichever order they deliver; the call that finds both
  // present does the work.
  if (lockSetUp_ || !storeFields_.is_object() || !storesAdminsFields_.is_object()) return;
  lockSetUp_ = true;
  if (admin.is_null()) bindAdmin();
  lockScreenSettings();
}

void StoreContext::onStoresAdminsDocument(const cloud::Document& doc) {
  // An account that is no longer among the store's admins (or a store that is gone) sees
  // nothing more of it.
  const std::string email = signedInUser ? signedInUser->email : "";
  bool member = false;
  if (doc.exists)
    for (const auto& address : asList(field(doc.data(), "admins")))
      member = member || (address.is_string() && util::lowerCase(address.get<std::string>()) == email);
  if (!member) {
    // Read before closeStore clears both values. Without an earlier opening there is nothing on
    // the page to discard, so no reload is needed.
    const bool wasOperating = hasOperatingStore() || listsOpened_;
    closeStore();
    if (wasOperating) reloadAfter(0);
    return;
  }
  storesAdminsFields_ = doc.data();
  rebuildOperatingStore();
  const Json members = field(doc.data(), "adminsDetails");
  // Compares ids rather than addresses, so a member whose email changed still counts as the same
  // member.
  auto isMember = [&](const Json& id) {
    for (const auto& record : asList(members)) {
      if (field(record, "id") == id) return true;
    }
    return false;
  };
  // Members who left the store leave this device too.
  // A copy: removing a user changes the list being walked.
  for (const auto& user : Json(listField(storeOfflineSettings, "admins"))) {
    // Also rewrites the stored settings, so the member is gone from this device after a reload as
    // well.
    if (!isMember(field(user, "id"))) removeUserFromDevice(user);
  }
  if (admin.is_object()) {
    // Stays null when no record has the acting admin's id, which means that member has left.
    // Otherwise the fresh record replaces the old one, so changed details take effect at once.
    Json current;
    for (const auto& record : asList(members)) {
      if (field(record, "id") == field(admin, "id")) current = record;
    }
    if (current.is_null()) actingMemberLeft();
    else admin = current;
  }
  setUpLockOnce();
}

// ---- live lists -----------------------------------------------------------------------------

std::string StoreContext::collection(std::string_view name) const {
  // In training mode sales becomes training-sales. stkToolDirectPays keeps its name in both modes,
  // so training shares the real collection there.
  if (isTrainingMode && name != "stkToolDirectPays") return "training-" + std::string(name);
  return std::string(name);
}

// Takes this session's hold on the store's shared lists, at its own sort order and limits. The
// mode is fixed when the state is opened, which is why changing training mode ends in a page
// reload.
void StoreContext::getAllDBs() {
  listsOpened_ = true;
  state_ = services_.sharedStores->open(documents(), storeId(), isTrainingMode);
  stateChanges_ = state_->changed.subscribe([this](const std::string& list) { onSharedChange(list); });
  itemOrder_ = state_->items().order(filterSettings.keys());
  holdLimitedList(LimitedListName::latestExpenditure, allLogsLimit);
  holdLimitedList(LimitedListName::latestExtraIncome, allLogsLimit);
  holdLimitedList(LimitedListName::allLogs, allLogsLimit);
  getFromTo();
  loadRecentSales();
  loadDeletedSales();
  // A store other sessions operate already has its lists: this session takes them as delivered.
  std::weak_ptr<bool> alive = alive_;
  // Lists delivered before the subscription above would raise no change for this session, so their
  // arrival is replayed. Posting it lets the current document handler finish first, and state_ is
  // tested again because the store may have closed meanwhile.
  session_.clock().post([this, alive] {
    if (!alive.lock() || !state_) return;
    if (state_->itemsDelivered()) onSharedChange("allItems");
    if (state_->openBillsDelivered()) onSharedChange("openBills");
  });
}

// Item observers hear only of the first delivery after an opening, while open-bill observers hear
// of each one. Every change still redraws the page, which is how later item changes show.
void StoreContext::onSharedChange(const std::string& list) {
  if (list == "allItems" && !itemsSeen_) {
    itemsSeen_ = true;
    allItemChangesObservable.emit(allItems());
  } else if (list == "openBills") {
    openBillsChangeObservable.emit("open bills changed");
  }
  session_.invalidate();
}

RecordList StoreContext::limitedList(LimitedListName list) const {
  // The enum value is the index into limitedLists_, so a new list name needs a larger array. An
  // empty slot means the list is not held and reads as empty.
  const auto& held = limitedLists_[static_cast<std::size_t>(list)];
  return held ? held->records() : RecordList();
}

void StoreContext::holdLimitedList(LimitedListName list, int limit) {
  if (!state_) return;
  // A negative limit is raised to 0 first, since converting it to size_t would give a huge limit.
  limitedLists_[static_cast<std::size_t>(list)] = state_->limitedList(list, static_cast<std::size_t>(std::max(limit, 0)));
}

void StoreContext::loadRecentSales() { holdLimitedList(LimitedListName::recentSales, recentSalesLimit); }

// Shares recentSalesLimit, so after changing that limit both this and loadRecentSales must run.
void StoreContext::loadDeletedSales() { holdLimitedList(LimitedListName::deletedSales, recentSalesLimit); }

std::vector<ItemSearchHit> StoreContext::searchItems(std::string_view term) const {
  if (!state_) return {};
  return state_->itemSearch().search(term, allItems());
}

const Json* StoreContext::findItem(std::string_view itemId) const { return state_ ? state_->items().find(itemId) : nullptr; }

// The current sort comes first and the earlier ones break ties in turn.
std::vector<SortKey> StoreContext::FilterSettings::keys() const {
  std::vector<SortKey> all{{key, desc}};
  all.insert(all.end(), earlier.begin(), earlier.end());
  return all;
}

// Picking the current key flips its direction; a new key starts ascending and the old one becomes
// the first tie-breaker. From totalSold descending, picking name gives name ascending, then
// totalSold descending. Picking totalSold again gives totalSold ascending, then name ascending.
void StoreContext::updateFilter(const std::string& key) {
  // The keys items can be sorted by; a page's event may name anything.
  if (key != "name" && key != "totalSold" && key != "currentStock" && key != "markedPrice") return;
  if (key == filterSettings.key) {
    filterSettings.desc = !filterSettings.desc;
  } else {
    std::vector<SortKey>& earlier = filterSettings.earlier;
    // Drops older mentions of both keys, so no field appears twice and the list stays bounded by
    // the number of sortable keys.
    std::erase_if(earlier, [&](const SortKey& k) { return k.field == key || k.field == filterSettings.key; });
    earlier.insert(earlier.begin(), SortKey{filterSettings.key, filterSettings.desc});
    filterSettings.key = key;
    filterSettings.desc = false;
  }
  if (state_) itemOrder_ = state_->items().order(filterSettings.keys());
  allItemChangesObservable.emit(allItems());
}

// ---- item figures of this session ----------------------------------------------------------

Json StoreContext::pendingLines() const {
  Json lines = asList(unsavedItems);
  for (const auto& [bill, order] : otherPendingOrders_)
    for (const Json& line : asList(order)) lines.push_back(line);
  return lines;
}

// Adds what the store's open bills reserve to what this session has pending. With 3 on open bills,
// 2 on the bill open now and 1 kept for another bill, the result is 6; if calcStocks gives 10,
// availableStock is 4.
double StoreContext::temStock(const Json& item) const {
  const std::string id = itemId(item);
  double held = state_ ? state_->items().reserved().of(id) : 0;
  for (const Json& line : pendingLines())
    if (itemId(line) == id) held += num(line, "orderQuantity");
  return held;
}

double StoreContext::availableStock(const Json& item) const { return calcStocks(item) - temStock(item); }

std::string StoreContext::stockColor(const Json& item) const { return vendrika::stockColor(item, availableStock(item)); }

Reservations StoreContext::reservations() const {
  // Static so that the empty base outlives this call when no store is open.
  static const Reservations kNone;
  return Reservations::over(state_ ? state_->items().reserved() : kNone, pendingLines());
}

Catalogue StoreContext::catalogue() const {
  // Without a store each lookup finds nothing, so the link rules can run without a null check.
  if (!state_) return Catalogue([](std::string_view) -> const Json* { return nullptr; }, reservations());
  return state_->items().catalogue(reservations());
}

std::vector<AlertText> StoreContext::isStockEnoughInLinkedItem(const Json& item, double quantity) const {
  return vendrika::isStockEnoughInLinkedItem(item, quantity, catalogue());
}

void StoreContext::toBeDeleted(const Json& items) {
  try {
    vendrika::toBeDeleted(documents(), actingContext(), items);
  } catch (const std::exception& e) {
    consoleLine(std::string("item type not rewritten: ") + e.what());
  }
}

// ---- device settings and training mode ------------------------------------------------------

std::optional<Json> StoreContext::deviceGet(const std::string& key) {
  try {
    return services_.cloud.devices->get(session_.client().deviceId, key);
  } catch (const std::exception& e) {
    consoleLine(std::string("device storage not read: ") + e.what());
    return std::nullopt;
  }
}

void StoreContext::deviceSet(const std::string& key, const Json& value) {
  services_.cloud.devices->set(session_.client().deviceId, key, value);
}

void StoreContext::deviceRemove(const std::string& key) {
  services_.cloud.devices->remove(session_.client().deviceId, key);
}

// Writes the whole in-memory record, unlike updateStoreOfflineSettings, which applies one change
// to the record as stored.
void StoreContext::saveStoreOfflineSettings() {
  try {
    deviceSet("store" + storeId(), storeOfflineSettings);
  } catch (const std::exception& e) {
    showError(e.what());
  }
}

void StoreContext::removeUserFromDevice(const Json& adminRecord) {
  const Json id = field(adminRecord, "id");
  auto onDevice = [&](const Json& settings) {
    for (const Json& user : listField(settings, "admins"))
      if (field(user, "id") == id) return true;
    return false;
  };
  // Avoids a needless write when the user is not on this device.
  if (!onDevice(storeOfflineSettings)) return;
  updateStoreOfflineSettings([&](Json& settings) {
    // The stored record is read afresh for the update and another tab may have removed the user
    // already. Without this check find_if would return end(), which must not be passed to erase.
    if (!onDevice(settings)) return;
    Json& users = settings["admins"];
    users.erase(std::find_if(users.begin(), users.end(), [&](const Json& u) { return field(u, "id") == id; }));
  });
}

void StoreContext::alertItsTrainingData() {
  runtime::AlertOptions alert;
  alert.header = "Training Mode is on";
  alert.message = "you data is stored in training bucket, go to settings>device to turn it off";
  alert.backdropDismiss = false;
  alert.buttons.push_back({"Ok", "", nullptr});
  alert.onDismiss = [this](const std::string&, const runtime::AlertResponse&) {
    // Dismissal starts the wait rather than the alert itself, so an unanswered alert does not pile
    // up more. The cycle runs alert, dismissal, 5 minutes, check, alert.
    trainingTimer_ = session_.setTimeout(kTrainingReminderDelay, [this] { runTrainingReminder(); });
  };
  corvane.presentAlert(std::move(alert));
}

// Repeats the reminder unless the store's disableTrainingMode flag is set, in which case this
// device is switched back to real data.
void StoreContext::runTrainingReminder() {
  if (!flag(operatingStore, "disableTrainingMode")) return alertItsTrainingData();
  isTrainingMode = false;
  // Stored before the reload, because the new page takes its mode from the device settings.
  updateStoreOfflineSettings([](Json& settings) { settings["trainingMode"] = false; });
  runtime::AlertOptions alert;
  alert.header = "Warning!!!";
  alert.subHeader = "Training mode has been switched off!";
  alert.backdropDismiss = false;
  alert.buttons.push_back({"OK", "", nullptr});
  // The open lists still read the training collections: start again on the real ones.
  alert.onDismiss = [this](const std::string&, const runtime::AlertResponse&) { reloadAfter(100); };
  corvane.presentAlert(std::move(alert));
}

// Saves first: the reload rebuilds the session from the stored settings, and an unsaved mode would
// be lost.
void StoreContext::updateTrainingMode() {
  saveStoreOfflineSettings();
  session_.router().navigate("/sale");
  reloadAfter(100);
}

void StoreContext::reloadAfter(std::int64_t delayMs) {
  reloadTimer_ = session_.setTimeout(delayMs, [this] { session_.reload(); });
}

// ---- account --------------------------------------------------------------------------------

void StoreContext::signIn(const std::string& email, const std::string& password, cloud::AuthSession::Done done) {
  auth_.signIn(email, password, session_.wrap(std::move(done)));
}

void StoreContext::createAccount(const std::string& email, const std::string& password,
                                 cloud::AuthSession::Done done) {
  auth_.createAccount(email, password, session_.wrap(std::move(done)));
}

void StoreContext::sendPasswordReset(const std::string& email) {
  services_.cloud.accounts->sendPasswordReset(email, session_.client().remoteAddress);
}

void StoreContext::sendVerificationAgain() {
  try {
    auth_.sendVerificationAgain();
  } catch (const std::exception& e) {
    corvane.presentToast({e.what(), "", "top", 3000, "danger"});
    // Skips the success toast below, which also relies on there being a current user.
    return;
  }
  const std::string to = auth_.currentUser()->email;
  corvane.presentToast({"A new verification link has been mailed to " + to + ".", "", "top", 3000, "success"});
}

void StoreContext::logout() {
  runtime::AlertOptions alert;
  alert.header = "Logout";
  alert.message = "you might loss offline data!";
  alert.buttons.push_back({"Cancel", "cancel", nullptr});
  // Nothing is signed out until Ok is pressed; Cancel carries no handler.
  alert.buttons.push_back({"Ok", "", [this](runtime::AlertResponse&) {
                             isSelectStoreModalOpen = false;
                             isNewStoreModalOpen = false;
                             auth_.signOut();
                             // Nothing of the store stays in memory: the page starts afresh at the sign-in.
                             if (hasOperatingStore()) reloadAfter(0);
                             return true;
                           }});
  corvane.presentAlert(std::move(alert));
}

// ---- store service --------------------------------------------------------------------------

void StoreContext::callStoreService(const std::string& path, const Json& body,
                                       std::function<void(const cloud::ServiceAnswer&)> done) {
  std::string token;
  try {
    token = auth_.idToken();
  } catch (const std::exception& e) {
    cloud::ServiceAnswer answer;
    answer.error = e.what();
    done(answer);
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  services_.storeService.post(path, body, token, [this, alive, done = std::move(done)](const cloud::ServiceAnswer& a) {
    // The answer may arrive after the session is gone; done often captures this, so it must not
    // run then.
    if (!alive.lock()) return;
    done(a);
    session_.invalidate();
  });
}

void StoreContext::sendEmail(const Json& body) {
  // The outcome only reaches the console; the user is not told whether the mail was accepted.
  callStoreService(endpoints::welcomeUrl, body, [](const cloud::ServiceAnswer& answer) {
    consoleLine("send_email answered " + std::to_string(answer.status) + (answer.ok() ? "" : ": " + answer.error));
  });
}

void StoreContext::cleanData() { cleanDataRound(1, std::nullopt); }

// Repeats while the service asks for more, passing on how much was left. If the answers report
// 500, 200 and 200 remaining, the third round stops, since 200 is not less than 200. If the
// service gives no number, only the round limit ends the loop.
void StoreContext::cleanDataRound(int round, std::optional<double> remaining) {
  // Captured once, so all rounds and the final write concern the same store even if another is
  // selected meanwhile.
  const std::string id = storeId();
  callStoreService(endpoints::cleanDataUrl, Json{{"storeID", id}},
                   [this, id, round, remaining](const cloud::ServiceAnswer& answer) {
    if (!answer.ok()) return consoleLine("data cleaning failed: " + answer.error);
    if (field(answer.body, "requestRecleaning") == Json(true)) {
      // The service says how much it has left when it can; a round that leaves as much as the
      // one before gained nothing, and asking again would go on for ever.
      const Json& left = field(answer.body, "remaining");
      const std::optional<double> now = left.is_number() ? std::optional<double>(left.get<double>()) : std::nullopt;
      if (now && remaining && *now >= *remaining)
        return consoleLine("data cleaning made no progress; the next opening tries again");
      // Tested after the answer, so exactly kMaxCleaningRounds requests can be sent and no more.
      // The time is not written, so the store stays due at the next opening.
      if (round >= kMaxCleaningRounds)
        return consoleLine("data cleaning paused after " + std::to_string(round) + " requests; the next opening goes on");
      return cleanDataRound(round + 1, now);
    }
    try {
      // Written only once the service asks for no more rounds, with the service's own time;
      // cleaningDue reads it at the next opening.
      documents().update("storesAdmins", id, {cloud::FieldChange::set("lastDataCleaned", field(answer.body, "time"))});
    } catch (const std::exception& e) {
      consoleLine(std::string("lastDataCleaned not written: ") + e.what());
    }
  });
}

void StoreContext::uploadImage(const std::string& dataUrl, const std::string& path,
                                  std::function<void(const std::string&, const std::string&)> done) {
  try {
    // The suffix is appended as is, so the path must bring its own separator: items/7/ becomes
    // items/7/thumbnail.
    done(services_.cloud.files->upload(path + "thumbnail", dataUrl), "");
  } catch (const std::exception& e) {
    done("", e.what());
  }
}

void StoreContext::deleteImage(const std::string& urlOrPath) {
  try {
    services_.cloud.files->remove(urlOrPath);
  } catch (const std::exception& e) {
    consoleLine(std::string("image not deleted: ") + e.what());
  }
}

bool StoreContext::adminTest(const Json& bill) {
  // The empty check keeps an admin without an address from matching a bill without a table owner.
  if (!text(field(admin, "details"), "email").empty() &&
      text(field(admin, "details"), "email") == text(bill, "tableOwner"))
    return true;
  // A refusal is shown here, so callers only need to stop when they get false.
  const AlertText refusal = notTheTableOwner(actingContext());
  runtime::AlertOptions alert;
  alert.message = refusal.message;
  for (const std::string& button : refusal.buttons) alert.buttons.push_back({button, "", nullptr});
  corvane.presentAlert(std::move(alert));
  return false;
}

// ---- report window ----------------------------------------------------------------------------

void StoreContext::getFromTo() {
  // No window comes back for a custom range, and from and to then keep the values already chosen.
  if (auto window = reportWindow(typeOfQuery, text(operatingStore, "storeOpens"), now())) {
    from = window->from;
    to = window->to;
  }
}

ActingContext StoreContext::actingContext() const {
  ActingContext context;
  context.storeId = storeId();
  context.isTrainingMode = isTrainingMode;
  // The rules receive an empty object instead of null, so they can look up fields without a check.
  context.admin = admin.is_object() ? admin : Json::object();
  // Captures the session, not this object, so a copied context must not outlive the session.
  context.clock = [&session = session_] { return session.clock().now(); };
  return context;
}

void StoreContext::dismissMainLoader() {
  if (mainLoader) corvane.dismissLoading(*mainLoader);
  // Clearing the id makes a second call harmless and lets getUserStores show a new indicator.
  mainLoader.reset();
}

void StoreContext::showError(const std::string& message, int durationMs) {
  corvane.presentToast({message, "", "top", durationMs, "danger"});
}

void StoreContext::dropPendingOrders() {
  unsavedItems = Json::array();
  unsavedItemsBill.clear();
  otherPendingOrders_.clear();
}

// Appends to what the target already has. If bill 12 has 2 pending lines and bill 15 has 1, moving
// 12 to 15 leaves 15 with 3, its own line first, and 12 with none. The bill open now does not
// change, even when its lines are the ones moved.
void StoreContext::movePendingOrder(const std::string& from, const std::string& to) {
  if (from == to) return;
  Json moving = Json::array();
  if (from == unsavedItemsBill) moving = std::exchange(unsavedItems, Json::array());
  else if (auto kept = otherPendingOrders_.find(from); kept != otherPendingOrders_.end()) {
    moving = std::move(kept->second);
    otherPendingOrders_.erase(kept);
  }
  // Leaves before the map lookup below, which would otherwise create an entry for a bill with no
  // lines.
  if (asList(moving).empty()) return;
  Json& target = to == unsavedItemsBill ? unsavedItems : otherPendingOrders_[to];
  if (!target.is_array()) target = Json::array();
  for (Json& line : moving) target.push_back(std::move(line));
}

// Sets the current lines aside under their bill and brings back those of the new one. Leaving bill
// 12 with 2 lines for bill 15 keeps them under 12, and returning restores them.
void StoreContext::switchPendingOrder(const std::string& invoiceNumber) {
  if (invoiceNumber == unsavedItemsBill) return;
  if (!asList(unsavedItems).empty()) otherPendingOrders_[unsavedItemsBill] = std::move(unsavedItems);
  unsavedItems = Json::array();
  if (auto kept = otherPendingOrders_.find(invoiceNumber); kept != otherPendingOrders_.end()) {
    unsavedItems = std::move(kept->second);
    // The open bill's lines live only in unsavedItems. Leaving them in the map as well would make
    // pendingLines count them twice.
    otherPendingOrders_.erase(kept);
  }
  unsavedItemsBill = invoiceNumber;
}

}  // namespace vendrika
