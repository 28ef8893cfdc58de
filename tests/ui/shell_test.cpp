// The application shell: the route table and its redirects, the page outlet, the side menu
// (highlighting, user modes, store and admin, full screen) and activity for the idle lock.
#include "tests/ui/app_root_page.h"
#include "ui/shell/routes.h"

#include <gtest/gtest.h>

#include <regex>

using namespace vendrika;
using namespace vendrika::testing;
using shell::resolveRoute;

namespace {

// The opening tag of the menu button that opens `route`.
std::string entryTag(const std::string& html, const std::string& route) {
  // The match holds iterators into `html`, and `m.str()` copies the text out, so the returned tag
  // stays valid after the caller's html is gone.
  std::smatch m;
  // The route goes into the pattern unescaped, so a route with regex characters would match more
  // than itself. `[^>]*` keeps the match inside one tag, and the quote after the route stops
  // "/sale" from matching a longer address.
  const std::regex tag("<button[^>]*data-arg=\"" + route + "\"[^>]*>");
  // With no match the result is empty, so a search in it finds nothing and the caller's check
  // fails instead of reading a bad position.
  return std::regex_search(html, m, tag) ? m.str() : "";
}

// Counts the places where `part` starts. The search moves on by one character, so overlapping
// finds count too: "aa" occurs twice in "aaa".
int count(const std::string& html, const std::string& part) {
  int n = 0;
  for (auto at = html.find(part); at != std::string::npos; at = html.find(part, at + 1)) ++n;
  return n;
}

// Searches the sent commands from the newest back and stops at the first one that changes the
// browser history, skipping other kinds. The result joins command and address, such as "replace
// /items", so one comparison checks both; it is empty when no such command was sent.
std::string lastHistoryCommand(AppFixture& app) {
  for (auto it = app.session.commands().rbegin(); it != app.session.commands().rend(); ++it) {
    const std::string cmd = (*it)["cmd"];
    if (cmd == "push" || cmd == "replace") return cmd + " " + std::string((*it)["url"]);
  }
  return "";
}

}  // namespace

// Resolves plain paths without a running application. A redirect already names the page it leads
// to: "/items/42" gives page "sale" together with redirectTo "/sale", while a direct match leaves
// redirectTo empty.
TEST(Routes, MatchInOrderWithRedirects) {
  struct Case {
    std::string path, page;
    std::map<std::string, std::string> params;
    std::string redirectTo;
  };
  // The rows fix the edges of the matching: case counts ("/Items" is unknown), one trailing slash
  // is accepted, and an unknown child of "/settings" falls back to "/settings". A path one level
  // deeper, such as "/settings/device/more", goes to "/sale" instead. "/archives" takes one
  // further segment as `viewPoint`, and a second one makes the path unknown.
  const std::vector<Case> cases = {
      {"/", "sale", {}, "/sale"},
      {"", "sale", {}, "/sale"},
      {"/nothing", "sale", {}, "/sale"},
      {"/Items", "sale", {}, "/sale"},
      {"/items", "items", {}, ""},
      {"/items/", "items", {}, ""},
      {"/items/42", "sale", {}, "/sale"},
      {"/sale", "sale", {}, ""},
      {"/accounting", "accounting", {}, ""},
      {"/activities", "activities", {}, ""},
      {"/clients", "clients", {}, ""},
      {"/dashboard", "dashboard", {}, ""},
      {"/archives", "archives", {}, ""},
      {"/archives/bills", "archives", {{"viewPoint", "bills"}}, ""},
      {"/archives/trash", "archives", {{"viewPoint", "trash"}}, ""},
      {"/archives/bills/2", "sale", {}, "/sale"},
      {"/settings", "settings", {}, ""},
      {"/settings/my-profile", "my-profile", {}, ""},
      {"/settings/device", "device", {}, ""},
      {"/settings/printer-settings", "printer-settings", {}, ""},
      {"/settings/my-store", "my-store", {}, ""},
      {"/settings/participants", "participants", {}, ""},
      {"/settings/nothing", "settings", {}, "/settings"},
      {"/settings/device/more", "sale", {}, "/sale"},
      {"/device", "sale", {}, "/sale"},
  };
  for (const auto& c : cases) {
    const shell::Route route = resolveRoute(c.path);
    EXPECT_EQ(route.page, c.page) << c.path;
    EXPECT_EQ(route.params, c.params) << c.path;
    EXPECT_EQ(route.redirectTo, c.redirectTo) << c.path;
  }
}

// Follows redirects through the running shell: the address, the history command, the resolved
// route and the drawn page must agree. Replacing, not pushing, keeps the redirecting address out
// of the browser's history, so going back does not land on it again.
TEST(Shell, RedirectsReplaceTheAddressAndShowTheirPage) {
  AppFixture app;
  shell::AppRoot& root = startAppRoot(app, "/?table=4");
  // The query survives the redirect: only the path "/" becomes "/sale", and "?table=4" stays.
  EXPECT_EQ(app.session.url(), "/sale?table=4");
  EXPECT_EQ(lastHistoryCommand(app), "replace /sale?table=4");
  EXPECT_NE(app.session.html().find("data-c=\"root/sale\""), std::string::npos);

  // `browsed` is the address asked for and `url` the one that must remain, so the two differ only
  // in the rows that redirect.
  struct Case {
    std::string browsed, url, page;
  };
  for (const Case& c : std::vector<Case>{{"/nothing", "/sale", "sale"},
                                         {"/settings/nothing", "/settings", "settings"},
                                         {"/settings/device", "/settings/device", "device"},
                                         {"/archives/bills", "/archives/bills", "archives"}}) {
    app.session.browse(c.browsed);
    EXPECT_EQ(app.session.url(), c.url) << c.browsed;
    EXPECT_EQ(root.route().page, c.page) << c.browsed;
    EXPECT_NE(app.session.html().find("data-c=\"root/" + c.page + "\""), std::string::npos) << c.browsed;
  }
  // The route is still that of the loop's last row, "/archives/bills". Adding a row after it would
  // break this check, and `at` throws when the parameter is absent.
  EXPECT_EQ(root.route().params.at("viewPoint"), "bills");
  app.session.browse("/accounting");
  EXPECT_NE(app.session.html().find("<app-accounting"), std::string::npos);
}

// Takes the menu through opening, choosing and closing. The highlight follows a choice made in the
// menu, not the page on show: the sale page is open after the start, yet its entry is not
// highlighted.
TEST(Shell, MenuHighlightsTheChosenEntryAndClosesOnChoice) {
  AppFixture app;
  startAppRoot(app, "/");
  EXPECT_EQ(app.session.html().find("side-menu"), std::string::npos);  // closed until asked

  // The page's menu button names the component its click goes to, as the client reads it.
  std::smatch button;
  // The html needs a named string because `button` keeps iterators into it; `std::regex_search`
  // does not accept a temporary string together with match results.
  const std::string page = app.session.html();
  const std::regex menuButton("<button class=\"icon-button menu-button\"[^>]*data-c=\"([^\"]+)\" data-on=\"click:openMenu\"");
  ASSERT_TRUE(std::regex_search(page, button, menuButton));
  // Sends the click as the raw client message, aimed at the component id captured from the
  // button's data-c. A button that names the wrong component therefore fails here, which calling
  // the handler directly would not show.
  app.session.session().receive(nlohmann::json{{"t", "event"}, {"c", button[1].str()}, {"h", "openMenu"}}.dump());
  std::string html = app.session.html();
  ASSERT_NE(html.find("side-menu"), std::string::npos);
  // Right after start ("/" redirected to the sale page) nothing is highlighted.
  EXPECT_EQ(count(html, "menu-entry color-corvane-grey"), 0);
  // The sale entry is present in the light colour, so the count of zero grey entries above does
  // not come from a missing menu.
  EXPECT_NE(entryTag(html, "/sale").find("menu-entry color-corvane-light"), std::string::npos);

  app.session.fire("openPage", "/items");
  EXPECT_EQ(app.session.url(), "/items");
  // Choosing an entry replaces the current history entry instead of adding one.
  EXPECT_EQ(lastHistoryCommand(app), "replace /items");
  EXPECT_EQ(app.session.html().find("side-menu"), std::string::npos);

  app.session.fire("openMenu");
  html = app.session.html();
  EXPECT_NE(entryTag(html, "/items").find("menu-entry color-corvane-grey"), std::string::npos);
  // Together with the check before it, this proves that "/items" is the only highlighted entry.
  EXPECT_EQ(count(html, "menu-entry color-corvane-grey"), 1);

  // The backdrop closes it too; an address that is not a menu entry goes nowhere.
  app.session.fire("openPage", "/settings/device");
  // "/settings/device" is a valid route, as the route table shows, but the menu has no entry for
  // it, so the address stays at the last choice.
  EXPECT_EQ(app.session.url(), "/items");
  app.session.fire("closeMenu");
  EXPECT_EQ(app.session.html().find("side-menu"), std::string::npos);
}

// Each search starts where the previous title was found, so a title that comes too early in the
// html is not found and the test stops there, naming it. The angle brackets pin the whole text of
// an element, so a longer text containing the word does not count.
TEST(Shell, MenuEntriesInOrderWithTheirTexts) {
  AppFixture app;
  startAppRoot(app);
  app.session.fire("openMenu");
  const std::string html = app.session.html();
  std::size_t at = 0;
  for (const char* title : {">SALE<", ">ITEMS<", ">CLIENTS<", ">ACCOUNTING<", ">SETTINGS<", ">NOTIFICATION<",
                            ">DASHBOARD<", ">CHANGE STORE<"}) {
    auto found = html.find(title, at);
    ASSERT_NE(found, std::string::npos) << title;
    at = found;
  }
}

// The lock screen setting alone switches the menu between two forms: without it there are store
// change and logout, with it only the lock chip. The menu stays open while the setting changes, so
// the second html shows the same menu drawn again.
TEST(Shell, UserModeDecidesChangeStoreLogoutOrTheLockChip) {
  AppFixture app;
  shell::AppRoot& root = startAppRoot(app);
  app.session.fire("openMenu");
  std::string html = app.session.html();
  EXPECT_NE(html.find("CHANGE STORE"), std::string::npos);
  EXPECT_NE(html.find("logout-chip"), std::string::npos);
  EXPECT_EQ(html.find("lock-chip"), std::string::npos);

  root.store().storeOfflineSettings["lockScreen"] = true;
  root.store().lastActivity = app.session.clock().now() - 13'000;  // 17 s of the default 30 left
  html = app.session.html();
  EXPECT_EQ(html.find("CHANGE STORE"), std::string::npos);
  EXPECT_EQ(html.find("logout-chip"), std::string::npos);
  EXPECT_NE(html.find("lock-chip"), std::string::npos);
  // The chip shows the whole seconds left until the lock: 30 less the 13 already idle is 17.
  EXPECT_NE(html.find("data-held=\"0\">17</span>"), std::string::npos);

  // The chip locks: the menu closes and the lock screen opens.
  app.session.fireOn("root/menu", "lock", {});
  // The lock action changes two things at once, the flag of the lock screen and the open menu, and
  // both are checked.
  EXPECT_TRUE(root.store().isPinModelOpen);
  EXPECT_EQ(app.session.html().find("side-menu"), std::string::npos);
}

// The menu only raises the flag of the store selection and closes itself; choosing a store is left
// to that dialog.
TEST(Shell, ChangeStoreOpensTheStoreSelectionAndClosesTheMenu) {
  AppFixture app;
  shell::AppRoot& root = startAppRoot(app);
  app.session.fire("openMenu");
  app.session.fireOn("root/menu", "changeStore", {});
  EXPECT_TRUE(root.store().isSelectStoreModalOpen);
  EXPECT_EQ(app.session.html().find("side-menu"), std::string::npos);
}

TEST(Shell, MenuShowsTheStoreAndTheActingAdmin) {
  AppFixture app;
  shell::AppRoot& root = startAppRoot(app);
  signInToStore(app, root);
  // Without an operating store and an admin object the menu has nothing to show for either, so the
  // test stops here instead of failing on each text.
  ASSERT_TRUE(root.store().hasOperatingStore());
  ASSERT_TRUE(root.store().admin.is_object());
  app.session.fire("openMenu");
  std::string html = app.session.html();
  EXPECT_NE(html.find(">Mama Wanjiru Shop<"), std::string::npos);
  EXPECT_NE(html.find(">@mama_wanjiru<"), std::string::npos);
  EXPECT_NE(html.find("store-logo store-logo-large"), std::string::npos);  // no logo: the shop front
  EXPECT_NE(html.find(std::string(">") + kOwnerEmail + "<"), std::string::npos);

  // The change goes to the stored record, not to the page's state. Settling lets it reach the open
  // menu, which must then draw the small picture.
  app.store().update("stores", kStoreId, {cloud::FieldChange::set("logo", {{"big", "/files/b"}, {"small", "/files/s"}})});
  app.settle();
  html = app.session.html();
  EXPECT_NE(html.find("<img class=\"store-logo\" src=\"/files/s\""), std::string::npos);
  // Setting the field replaces the whole logo object, so "small" is gone. The menu then goes back
  // to the icon and does not use the big picture in its place.
  app.store().update("stores", kStoreId, {cloud::FieldChange::set("logo", {{"big", "/files/b"}})});
  app.settle();
  html = app.session.html();
  EXPECT_EQ(html.find("src=\"/files/s\""), std::string::npos);
  EXPECT_NE(html.find("class=\"icon store-logo\""), std::string::npos);

  app.session.fire("openProfile");
  EXPECT_EQ(app.session.url(), "/settings/my-profile");
  EXPECT_EQ(root.route().page, "my-profile");
  EXPECT_EQ(lastHistoryCommand(app), "replace /settings/my-profile");
}

// Both a menu page and "/activities" are tried, each in a fresh application, so training mode set
// in one round cannot reach the next. The normal colour must also be gone, not merely joined by
// the danger colour.
TEST(Shell, HeaderTurnsToTheDangerColourInTrainingMode) {
  for (const char* url : {"/items", "/activities"}) {
    AppFixture app;
    shell::AppRoot& root = startAppRoot(app, url);
    EXPECT_NE(app.session.html().find("page-header color-corvane"), std::string::npos) << url;
    root.store().isTrainingMode = true;
    const std::string html = app.session.html();
    EXPECT_NE(html.find("page-header color-danger"), std::string::npos) << url;
    EXPECT_EQ(html.find("page-header color-corvane"), std::string::npos) << url;
  }
}

// The full screen flag changes only after the host confirms the request. Asking without a bridge,
// waiting for an answer and being refused all leave the flag as it was.
TEST(Shell, FullScreenFollowsOnlyTheHostsAnswer) {
  AppFixture app;
  shell::AppRoot& root = startAppRoot(app);
  app.session.fire("openMenu");
  app.session.fire("toggleFullScreen", "on");  // a browser: no desktop bridge
  EXPECT_FALSE(root.store().isFullScreen);

  app.session.session().receive(R"({"t":"bridge-present","present":true})");
  app.session.fire("toggleFullScreen", "on");
  // Read straight after the event, while the request is still the newest command. The copy keeps
  // its id for the answer below.
  const auto call = app.session.commands().back();
  ASSERT_EQ(call["cmd"], "bridge");
  EXPECT_EQ(call["name"], "set_fullscreen");
  EXPECT_EQ(call["args"]["fullscreen"], true);
  EXPECT_FALSE(root.store().isFullScreen);
  // The answer carries the id of the request, which is how the two are paired. Only after it is
  // handled does the flag turn true.
  app.session.session().receive(nlohmann::json{{"t", "bridge"}, {"id", call["id"]}, {"ok", true}}.dump());
  app.settle();
  EXPECT_TRUE(root.store().isFullScreen);
  EXPECT_NE(app.session.html().find("data-arg=\"off\""), std::string::npos);  // now the contract icon

  app.session.fire("toggleFullScreen", "off");
  const auto refused = app.session.commands().back();
  app.session.session().receive(
      nlohmann::json{{"t", "bridge"}, {"id", refused["id"]}, {"ok", false}, {"value", "denied"}}.dump());
  app.settle();
  // The request to leave was refused, so the state is still the confirmed one: full screen on.
  EXPECT_TRUE(root.store().isFullScreen);
}

TEST(Shell, ActivityOfTheUserIsTheLastActivity) {
  AppFixture app;
  shell::AppRoot& root = startAppRoot(app);
  // The clock moves first, so a time recorded at the start would be 5000 ms old and could not pass
  // for the time of this mouse movement.
  app.advance(5000);
  app.session.session().receive(R"({"t":"activity","kind":"mousemove"})");
  ASSERT_TRUE(root.store().lastActivity.has_value());
  EXPECT_EQ(*root.store().lastActivity, app.session.clock().now());
}

// All three dialogs are in the html from the start, and a flag decides whether each one carries
// `hidden`. Tests must therefore look for that attribute, since finding the element does not mean
// that it shows.
TEST(Shell, DialogsStandOverThePageByTheirFlags) {
  AppFixture app;
  shell::AppRoot& root = startAppRoot(app);
  // No account yet: the sign-in dialog covers the sale page; the other two wait hidden.
  ASSERT_TRUE(root.store().isLoginModalOpen);
  std::string html = app.session.html();
  EXPECT_NE(html.find("<app-login data-c=\"root/login\" class=\"auth-dialog\""), std::string::npos);
  EXPECT_NE(html.find("<app-select-store data-c=\"root/select\" hidden>"), std::string::npos);
  EXPECT_NE(html.find("<app-new-store data-c=\"root/new-store\" hidden>"), std::string::npos);
  // Equal layers stack in page order: the store list covers a new store it follows.
  EXPECT_LT(html.find("data-c=\"root/new-store\""), html.find("data-c=\"root/select\""));

  // Signing in hides the login dialog but keeps its element, and the sale page beneath it is still
  // there.
  signInToStore(app, root);
  html = app.session.html();
  EXPECT_NE(html.find("<app-login data-c=\"root/login\" hidden>"), std::string::npos);
  EXPECT_NE(html.find("data-c=\"root/sale\""), std::string::npos);
}
