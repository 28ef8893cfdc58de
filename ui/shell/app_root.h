#pragma once
// app-root: the frame of the UI. It owns the session's StoreContext, shows the page of the
// current route (redirecting addresses the routes send elsewhere), hosts the side menu and the
// full-screen dialogs, and counts the user's activity for the idle lock. While a shared device
// is locked only the lock screen is mounted: no page, menu or dialog can be reached under it.
#include "ui/context/app_services.h"
#include "ui/context/store_context.h"
#include "ui/context/login_dialog.h"
#include "ui/context/new_store_dialog.h"
#include "ui/context/select_store_dialog.h"
#include "ui/runtime/component.h"
#include "ui/shell/lock_screen.h"
#include "ui/shell/routes.h"
#include "ui/shell/side_menu.h"

#include <memory>

namespace vendrika::shell {

class AppRoot : public runtime::Component {
 public:
  AppRoot(runtime::Session& session, AppServices& services);
  ~AppRoot() override;

  void render(runtime::Html& html) override;

  StoreContext& store() { return store_; }
  const Route& route() const { return route_; }
  // The page of the route last drawn (null before the first render).
  runtime::Component* page() const { return page_.get(); }

 private:
  // Follows the address: a redirect replaces it, any other route becomes the current one.
  void follow(const runtime::Url& url);

  StoreContext store_;  // first in, last out: everything below uses it
  SideMenu menu_;
  // Always mounted; each shows itself by its flag on the store context.
  LoginDialog login_;
  SelectStoreDialog selectStore_;
  NewStoreDialog newStore_;
  LockScreen lockScreen_;
  Route route_;
  // The page is built when next drawn, never while a handler of the page it replaces may still
  // be running (a page that navigates away from itself).
  std::unique_ptr<runtime::Component> page_;
  Route pageRoute_;
  int pageMember_ = 0;  // the store context's acting-member changes the page was built for
  // Lives as long as the page: alerts the page left open do nothing once it is replaced.
  std::shared_ptr<const bool> pageScope_;
  int routeListener_ = -1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// What the server calls for every new page session.
std::unique_ptr<runtime::Component> makeAppRoot(runtime::Session& session, AppServices& services);

}  // namespace vendrika::shell
