#include "ui/runtime/session.h"

#include <cstdio>

namespace vendrika::runtime {

using nlohmann::json;

namespace {
// Diagnostics go to the console, one line each, never the message body (it may hold passwords).
void consoleLine(const std::string& sessionId, const std::string& what) {
  std::fprintf(stderr, "session %.8s: %s\n", sessionId.c_str(), what.c_str());
}

std::string stringField(const json& message, const char* name) {
  auto it = message.find(name);
  if (it == message.end() || !it->is_string()) return {};
  return it->get<std::string>();
}
}  // namespace

Session::Session(std::string id, ClientInfo client, Clock& clock, SessionHost* host)
    : id_(std::move(id)), client_(std::move(client)), clock_(clock), host_(host) {
  overlays_ = std::make_unique<Overlays>(*this, clock_);
  router_.onHistory = [this](const std::string& url, bool replace) {
    sendJson({{"t", "cmd"}, {"cmd", replace ? "replace" : "push"}, {"url", url}});
  };
  router_.onBack = [this] { sendJson({{"t", "cmd"}, {"cmd", "back"}}); };
  lastActivity_ = clock_.now();
}

Session::~Session() {
  *alive_ = false;
  // Components may reach the session while they are destroyed (cancelling timers, listeners).
  root_.reset();
}

void Session::start(const std::string& url, int windowWidth, const RootFactory& makeRoot) {
  windowWidth_ = windowWidth;
  router_.adopt(url);
  root_ = makeRoot(*this);
  invalidate();
}

void Session::attach(Sender sender) {
  send_ = std::move(sender);
  lastHtml_.clear();  // the client needs the whole page again
  invalidate();
}

void Session::detach() { send_ = nullptr; }

void Session::invalidate() {
  dirty_ = true;
  if (flushPosted_) return;
  flushPosted_ = true;
  std::weak_ptr<bool> alive = alive_;
  clock_.post([this, alive] {
    if (!alive.lock()) return;
    flushPosted_ = false;
    flush();
  });
}

void Session::flush() {
  if (!dirty_) return;
  dirty_ = false;
  std::string html = renderHtml();
  if (!send_ || html == lastHtml_) return;
  lastHtml_ = html;
  sendJson({{"t", "html"}, {"html", std::move(html)}});
}

std::string Session::renderHtml() {
  components_.clear();
  Html html;
  html.setMountHook([this](const std::string& id, Component& c) { components_[id] = &c; });
  if (root_) html.mount(*root_, "root");
  html.mount(*overlays_, "overlays");
  return html.take();
}

Component* Session::component(const std::string& id) const {
  auto it = components_.find(id);
  return it == components_.end() ? nullptr : it->second;
}

std::vector<std::string> Session::componentsWithHandler(const std::string& handler) const {
  std::vector<std::string> ids;
  for (const auto& [id, c] : components_) {
    if (c->hasHandler(handler)) ids.push_back(id);
  }
  return ids;
}

bool Session::dispatch(const std::string& componentId, const std::string& handler, const Event& event) {
  Component* target = component(componentId);
  if (!target) {
    consoleLine(id_, "event for a component that is gone: " + componentId);
    return false;
  }
  if (!target->dispatch(handler, event)) {
    consoleLine(id_, "unknown handler " + handler + " of " + componentId);
    return false;
  }
  invalidate();
  return true;
}

void Session::receive(std::string_view text) {
  json message = json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object()) {
    consoleLine(id_, "refused a malformed message");
    return;
  }
  try {
    handleMessage(message);
  } catch (const std::exception& e) {
    // A failing handler must not take the session down; its page shows its own errors.
    consoleLine(id_, std::string("handler failed: ") + e.what());
    invalidate();
  }
}

void Session::handleMessage(const json& message) {
  const std::string type = stringField(message, "t");
  if (type == "event") {
    Event event;
    event.arg = stringField(message, "arg");
    event.value = stringField(message, "value");
    event.key = stringField(message, "key");
    auto checked = message.find("checked");
    event.checked = checked != message.end() && checked->is_boolean() && checked->get<bool>();
    dispatch(stringField(message, "c"), stringField(message, "h"), event);
  } else if (type == "nav") {
    router_.adopt(stringField(message, "url"));
    invalidate();
  } else if (type == "activity") {
    lastActivity_ = clock_.now();
    auto listeners = activityListeners_;
    for (auto& fn : listeners) fn();
  } else if (type == "width") {
    auto w = message.find("w");
    if (w != message.end() && w->is_number()) {
      windowWidth_ = w->get<int>();
      invalidate();
    }
  } else if (type == "bridge") {
    auto idIt = message.find("id");
    if (idIt == message.end() || !idIt->is_number_integer()) return consoleLine(id_, "bridge answer without id");
    auto call = bridgeCalls_.find(idIt->get<int>());
    if (call == bridgeCalls_.end()) return consoleLine(id_, "bridge answer for no call");
    auto onAnswer = std::move(call->second);
    bridgeCalls_.erase(call);
    auto ok = message.find("ok");
    onAnswer(ok != message.end() && ok->is_boolean() && ok->get<bool>(), message.value("value", json()));
    invalidate();
  } else if (type == "bridge-present") {
    hasBridge_ = message.value("present", false);
    invalidate();
  } else {
    consoleLine(id_, "refused a message of unknown type");
  }
}

void Session::sendJson(const json& message) {
  if (send_) send_(message.dump(-1, ' ', false, json::error_handler_t::replace));
}

Timer Session::setTimeout(std::int64_t delayMs, std::function<void()> fn) {
  return clock_.after(delayMs, wrap(std::move(fn)));
}

void Session::focus(const std::string& selector) { sendJson({{"t", "cmd"}, {"cmd", "focus"}, {"selector", selector}}); }

void Session::scrollToTop(const std::string& selector, int durationMs) {
  sendJson({{"t", "cmd"}, {"cmd", "scrollTop"}, {"selector", selector}, {"duration", durationMs}});
}

void Session::print(const std::string& html) { sendJson({{"t", "cmd"}, {"cmd", "print"}, {"html", html}}); }

void Session::download(std::string bytes, const std::string& fileName, const std::string& contentType) {
  if (!host_) return consoleLine(id_, "download without a server");
  std::string url = host_->offerDownload(std::move(bytes), fileName, contentType);
  sendJson({{"t", "cmd"}, {"cmd", "download"}, {"url", url}, {"name", fileName}});
}

void Session::reload() { sendJson({{"t", "cmd"}, {"cmd", "reload"}}); }

void Session::playSound(const std::string& url) { sendJson({{"t", "cmd"}, {"cmd", "sound"}, {"url", url}}); }

void Session::callBridge(const std::string& command, const json& args,
                         std::function<void(bool, const json&)> onAnswer) {
  if (!hasBridge_) {
    onAnswer(false, "no desktop bridge");
    invalidate();
    return;
  }
  askClient("bridge", {{"name", command}, {"args", args}}, std::move(onAnswer));
}

void Session::askClient(const std::string& question, const json& args,
                        std::function<void(bool, const json&)> onAnswer) {
  if (!send_) {
    onAnswer(false, "offline");
    invalidate();
    return;
  }
  int callId = nextBridgeCall_++;
  bridgeCalls_[callId] = std::move(onAnswer);
  json command = args;
  command["t"] = "cmd";
  command["cmd"] = question;
  command["id"] = callId;
  sendJson(command);
}

void Session::chooseFile(const std::string& accept, bool capture,
                         std::function<void(std::string, std::string)> onFile) {
  if (!host_) return consoleLine(id_, "file choice without a server");
  std::string url = host_->offerUpload(wrap(std::move(onFile)));
  sendJson({{"t", "cmd"}, {"cmd", "chooseFile"}, {"url", url}, {"accept", accept}, {"capture", capture}});
}

}  // namespace vendrika::runtime
