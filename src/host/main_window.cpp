/*
 * Builds the native window around a web view and starts loading the server's page. The constructor
 * creates the window, then the view inside it, then the bridge on both, and only afterwards loads
 * the address, so the scripts and handlers are in place for the first page. Destroying the window
 * quits the GTK main loop.
 */
#include "src/host/main_window.h"

#include "src/host/resources.h"
#include "src/host/test_hook.h"

namespace vendrika::host {
namespace {

GtkWindow* newWindow() {
  // GTK takes its own reference to the default icon, so the one owned here is released.
  GdkPixbuf* icon = windowIcon();
  gtk_window_set_default_icon(icon);
  g_object_unref(icon);
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, "vendrika");
  gtk_window_set_role(window, "main");
  gtk_window_set_default_size(window, 800, 700);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  return window;
}

// Data and cache stay in the user's data folder, cookies included: the server knows this
// window as one device by its cookie.
WebKitWebView* newWebView(GtkWindow* window, const std::filesystem::path& dataDir) {
  const std::filesystem::path data = dataDir / "webview";
  WebKitWebsiteDataManager* profile =
      webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                      (dataDir / "webview-cache").c_str(), nullptr);
  // Set before the view exists, so the first request already uses the stored cookies.
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(profile),
                                               (data / "cookies.sqlite").c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(profile);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Both properties can be set only at construction. The bridge and the test hook later fetch this
  // same content manager from the view.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  // The view keeps what it needs alive, so the local references are dropped.
  g_object_unref(content);
  g_object_unref(context);
  g_object_unref(profile);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  return view;
}

}  // namespace

// Members are initialised in their declaration order and each uses the ones before it, so
// reordering them in the class would pass on unset pointers.
MainWindow::MainWindow(const std::filesystem::path& dataDir, const std::string& origin)
    : window_(newWindow()), view_(newWebView(window_, dataDir)), bridge_(view_, window_, origin) {
  installTestHook(view_);
  webkit_web_view_load_uri(view_, (origin + "/").c_str());
  gtk_widget_show_all(GTK_WIDGET(window_));
}

// Nothing here handles the close request, so GTK's default destroys the window, which ends
// gtk_main().
void MainWindow::close() { gtk_window_close(window_); }

}  // namespace vendrika::host
