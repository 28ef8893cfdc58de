/*
 * Runs the page of one client: its messages fire handlers on components, and markup, patches and
 * commands go back. Whatever may change the page calls invalidate, which posts a single flush to
 * the clock; the flush renders, compares the result with sent_ and sends all that is queued in one
 * go. Each render also rebuilds shown_, against which dispatch checks events, so an event reaches
 * only what the latest render contained. Markup needs both start, which makes the root, and
 * attach, which supplies the sender.
 */
#include "ui/runtime/session.h"

#include "ui/runtime/console.h"
#include "ui/runtime/wire.h"

#include <algorithm>
#include <cstdio>

namespace vendrika::runtime {

using nlohmann::json;

namespace {
// Diagnostics go to the console, one line each, never the message body (it may hold passwords).
void consoleLine(const std::string& sessionId, const std::string& what) {
  // Qualified because the plain name would find this very function and recurse.
  runtime::consoleLine("session " + sessionId.substr(0, 8), what);
}

constexpr std::size_t kMaxEventArgBytes = 1024;
constexpr std::size_t kMaxEventValueBytes = 64 * 1024;

// A missing field and one of another type both read as "", so callers need no type checks and
// nothing throws.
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
    sendCommand(replace ? "replace" : "push", {{"url", url}});
  };
  router_.onBack = [this] { sendCommand("back"); };
  lastActivity_ = clock_.now();
}

Session::~Session() {
  *alive_ = false;
  // Components may reach the session while they are destroyed (cancelling timers, listeners).
  root_.reset();
}

int windowWidthOf(const nlohmann::json& reported) {
  constexpr double kNarrowest = 240, kWidest = 7680;
  const double width = reported.is_number() ? reported.get<double>() : kNarrowest;
  // Written so that a NaN comes out as the narrowest too.
  if (!(width > kNarrowest)) return static_cast<int>(kNarrowest);
  // Capped before the cast, since converting a double beyond the range of int is undefined: 1e12
  // gives 7680.
  return static_cast<int>(std::min(width, kWidest));
}

void Session::start(const std::string& url, int windowWidth, const RootFactory& makeRoot) {
  windowWidth_ = windowWidthOf(windowWidth);
  // The address is adopted before the root is made, so components can read it from the router
  // while they are built.
  router_.adopt(url);
  root_ = makeRoot(*this);
  invalidate();
}

void Session::attach(Sender sender) {
  send_ = std::move(sender);
  sent_.clear();  // the client needs the whole page again
  invalidate();
}

// Rendering goes on without a sender, which keeps shown_ current. New commands are dropped by
// sendJson, and those already queued are discarded by the next flush unless a client has attached
// by then.
void Session::detach() { send_ = nullptr; }

void Session::invalidate() {
  dirty_ = true;
  postFlush();
}

// Any number of calls before the clock runs the callback share one flush. The weak pointer lets a
// callback that outlives the session return before it touches a member.
void Session::postFlush() {
  if (flushPosted_) return;
  flushPosted_ = true;
  std::weak_ptr<bool> alive = alive_;
  clock_.post([this, alive] {
    if (!alive.lock()) return;
    // Cleared before the flush, so that work arising during it can post another.
    flushPosted_ = false;
    flush();
  });
}

void Session::flush() {
  if (dirty_) {
    // Cleared first, so an invalidate during the render is not lost. If the render throws, the
    // page waits for the next invalidate, while queued commands still go out below.
    dirty_ = false;
    try {
      Html html = render();
      if (send_) {
        if (auto message = update(html)) sendJson(*message);
      }
    } catch (const std::exception& e) {
      consoleLine(id_, std::string("render failed: ") + e.what());
    }
  }
  // sendJson posts a further flush even when called from this one; that flush finds its message
  // already sent and ends here.
  if (outgoing_.empty()) return;
  // Emptied before sending, so whatever is queued during the send belongs to the next batch.
  // Commands queued by handlers stand ahead of the page message.
  auto messages = std::exchange(outgoing_, {});
  if (!send_) return;
  if (messages.size() == 1) return send_(std::move(messages.front()));
  // Two brackets and one comma fewer than there are messages: three messages need 2 + 2 = 4 extra
  // bytes, which is 3 + 1.
  std::size_t size = messages.size() + 1;
  for (const auto& message : messages) size += message.size();
  std::string batch;
  batch.reserve(size);
  batch += '[';
  for (const auto& message : messages) {
    if (batch.size() > 1) batch += ',';
    batch += message;
  }
  batch += ']';
  send_(std::move(batch));
}

Html Session::render() {
  // The last size plus an eighth: 80,000 bytes before give 90,000 now.
  Html html(lastRenderBytes_ + lastRenderBytes_ / 8);
  if (root_) html.mount(*root_, "root");
  html.mount(*overlays_, "overlays");
  lastRenderBytes_ = html.str().size();
  shown_.clear();
  for (const auto& f : html.fragments()) {
    if (f.instance) shown_[f.component] = Shown{f.instance, f.handlers, f.popoverClosers};
  }
  for (const auto& [component, handler] : html.addressedHandlers()) {
    auto it = shown_.find(component);
    if (it != shown_.end()) it->second.handlers.push_back(handler);
  }
  // dispatch and componentsWithHandler search these lists with binary_search, which needs them
  // sorted.
  for (auto& [id, shown] : shown_) {
    std::sort(shown.handlers.begin(), shown.handlers.end());
    shown.handlers.erase(std::unique(shown.handlers.begin(), shown.handlers.end()), shown.handlers.end());
  }
  return html;
}

// Called only with a sender present, because sent_ is overwritten with what the client will hold
// after this message. Hashing must come before diffPage, and take after it, as the diff reads the
// markup. Empty when nothing visible changed.
std::optional<json> Session::update(Html& html) {
  html.hashFragments();
  PageDiff diff = diffPage(html, sent_);
  sent_ = std::move(diff.now);
  if (diff.wholePage) {
    patchesSinceFullPage_ = 0;
    return json{{wire::kType, wire::kPage}, {wire::kHtml, html.take()}};
  }
  if (diff.parts.empty()) return std::nullopt;
  ++patchesSinceFullPage_;
  return json{{wire::kType, wire::kPatch}, {wire::kParts, std::move(diff.parts)}};
}

// Refreshes shown_ like any render but leaves sent_ alone, so the next diff is still made against
// what the client holds.
std::string Session::renderHtml() { return render().take(); }

Component* Session::component(const std::string& id) const {
  auto it = shown_.find(id);
  return it == shown_.end() ? nullptr : it->second.component;
}

std::vector<std::string> Session::componentsWithHandler(const std::string& handler) const {
  std::vector<std::string> ids;
  for (const auto& [id, shown] : shown_) {
    if (std::binary_search(shown.handlers.begin(), shown.handlers.end(), handler)) ids.push_back(id);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Relies on dispatch leaving the render to a posted flush: rendering on the spot would rebuild
// shown_ under this loop.
void Session::closePopovers() {
  for (const auto& [id, shown] : shown_)
    for (const auto& handler : shown.popoverClosers) dispatch(id, handler, Event{});
}

bool Session::dispatch(const std::string& componentId, const std::string& handler, const Event& event) {
  auto shown = shown_.find(componentId);
  if (shown == shown_.end()) {
    consoleLine(id_, "event for a component that is gone: " + componentId);
    return false;
  }
  // Only what the page showed can be fired: a control hidden from this user is out of reach.
  const auto& handlers = shown->second.handlers;
  if (!std::binary_search(handlers.begin(), handlers.end(), handler)) {
    consoleLine(id_, "refused an event for a handler not shown: " + handler + " of " + componentId);
    return false;
  }
  if (!shown->second.component->dispatch(handler, event)) {
    consoleLine(id_, "unknown handler " + handler + " of " + componentId);
    return false;
  }
  // Done even if the handler changed nothing; the diff then has no parts and no page message is
  // sent.
  invalidate();
  return true;
}

void Session::receive(std::string_view text) {
  // With exceptions off, bad JSON comes back as a discarded value, tested next.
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
    // The handler may have changed state before it threw, and dispatch never got to its own
    // invalidate.
    invalidate();
  }
}

void Session::handleMessage(const json& message) {
  const std::string type = stringField(message, wire::kType);
  if (type == wire::kEvent) {
    Event event;
    event.arg = stringField(message, "arg");
    event.value = stringField(message, "value");
    event.key = stringField(message, "key");
    // An argument names a thing (an id, an index); a value is what a field holds.
    if (event.arg.size() > kMaxEventArgBytes || event.value.size() > kMaxEventValueBytes || event.key.size() > 32)
      return consoleLine(id_, "refused an event with an oversized argument");
    auto checked = message.find("checked");
    event.checked = checked != message.end() && checked->is_boolean() && checked->get<bool>();
    dispatch(stringField(message, wire::kComponent), stringField(message, wire::kHandler), event);
  } else if (type == wire::kNav) {
    // Without a url this adopts "", which Url::parse turns into "/".
    router_.adopt(stringField(message, "url"));
    invalidate();
  } else if (type == wire::kActivity) {
    lastActivity_ = clock_.now();
    auto listeners = activityListeners_;
    for (auto& fn : listeners) fn();
  } else if (type == wire::kWidth) {
    auto w = message.find("w");
    // A width that is no number leaves the old one in place; windowWidthOf would make it 240.
    if (w != message.end() && w->is_number()) {
      windowWidth_ = windowWidthOf(*w);
      invalidate();
    }
  } else if (type == wire::kBridgeAnswer) {
    auto idIt = message.find("id");
    if (idIt == message.end() || !idIt->is_number_integer()) return consoleLine(id_, "bridge answer without id");
    auto call = bridgeCalls_.find(idIt->get<int>());
    if (call == bridgeCalls_.end()) return consoleLine(id_, "bridge answer for no call");
    // Moved out and erased before it runs: a second answer with the same id is refused, and the
    // callback may start new calls without disturbing this entry.
    auto onAnswer = std::move(call->second);
    bridgeCalls_.erase(call);
    auto ok = message.find("ok");
    onAnswer(ok != message.end() && ok->is_boolean() && ok->get<bool>(), message.value("value", json()));
    invalidate();
  } else if (type == wire::kBridgePresent) {
    hasBridge_ = message.value("present", false);
    invalidate();
  } else if (type == wire::kResync) {
    // A part found no element to land on: the next render sends the whole page. Requests that
    // arrive before any part was sent since the last whole page change nothing.
    if (patchesSinceFullPage_ == 0) return;
    // With sent_ empty, diffPage asks for the whole page, and update then resets the patch count.
    // Of several requests for one failure, those arriving after that page was sent are ignored.
    sent_.clear();
    invalidate();
  } else {
    consoleLine(id_, "refused a message of unknown type");
  }
}

void Session::sendCommand(const std::string& name, json fields) {
  if (!fields.is_object()) fields = json::object();
  // Set last, so a caller's field under either of these keys is overwritten.
  fields[wire::kType] = wire::kCommand;
  fields[wire::kCommandName] = name;
  sendJson(fields);
}

void Session::sendJson(const json& message) {
  if (!send_) return;
  // Bytes that are not valid UTF-8 become replacement characters; by default dump would throw on
  // them.
  outgoing_.push_back(message.dump(-1, ' ', false, json::error_handler_t::replace));
  postFlush();
}

Timer Session::setTimeout(std::int64_t delayMs, std::function<void()> fn) {
  return clock_.after(delayMs, wrap(std::move(fn)));
}

void Session::focus(const std::string& selector) { sendCommand("focus", {{"selector", selector}}); }

void Session::scrollToTop(const std::string& selector, int durationMs) {
  sendCommand("scrollTop", {{"selector", selector}, {"duration", durationMs}});
}

void Session::print(const std::string& html, const std::string& title) {
  sendCommand("print", {{"html", html}, {"title", title}});
}

void Session::download(std::string bytes, const std::string& fileName, const std::string& contentType) {
  if (!host_) return consoleLine(id_, "download without a server");
  // The bytes stay with the host; the client gets only the address to fetch them from.
  std::string url = host_->offerDownload(id_, std::move(bytes), fileName, contentType);
  sendCommand("download", {{"url", url}, {"name", fileName}});
}

void Session::reload() { sendCommand("reload"); }

void Session::playSound(const std::string& url) { sendCommand("sound", {{"url", url}}); }

void Session::callBridge(const std::string& command, const json& args,
                         std::function<void(bool, const json&)> onAnswer) {
  if (!hasBridge_) {
    // Answered before callBridge returns, so a caller must be ready for its callback during the
    // call. askClient does the same when no client is attached.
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
  // Kept until handleMessage receives an answer carrying this id.
  bridgeCalls_[callId] = std::move(onAnswer);
  json fields = args;
  // args must be an object or null, as other JSON types throw here; an "id" of its own is
  // replaced.
  fields["id"] = callId;
  sendCommand(question, std::move(fields));
}

void Session::chooseFile(const std::string& accept, bool capture,
                         std::function<void(std::string, std::string)> onFile, std::function<void()> onCancel) {
  if (!host_) return consoleLine(id_, "file choice without a server");
  auto chosen = [onFile = std::move(onFile), onCancel = std::move(onCancel)](std::string bytes, std::string type) {
    // No bytes stand for a cancelled choice, so an empty file counts as one too. onCancel may be
    // unset, onFile may not.
    if (!bytes.empty()) onFile(std::move(bytes), std::move(type));
    else if (onCancel) onCancel();
  };
  std::string url = host_->offerUpload(id_, wrap(std::move(chosen)));
  sendCommand("chooseFile", {{"url", url}, {"accept", accept}, {"capture", capture}});
}

}  // namespace vendrika::runtime
