/*
 * Turns the session's address into the page on screen. The constructor and the route listener both
 * go through follow(), which either redirects or stores the route. render() then compares that
 * route and the acting member with those the current page was built for, and builds a new page
 * when either differs. A locked store ends render() before any of this.
 */
#include "ui/shell/app_root.h"

#include "ui/backoffice/accounting_page.h"
#include "ui/backoffice/activities_page.h"
#include "ui/backoffice/archives_page.h"
#include "ui/backoffice/clients_page.h"
#include "ui/backoffice/dashboard_page.h"
#include "ui/catalogue/pages/items_page.h"
#include "ui/kit/page_header.h"
#include "ui/printing/pages/printer_settings_page.h"
#include "ui/sales/pages/sale_page.h"
#include "ui/settings/participants_page.h"
#include "ui/settings/my_store_page.h"
#include "ui/settings/settings_page.h"
#include "ui/settings/device_page.h"
#include "ui/settings/my_profile_page.h"

namespace vendrika::shell {

namespace {
std::unique_ptr<runtime::Component> makePage(const Route& route, runtime::Session& session,
                                             StoreContext& store) {
  if (route.page == "accounting") return std::make_unique<AccountingPage>(session, store);
  if (route.page == "activities") return std::make_unique<ActivitiesPage>(session, store);
  if (route.page == "archives") {
    const auto viewPoint = route.params.find("viewPoint");
    // An address without viewPoint gives the page an empty string.
    return std::make_unique<ArchivesPage>(session, store, viewPoint == route.params.end() ? "" : viewPoint->second);
  }
  if (route.page == "dashboard") return std::make_unique<DashboardPage>(session, store);
  if (route.page == "clients") return std::make_unique<ClientsPage>(session, store);
  if (route.page == "items") return std::make_unique<ItemsPage>(session, store);
  if (route.page == "participants") return std::make_unique<ParticipantsPage>(session, store);
  if (route.page == "sale") return std::make_unique<SalePage>(session, store);
  if (route.page == "settings") return std::make_unique<SettingsPage>(session, store);
  if (route.page == "my-store") return std::make_unique<MyStorePage>(session, store);
  if (route.page == "device") return std::make_unique<DevicePage>(session, store);
  if (route.page == "printer-settings") return std::make_unique<printing::PrinterSettingsPage>(session, store);
  if (route.page == "my-profile") return std::make_unique<MyProfilePage>(session, store);
  // Addresses of no page were sent to the sale page when they were resolved.
  return std::make_unique<SalePage>(session, store);
}
}  // namespace

AppRoot::AppRoot(runtime::Session& session, AppServices& services)
    : Component(session), store_(session, services),
      menu_(session, store_),
      login_(session, store_),
      selectStore_(session, store_),
      newStore_(session, store_),
      lockScreen_(session, store_) {
  handle(kit::kOpenMenuHandler, [this](const runtime::Event&) { menu_.open(); });
  routeListener_ = session.router().listen([this](const runtime::Url& url) { follow(url); });
  // The destructor does not unregister the activity callback, so it holds only a weak pointer:
  // once alive_ is gone with this object, lock() gives null and store_ is left untouched.
  std::weak_ptr<bool> alive = alive_;
  session.onActivity([this, alive] {
    if (alive.lock()) store_.lastActivity = store_.now();
  });
  // The listener hears later navigation only, so the address already open is followed here. It
  // must be registered first: a redirect leaves route_ unset and relies on the listener to bring
  // the new address back.
  follow(session.router().current());
}

AppRoot::~AppRoot() {
  *alive_ = false;
  session().router().unlisten(routeListener_);
}

void AppRoot::follow(const runtime::Url& url) {
  Route next = resolveRoute(url.path);
  if (!next.redirectTo.empty()) {
    // Copying the whole address changes the path alone and keeps its other parts.
    runtime::Url target = url;
    target.path = next.redirectTo;
    session().router().navigate(target.str(), {.replace = true, .redirect = true});
    return;
  }
  route_ = std::move(next);
}

void AppRoot::render(runtime::Html& html) {
  if (store_.isPinModelOpen) {
    // Nothing but the lock screen is drawn, so nothing else can be reached. The page is kept for
    // the member who locked; another member gets a fresh one (or their saved state back).
    menu_.close();
    html.el("div", {{"class", "app-root"}}, [&] { html.mount(lockScreen_, "lock"); });
    return;
  }
  // Builds on the first draw, on a new route, or when the member count has moved: a page built at
  // count 2 is replaced at count 3 even on the same route. Otherwise the page and its state are
  // kept.
  if (!page_ || pageRoute_ != route_ || pageMember_ != store_.actingMemberChanges()) {
    pageMember_ = store_.actingMemberChanges();
    // The new scope is set before makePage(), so whatever the page's constructor opens already
    // belongs to it.
    pageScope_ = std::make_shared<const bool>(true);
    store_.corvane.setPageScope(pageScope_);
    // The new page is constructed before the assignment destroys the old one, so both exist for a
    // moment and the old destructor runs last.
    page_ = makePage(route_, session(), store_);
    pageRoute_ = route_;
  }
  // Comes after the build, so that a page made in this draw already exists when the state is
  // delivered.
  store_.deliverRecoveredState();
  html.el("div", {{"class", "app-root"}}, [&] {
    html.el("main", {{"class", "page-outlet"}}, [&] {
      html.mount(*page_, route_.page);
    });
    html.mount(menu_, "menu");
    // Later dialogs stand over earlier ones: a store list that follows a new store covers it,
    // and a sign-out's sign-in covers both.
    html.mount(newStore_, "new-store");
    html.mount(selectStore_, "select");
    html.mount(login_, "login");
    html.mount(lockScreen_, "lock");
  });
}

std::unique_ptr<runtime::Component> makeAppRoot(runtime::Session& session, AppServices& services) {
  return std::make_unique<AppRoot>(session, services);
}

}  // namespace vendrika::shell
