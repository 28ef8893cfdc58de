#include "src/host/desktop.h"

#include "src/host/main_window.h"
#include "src/host/server_thread.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <utility>

namespace vendrika::host {
namespace {

// A termination request closes the window like its close button, so the server still stops
// cleanly.
gboolean closeWindow(gpointer window) {
  static_cast<MainWindow*>(window)->close();
  return G_SOURCE_REMOVE;
}

}  // namespace

int runDesktop() {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "vendrika: no display available; run vendrika-server and open it in a browser\n");
    return 1;
  }
  try {
    // $XDG_DATA_HOME/vendrika, or ~/.local/share/vendrika
    const std::filesystem::path dataDir = std::filesystem::path(g_get_user_data_dir()) / "vendrika";
    std::filesystem::create_directories(dataDir);
    server::ServerOptions options;
    options.listenAddress = "127.0.0.1";
    options.port = 0;
    options.dataDir = dataDir;
    ServerThread server(std::move(options));
    MainWindow window(dataDir, server.origin());
    g_unix_signal_add(SIGTERM, closeWindow, &window);
    g_unix_signal_add(SIGINT, closeWindow, &window);
    gtk_main();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vendrika: %s\n", e.what());
    return 1;
  }
}

}  // namespace vendrika::host
