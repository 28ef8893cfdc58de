// vendrika-server: the Vendrika server without a window, for browsers and phones on the shop's
// network or a hosted deployment.
#include "src/server/server.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
  try {
    auto options = vendrika::server::ServerOptions::fromCommandLine(argc, argv);
    vendrika::server::Server server(std::move(options));
    server.start();
    std::printf("vendrika-server listening on %s (data in %s)\n", server.origin().c_str(),
                server.options().dataDir.c_str());
    std::fflush(stdout);
    server.run();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vendrika-server: %s\n", e.what());
    return 1;
  }
}
