/*
 * Runs a built-in check script in the web view and prints what it reports, when the environment
 * asks for it. installTestHook connects both signals before the first load; onLoadChanged then
 * starts the script, whose messages reach onReport.
 */
#include "src/host/test_hook.h"

#include "src/host/resources.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vendrika::host {
namespace {

void onReport(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer) {
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(message));
  std::printf("host-test: %s\n", text);
  // Flushed per report, so a reader on a pipe sees each line at once.
  std::fflush(stdout);
  g_free(text);
}

// The checks run once, on the first page: a page reload must not start them again.
void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  // Earlier load stages also raise this signal; the script waits for the finished page.
  if (event != WEBKIT_LOAD_FINISHED) return;
  // Matches on function and data, so the null must equal the data given when connecting.
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(onLoadChanged), nullptr);
  const std::string script = resourceText("test_hook.js");
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, "test_hook.js", nullptr,
                                      nullptr, nullptr);
}

}  // namespace

void installTestHook(WebKitWebView* view) {
  const char* flag = std::getenv("VENDRIKA_HOST_TEST");
  // Any value other than exactly "1" leaves the view untouched.
  if (!flag || std::string_view(flag) != "1") return;
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  g_signal_connect(content, "script-message-received::vendrikaHostTest", G_CALLBACK(onReport), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "vendrikaHostTest");
  g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), nullptr);
}

}  // namespace vendrika::host
