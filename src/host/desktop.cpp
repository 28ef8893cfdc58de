#include "src/host/desktop.h"

#include "src/host/main_window.h"
#include "src/host/server_thread.h"
#include "ui/cloud/atomic_file.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <utility>

namespace vendrika::host {
namespace {

// A termination request closes the window like its close button, so the server still stops
// cleanly.
gboolean closeWindow(gpointer window) {
  static_cast<MainWindow*>(window)->close();
  return G_SOURCE_REMOVE;
}

// The window's server keeps one loopback port from run to run (8080, or the first free one after
// it), so addresses in e-mails it sent, such as a password-reset link, still reach it after a
// restart.
constexpr const char* kPortFile = "desktop-port";
constexpr unsigned short kFirstPort = 8080;

unsigned short rememberedPort(const std::filesystem::path& dataDir) {
  std::ifstream in(dataDir / kPortFile);
  unsigned port = 0;
  if (in >> port && port >= 1024 && port <= 65535) return static_cast<unsigned short>(port);
  return kFirstPort;
}

void rememberPort(const std::filesystem::path& dataDir, unsigned short port) {
  try {
    cloud::writeFileAtomically(dataDir / kPortFile, std::to_string(port) + "\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vendrika: cannot remember the port: %s\n", e.what());
  }
}

}  // namespace

int runDesktop() {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "vendrika: no display available; run vendrika-server and open it in a browser\n");
    return 1;
  }
  try {
    // The same VENDRIKA_* settings as vendrika-server; the data folder defaults to
    // $XDG_DATA_HOME/vendrika, or ~/.local/share/vendrika.
    server::ServerOptions options = server::ServerOptions::fromEnvironment();
    std::filesystem::create_directories(options.dataDir);
    const std::filesystem::path dataDir = options.dataDir;
    const char* listen = std::getenv("VENDRIKA_LISTEN");
    if (!listen || !*listen) {
      options.listenAddress = "127.0.0.1";
      options.port = rememberedPort(dataDir);
      options.nextFreePort = true;
    }
    ServerThread server(std::move(options));
    rememberPort(dataDir, server.port());
    std::printf("vendrika: serving %s (data in %s)\n", server.origin().c_str(), dataDir.c_str());
    std::fflush(stdout);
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
