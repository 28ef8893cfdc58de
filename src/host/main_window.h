#pragma once
// The window "main": title "vendrika", 800x700, platform defaults otherwise, filled by a web
// view with a persistent profile (the desktop stays one device across runs) and the bridge.
#include "src/host/bridge.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>

namespace vendrika::host {

class MainWindow {
 public:
  // Shows the window loading `origin`'s entry document; the web view keeps its data under
  // `dataDir`. Destroying the window (closing it) ends gtk_main().
  MainWindow(const std::filesystem::path& dataDir, const std::string& origin);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Closes the window as its close button does.
  void close();

 private:
  GtkWindow* window_;
  WebKitWebView* view_;
  Bridge bridge_;
};

}  // namespace vendrika::host
