#pragma once
// The window's self-check for the desktop test: with VENDRIKA_HOST_TEST=1 in the environment,
// test_hook.js runs in the first page once it has loaded, exercises the bridge and the print
// dialog, and reports each result as a "host-test: ..." line on stdout.
#include <webkit2/webkit2.h>

namespace vendrika::host {

// Does nothing unless VENDRIKA_HOST_TEST=1.
void installTestHook(WebKitWebView* view);

}  // namespace vendrika::host
