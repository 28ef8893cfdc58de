/*
 * Lets the app's own page call native window commands and get an answer back. A script message
 * reaches onMessage, which passes it to handle; there the shown page's address is checked, the
 * message is parsed, the command is looked up, and its outcome goes to the page's success or error
 * callback. Messages from a foreign page or of the wrong shape are logged and dropped, because
 * they offer no callback to rely on.
 */
#include "src/host/bridge.h"

#include "src/host/resources.h"
#include "ui/common/record.h"

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

namespace vendrika::host {
namespace {

constexpr const char* kHandler = "vendrika";

// Runs in the page with `callback` and `payload` (the result as JSON text) as arguments;
// the callback is one-shot, so it is removed before it runs.
constexpr const char* kAnswer =
    "const answer = window[callback];"
    "delete window[callback];"
    "if (typeof answer === 'function') answer(JSON.parse(payload));";

// `success` and `error` name the window properties holding the page's callbacks; one of them is
// called with the result.
struct Call {
  std::string cmd;
  std::string success;
  std::string error;
  Json args;
};

struct Outcome {
  bool ok;
  Json value;  // the result, or the error text
};

using Command = Outcome (*)(GtkWindow* window, const Json& args);

// A missing or non-boolean flag leaves the window alone and returns the error text. Success
// carries null, as there is nothing to report.
Outcome setFullscreen(GtkWindow* window, const Json& args) {
  const Json& on = field(args, "fullscreen");
  if (!on.is_boolean()) return {false, "set_fullscreen needs {fullscreen: true or false}"};
  if (on.get<bool>()) {
    gtk_window_fullscreen(window);
  } else {
    gtk_window_unfullscreen(window);
  }
  return {true, nullptr};
}

// A command can be reached from the page only through an entry here; the key is the message's
// `cmd`.
const std::map<std::string, Command, std::less<>> kCommands = {
    {"set_fullscreen", setFullscreen},
};

bool isName(const Json& value) { return value.is_string() && !value.get_ref<const std::string&>().empty(); }

// The call a message carries when it has the shape {cmd, success, error, args}.
std::optional<Call> readCall(JSCValue* message) {
  // The returned text belongs to the caller, and parsing copies what it needs, so it is freed
  // before the checks. Text that does not parse gives a discarded value, which fails the is_object
  // test.
  char* text = jsc_value_to_json(message, 0);
  if (!text) return std::nullopt;
  Json json = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  g_free(text);
  if (!json.is_object()) return std::nullopt;
  const Json& cmd = field(json, "cmd");
  const Json& success = field(json, "success");
  const Json& error = field(json, "error");
  const Json& args = field(json, "args");
  // `args` must be an object even for a command that needs none, so a caller then sends {}.
  if (!isName(cmd) || !isName(success) || !isName(error) || !args.is_object()) return std::nullopt;
  return Call{cmd.get<std::string>(), success.get<std::string>(), error.get<std::string>(), args};
}

// The name and the JSON text travel as arguments instead of being spliced into the script, so
// quotes in them need no escaping. After a successful set_fullscreen the payload is the text
// "null", and the callback receives null.
void answer(WebKitWebView* view, const std::string& callback, const Json& value) {
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "callback", "s", callback.c_str());
  g_variant_dict_insert(&arguments, "payload", "s", value.dump().c_str());
  webkit_web_view_call_async_javascript_function(view, kAnswer, -1, g_variant_dict_end(&arguments),
                                                 nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

Bridge::Bridge(WebKitWebView* view, GtkWindow* window, std::string origin)
    : view_(view), window_(window), origin_(std::move(origin)) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_);
  const std::string source = resourceText("bridge.js");
  // URL patterns match hosts, not ports: the port is checked again for every message.
  const gchar* const ownPages[] = {"http://127.0.0.1/*", nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, ownPages, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // The signal is connected before the handler is registered, so no message can arrive unheard. It
  // holds the raw `this`, which is why the object must stay at one address.
  g_signal_connect(content, (std::string("script-message-received::") + kHandler).c_str(),
                   G_CALLBACK(onMessage), this);
  webkit_user_content_manager_register_script_message_handler(content, kHandler);
}

void Bridge::onMessage(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self) {
  static_cast<Bridge*>(self)->handle(webkit_javascript_result_get_js_value(message));
}

void Bridge::handle(JSCValue* message) {
  // Checked before the message is read, and on every message, since the view may have moved to
  // another page since the last one.
  if (!showsOwnPage()) {
    std::fprintf(stderr, "vendrika: ignored a bridge message from a page of another site\n");
    return;
  }
  const std::optional<Call> call = readCall(message);
  if (!call) {
    std::fprintf(stderr, "vendrika: ignored a malformed bridge message (expected {cmd, success, error, args})\n");
    return;
  }
  const auto command = kCommands.find(call->cmd);
  // An unknown command is still answered, through the error callback, so the page is not left
  // waiting.
  const Outcome outcome = command == kCommands.end()
                              ? Outcome{false, "unknown command: " + call->cmd}
                              : command->second(window_, call->args);
  answer(view_, outcome.ok ? call->success : call->error, outcome.value);
}

bool Bridge::showsOwnPage() const {
  const gchar* uri = webkit_web_view_get_uri(view_);
  return uri && std::string_view(uri).starts_with(origin_ + "/");
}

}  // namespace vendrika::host
