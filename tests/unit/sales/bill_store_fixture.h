#pragma once
// A store of bills and items in memory, two admins of one store (a waiter and a supervisor) and
// a clock the test moves: what the bill operation tests write into and read back.
#include "ui/catalogue/acting_context.h"
#include "ui/catalogue/catalogue.h"
#include "ui/cloud/store_factory.h"
#include "ui/common/record_list.h"
#include "ui/sales/bill.h"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vendrika::testing {

inline Json link(const char* id, double quantity) { return {{"itemID", id}, {"quantity", quantity}, {"name", id}}; }

inline Json adminRecord(int id, const char* email, const char* name, bool supervisor, bool owner = false) {
  return {{"id", id}, {"owner", owner}, {"details", {{"email", email}, {"displayName", name}}},
          {"roles", {{"sale", true}, {"receivePayments", true}, {"supervisor", supervisor}}}};
}

// A line as the pending order holds it.
inline Json orderedLine(const char* id, double quantity, double price, Json extra = Json::object()) {
  Json line = {{"id", id}, {"name", id}, {"trackStock", false}, {"sellingPrice", price}, {"comment", ""},
               {"orderQuantity", quantity}, {"printCO", false}, {"cOPrinted", false}};
  for (auto& [name, value] : extra.items()) line[name] = value;
  return line;
}

class BillStoreTest : public ::testing::Test {
 protected:
  // The store's members as stored, which the operations check rights against; the store takes
  // cash, credit and discounts.
  BillStoreTest() {
    store->set("storesAdmins", "store-1",
               {{"adminsDetails", {waiter.admin, supervisor.admin}}, {"admins", {"amina@duka.ke", "juma@duka.ke"}},
                {"allowCash", true}, {"allowCredit", true}, {"allowTotalDiscount", true}});
  }
  // Changes the stored record of the member, as another device would, not the copy `member`
  // acts with.
  void storeMember(const ActingContext& member, const std::function<void(Json& record)>& change) {
    Json members = store->get("storesAdmins", "store-1").data();
    for (Json& record : members["adminsDetails"])
      if (record["details"]["email"] == member.adminEmail()) change(record);
    store->set("storesAdmins", "store-1", members);
  }
  void storeSwitch(const char* name, bool on) {
    store->update("storesAdmins", "store-1", {cloud::FieldChange::set(name, on)});
  }
  boost::asio::io_context io;
  std::unique_ptr<cloud::DocumentStore> store = cloud::openDocumentStore("sqlite::memory:", {}, io);
  std::int64_t now = 1700000000000;
  ActingContext waiter{"store-1", false, adminRecord(1, "amina@duka.ke", "Amina", false), nullptr, [this] { return now; }};
  ActingContext supervisor{"store-1", false, adminRecord(0, "juma@duka.ke", "Juma", true), nullptr, [this] { return now; }};

  // A tracked item with `stock` received, stored and loaded.
  const Json& tracked(const char* id, double stock, Json links = Json::array()) {
    Json item = {{"id", id}, {"name", id}, {"storeID", "store-1"}, {"trackStock", true}, {"type", "track stock"},
                 {"active", true}, {"stocks", {{{"stockID", "in"}, {"quantity", stock}, {"buyingPrice", 10}, {"time", 1}}}},
                 {"sales", Json::array()}, {"linkedItems", std::move(links)}};
    store->set("items", id, item);
    loaded.push_back(std::move(item));
    return loaded.back();
  }
  Catalogue catalogue() const {
    return Catalogue([this](std::string_view id) -> const Json* {
      for (const Json& item : loaded)
        if (text(item, "id") == id) return &item;
      return nullptr;
    }, Reservations());
  }
  double stockOf(const std::string& id) { return calcStocks(store->get("items", id).data()); }
  std::size_t ledgerSize() { return store->query(cloud::Query("stocks")).size(); }

  // A new, unsaved bill of the admin; one bill per second keeps invoice numbers apart.
  Json unsavedBill(const ActingContext& owner) {
    now += 1000;
    return newBill(owner);
  }
  // An open bill of the admin, stored with these lines; returned with its id.
  Json storedBill(const ActingContext& owner, Json cart, Json extra = Json::object()) {
    Json bill = unsavedBill(owner);
    bill["cart"] = std::move(cart);
    for (auto& [name, value] : extra.items()) bill[name] = value;
    bill["id"] = store->add("bills", bill);
    return bill;
  }
  Json stored(const std::string& billId) {
    const cloud::Document doc = store->get("bills", billId);
    if (!doc.exists) return nullptr;
    Json bill = doc.data();
    bill["id"] = billId;
    return bill;
  }
  std::vector<Json> all(const char* collection) {
    std::vector<Json> documents;
    for (const auto& doc : store->query(cloud::Query(collection))) documents.push_back(doc.data());
    return documents;
  }
  std::vector<std::string> logActions() {
    std::vector<std::string> actions;
    for (const Json& log : all("logs")) actions.push_back(text(log["theLog"], "action"));
    return actions;
  }
  // The store's open bills as the live list holds them.
  RecordList openBills() {
    openBillCopies.clear();
    openBillPointers.clear();
    for (const auto& doc : store->query(cloud::Query("bills").where("active", "==", true))) {
      Json bill = doc.data();
      bill["id"] = doc.id;
      openBillCopies.push_back(std::move(bill));
    }
    for (const Json& bill : openBillCopies) openBillPointers.push_back(&bill);
    return RecordList(openBillPointers);
  }
  // The open bills as a list, for Reservations.
  Json openBillLists() {
    Json list = Json::array();
    for (const Json& bill : openBills()) list.push_back(bill);
    return list;
  }
  static std::vector<double> quantities(const Json& bill) {
    std::vector<double> all;
    for (const Json& line : bill["cart"]) all.push_back(num(line, "orderQuantity"));
    return all;
  }

  std::deque<Json> loaded;  // stays put as items are added, so the catalogue may point into it

 private:
  std::deque<Json> openBillCopies;
  RecordList::Records openBillPointers;
};

}  // namespace vendrika::testing
