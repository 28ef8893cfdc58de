#pragma once
// A store of items in memory, the store's members as the store holds them (`storesAdmins`) and a
// clock the test moves: what the catalogue's write tests write into and read back. The acting
// member is Amina, a clerk; what her device believes of her rights and what the store holds are
// set apart, as they are apart on a device that drew before her rights changed.
#include "ui/catalogue/acting_context.h"
#include "ui/cloud/store_factory.h"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vendrika::testing {

inline constexpr const char* kCatalogueStore = "store-1";
inline constexpr const char* kClerkEmail = "amina@duka.ke";
inline constexpr const char* kOwnerEmail = "wanjiru@duka.ke";

// A member's record of `adminsDetails` holding the rights named.
inline Json memberRecord(int id, const char* email, const std::vector<std::string>& rights, bool owner = false) {
  Json roles = Json::object();
  for (const std::string& right : rights) roles[right] = true;
  return {{"id", id}, {"owner", owner}, {"details", {{"email", email}, {"displayName", email}}}, {"roles", roles}};
}

class CatalogueStoreTest : public ::testing::Test {
 protected:
  CatalogueStoreTest() { storeClerk({"addStock", "countStock", "manageItems"}); }

  // The store's members: its owner, and the clerk holding `rights` (she is no member at all when
  // `member` is false).
  void storeClerk(const std::vector<std::string>& rights, bool member = true) {
    Json details = Json::array({memberRecord(0, kOwnerEmail, {}, true)});
    if (member) details.push_back(memberRecord(2, kClerkEmail, rights));
    store->set("storesAdmins", kCatalogueStore, {{"adminsDetails", details}});
  }
  // The clerk's device's copy of her record, which believes she holds every right.
  ActingContext clerkDevice() const {
    return {kCatalogueStore, false,
            memberRecord(2, kClerkEmail, {"addStock", "countStock", "manageItems", "readReports"}), nullptr,
            [this] { return now; }};
  }
  ActingContext ownerDevice() const {
    return {kCatalogueStore, false, memberRecord(0, kOwnerEmail, {}, true), nullptr, [this] { return now; }};
  }

  boost::asio::io_context io;
  std::unique_ptr<cloud::DocumentStore> store = cloud::openDocumentStore("sqlite::memory:", {}, io);
  std::int64_t now = 1700000000000;
  ActingContext context = clerkDevice();
};

}  // namespace vendrika::testing
