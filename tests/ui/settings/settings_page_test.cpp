// The settings page: the links each member may follow, in their order, and the medium date
// form the account dialog shows.
#include "tests/ui/settings/store_page_fixture.h"
#include "ui/common/date_string.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

using namespace vendrika;
using namespace vendrika::testing;

namespace {

// The titles of the settings links in page order.
std::vector<std::string> linksOf(const std::string& html) {
  const std::regex title("<span class=\"settings-link-title\">([^<]*)</span>");
  std::vector<std::string> titles;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), title); it != std::sregex_iterator(); ++it)
    titles.push_back((*it)[1]);
  return titles;
}

}  // namespace

TEST(SettingsPage, LinksByRight) {
  StorePage page("/settings");
  const std::vector<std::string> all = {"Device", "Store", "Participants", "My Profile", "Printer"};
  EXPECT_EQ(linksOf(page.html()), all) << "the owner, signed in on this device";
  EXPECT_NE(page.html().find("<h1 class=\"page-title\">settings</h1>"), std::string::npos);

  // In multi-user mode the cashier unlocked the owner's device: not their device, not their store.
  page.actAs(cashierRecord());
  EXPECT_EQ(linksOf(page.html()), (std::vector<std::string>{"Participants", "My Profile", "Printer"}));
  // A link the cashier is not shown is not followed either.
  page.app.session.fireOn("root/settings", "openSetting", {"/settings/my-store", "", "", false});
  EXPECT_EQ(page.app.session.url(), "/settings");

  page.app.session.fire("openSetting", "/settings/participants");
  EXPECT_EQ(page.app.session.url(), "/settings/participants");
}

TEST(SettingsPage, TheCashierSignedInSeesTheDeviceLinkButNotTheStore) {
  StorePage page("/settings");
  page.root.store().signedInUser->email = kCashierEmail;
  page.actAs(cashierRecord());
  EXPECT_EQ(linksOf(page.html()), (std::vector<std::string>{"Device", "Participants", "My Profile", "Printer"}));
  page.app.session.browse("/settings/my-store");
  EXPECT_EQ(page.html().find("Store's Profile"), std::string::npos);
  EXPECT_NE(page.html().find("<h1 class=\"page-title\">Store</h1>"), std::string::npos) << "the header stays";
}

TEST(MediumDateTime, MonthDayYearAndSeconds) {
  const char* saved = std::getenv("TZ");
  const std::string restore = saved ? saved : "";
  setenv("TZ", "Africa/Nairobi", 1);
  tzset();
  EXPECT_EQ(util::mediumDateTime(1714995005000), "May 6, 2024, 2:30:05 PM");
  EXPECT_EQ(util::mediumDateTime(1735592700000), "Dec 31, 2024, 12:05:00 AM");
  if (saved) setenv("TZ", restore.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}
