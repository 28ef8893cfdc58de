#pragma once
// Files built into the host at build time, so the program needs none beside itself: the window
// icon and the scripts the host puts into pages.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>

namespace vendrika::host {

// Text of a built-in script ("bridge.js", "test_hook.js"); throws std::runtime_error when it
// is missing, which only a broken build can cause.
std::string resourceText(const std::string& name);

// The 32x32 RGBA window icon; the caller owns the returned reference.
GdkPixbuf* windowIcon();

}  // namespace vendrika::host
