#pragma once
// The desktop edition: the Vendrika server inside this process on a free loopback port, shown
// in one native window with a web view.

namespace vendrika::host {

// Runs until the window is closed and returns the process exit code: 0 after a normal close,
// 1 (with a message on stderr) when there is no display or the server cannot start.
int runDesktop();

}  // namespace vendrika::host
