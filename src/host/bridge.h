#pragma once
// The script bridge of the main window: defines the bridge objects in each page of the
// server's origin before the page's scripts run, and answers the page's native calls.
#include <webkit2/webkit2.h>

#include <string>

namespace vendrika::host {

class Bridge {
 public:
  // Puts the bridge into pages of `origin` ("http://127.0.0.1:PORT") shown by `view`; the
  // window commands act on `window`. Both must outlive the bridge's use (the window owns them).
  Bridge(WebKitWebView* view, GtkWindow* window, std::string origin);
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

 private:
  static void onMessage(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self);
  void handle(JSCValue* message);
  bool showsOwnPage() const;

  WebKitWebView* view_;
  GtkWindow* window_;
  std::string origin_;
};

}  // namespace vendrika::host
