// The activity page: the short date-and-time form, one card per log entry newest first, the
// warning colour for weighty actions, and the training log in training mode.
#include "tests/ui/app_root_page.h"
#include "tests/ui/nairobi_time.h"
#include "ui/backoffice/short_date_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <regex>

using namespace vendrika;
using namespace vendrika::testing;

namespace {

// Builds an entry in the stored shape: the store's id on the outside, the action itself nested
// under `theLog`. `time` is in milliseconds since 1970.
Json logDocument(const std::string& storeId, const std::string& action, const std::string& details,
                 std::int64_t time, int code) {
  return Json{{"storeID", storeId},
              {"archived", true},
              {"active", false},
              {"theLog",
               {{"action", action}, {"details", details}, {"time", time}, {"admin", kOwnerEmail}, {"logStatusCode", code}}}};
}

// The activity cards in page order: time, admin, colour class and line.
struct Card {
  std::string time, admin, colour, line;
};
std::vector<Card> cardsOf(const std::string& html) {
  // Matches the card's markup exactly, so a renamed class or a changed nesting gives no cards
  // rather than wrong ones. Each capture stops at the next tag, and the text is taken as it stands
  // in the HTML.
  const std::regex card(
      "<span class=\"activity-time\">([^<]*)</span><span class=\"activity-admin\">([^<]*)</span></div>"
      "<p class=\"activity-text (color-[a-z]+)\">([^<]*)</p>");
  std::vector<Card> cards;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), card); it != std::sregex_iterator(); ++it)
    cards.push_back({(*it)[1], (*it)[2], (*it)[3], (*it)[4]});
  return cards;
}

}  // namespace

TEST(ShortDateTime, MonthDayYearAndTwelveHourClock) {
  // Kept alive for the whole test, as the expected texts are in Nairobi time, three hours ahead of
  // UTC: 1714995000000 is 11:30 UTC and shows as 2:30 PM.
  NairobiTime nairobi;
  struct Case {
    std::int64_t ms;
    std::string shown;
  };
  // In the last case -10800500 ms is half a second before local midnight. Rounding down gives
  // 11:59 PM on 31 December 1969, while cutting towards zero would give midnight on 1 January
  // 1970.
  for (const Case& c : std::vector<Case>{
           {1714995000000, "5/6/24, 2:30 PM"},
           {1735592700000, "12/31/24, 12:05 AM"},   // just after midnight
           {1735722000000, "1/1/25, 12:00 PM"},     // noon
           {1230876420999, "1/2/09, 9:07 AM"},      // the year keeps two digits; seconds drop
           {-10800500, "12/31/69, 11:59 PM"},       // before 1970 still rounds to the past
       }) {
    EXPECT_EQ(shortDateTime(c.ms), c.shown) << c.ms;
  }
}

TEST(ShortDateTime, ClientTransactionsPutTheDayFirstAndHyphenTheHalfOfTheDay) {
  NairobiTime nairobi;
  // The same moment as "5/6/24, 2:30 PM" above, with day and month swapped, no comma, and a hyphen
  // before PM.
  EXPECT_EQ(dayMonthTime(1714995000000), "6/5/24 2:30-PM");
  EXPECT_EQ(dayMonthTime(1735592700000), "31/12/24 12:05-AM");
  EXPECT_EQ(dayMonthTime(1735722000000), "1/1/25 12:00-PM");
}

TEST(ActivitiesPage, CardsNewestFirstWithWarningsInTheDangerColour) {
  NairobiTime nairobi;
  AppFixture app;
  shell::AppRoot& root = startAppRoot(app, "/activities");
  signInToStore(app, root);
  const std::int64_t t = 1714995000000;
  // Entries go in oldest first, one minute apart, so the page has to reverse them: the first shows
  // 2:30 PM, the fourth 2:33 PM.
  app.store().add("logs", logDocument(kStoreId, "Added an unique item", " added Chapati", t, 1));
  app.store().add("logs", logDocument(kStoreId, "Deleted unsettled bill", "customer left", t + 60000, 9));
  app.store().add("logs", logDocument(kStoreId, "Adjusted stock to march current status",
                                      "Adjusted stock of Soda to 4 from  6  ", t + 120000, 6));
  app.store().add("logs", logDocument(kStoreId, "Deleting an already confirmed order", "spilt", t + 180000, 5));
  // This is the newest entry of all, so it would be the first card if the page did not keep to its
  // own store.
  app.store().add("logs", logDocument("another-store", "Deleted unsettled bill", "not ours", t + 240000, 9));
  app.settle();

  const auto cards = cardsOf(app.session.html());
  // Stops the test here on a wrong count, because the lines below index four cards.
  ASSERT_EQ(cards.size(), 4u);
  EXPECT_EQ(cards[0].time, "5/6/24, 2:33 PM");
  EXPECT_EQ(cards[0].admin, kOwnerEmail);
  EXPECT_EQ(cards[0].line, "Deleting an already confirmed order - spilt");
  // The line is the action, " - " and the details, with their spaces kept. Details that begin with
  // a space therefore leave two after the hyphen, as in the last card.
  EXPECT_EQ(cards[1].line, "Adjusted stock to march current status - Adjusted stock of Soda to 4 from  6  ");
  EXPECT_EQ(cards[2].line, "Deleted unsettled bill - customer left");
  EXPECT_EQ(cards[3].time, "5/6/24, 2:30 PM");
  EXPECT_EQ(cards[3].line, "Added an unique item -  added Chapati");
  // In page order, newest first: the added item, oldest and so last, is the one without the danger
  // colour.
  const std::vector<std::string> colours = {"color-danger", "color-danger", "color-danger", "color-secondary"};
  for (std::size_t i = 0; i < cards.size(); ++i) EXPECT_EQ(cards[i].colour, colours[i]) << i;
  EXPECT_NE(app.session.html().find("<h1 class=\"page-title\">NOTIFICATION</h1>"), std::string::npos);
}

TEST(ActivitiesPage, TrainingModeListsTheTrainingLog) {
  NairobiTime nairobi;
  AppFixture app;
  shell::AppRoot& root = startAppRoot(app, "/activities");
  // Stored on the device before signing in, under "store" followed by the store's id, so that the
  // flag is already on right after sign-in, as checked below.
  root.store().deviceSet(std::string("store") + kStoreId, Json{{"trainingMode", true}});
  signInToStore(app, root);
  ASSERT_TRUE(root.store().isTrainingMode);
  // Both entries have the same store and time, so what decides which one shows is the collection
  // it is in.
  app.store().add("logs", logDocument(kStoreId, "Deleted unsettled bill", "real bill", 1714995000000, 9));
  app.store().add("training-logs", logDocument(kStoreId, "Added an unique item", " added Mandazi", 1714995000000, 1));
  app.settle();

  const auto cards = cardsOf(app.session.html());
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0].line, "Added an unique item -  added Mandazi");
  EXPECT_EQ(cards[0].colour, "color-secondary");
  // In training mode the page header takes the danger colour as well.
  EXPECT_NE(app.session.html().find("page-header color-danger"), std::string::npos);
}

TEST(ActivitiesPage, SaysSoWhileThereIsNothingToShow) {
  NairobiTime nairobi;
  AppFixture app;
  shell::AppRoot& root = startAppRoot(app, "/activities");
  signInToStore(app, root);
  const std::string none = "No activity has been recorded in this store yet.";
  EXPECT_NE(app.session.html().find(none), std::string::npos);
  EXPECT_TRUE(cardsOf(app.session.html()).empty());

  // Added while the page is open: the card must appear and the message go without the page being
  // opened again.
  app.store().add("logs", logDocument(kStoreId, "Added an unique item", " added Chapati", 1714995000000, 1));
  app.settle();
  EXPECT_EQ(cardsOf(app.session.html()).size(), 1u);
  EXPECT_EQ(app.session.html().find(none), std::string::npos);
}
