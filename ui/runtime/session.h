#pragma once
// One live-view session per open page (browser tab or desktop window). Every incoming message,
// timer and listener callback runs on the event thread; afterwards, if anything changed, the
// root is rendered once and the new HTML is sent to the client.
#include "ui/runtime/clock.h"
#include "ui/runtime/component.h"
#include "ui/runtime/overlays.h"
#include "ui/runtime/page_diff.h"
#include "ui/runtime/router.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace vendrika::runtime {

// What a session needs from the server it lives in.
class SessionHost {
 public:
  virtual ~SessionHost() = default;
  // A one-time address the page of session `sessionId` may POST one file to; the handler gets
  // the bytes and type. The address ends with the session.
  virtual std::string offerUpload(const std::string& sessionId,
                                  std::function<void(std::string bytes, std::string contentType)> onFile) = 0;
  // A one-time address serving the given bytes as a download; it ends with the session.
  virtual std::string offerDownload(const std::string& sessionId, std::string bytes, std::string fileName,
                                    std::string contentType) = 0;
  // The server's own origin ("http://127.0.0.1:8080"), for links.
  virtual std::string origin() const = 0;
};

// The window width a client reports, within what a screen can be: from 240 to 7680 pixels, the
// narrowest for a value that is missing or not a number. Pages size their lists by it.
int windowWidthOf(const nlohmann::json& reported);

struct ClientInfo {
  std::string deviceId;       // the device cookie: one browser profile is one device
  std::string remoteAddress;  // the peer's address, for rate limits
  std::string userAgent;
};

class Session {
 public:
  using RootFactory = std::function<std::unique_ptr<Component>(Session&)>;
  using Sender = std::function<void(std::string message)>;

  Session(std::string id, ClientInfo client, Clock& clock, SessionHost* host);
  ~Session();

  // Builds the root component for the page's first address (from the client's hello).
  void start(const std::string& url, int windowWidth, const RootFactory& makeRoot);

  // A text message from the client (JSON). Bad messages are refused with one console line.
  void receive(std::string_view message);
  // Where outgoing messages go; null while the client is away (they are then dropped and a
  // full render is sent when it comes back).
  void attach(Sender sender);
  void detach();
  bool attached() const { return static_cast<bool>(send_); }

  // Marks the page as changed; one render follows after the current work.
  void invalidate();
  // Wraps a callback (listener, timer, service answer) so that the page renders after it.
  template <typename Fn>
  auto wrap(Fn fn) {
    return [this, fn = std::move(fn)](auto&&... args) {
      fn(std::forward<decltype(args)>(args)...);
      invalidate();
    };
  }
  // A timer whose callback re-renders the page afterwards.
  Timer setTimeout(std::int64_t delayMs, std::function<void()> fn);

  // Server commands.
  void focus(const std::string& selector);
  void scrollToTop(const std::string& selector, int durationMs);
  // Prints the HTML fragment through the page's print dialog; `title` names the print job.
  void print(const std::string& html, const std::string& title = "Print");
  void download(std::string bytes, const std::string& fileName, const std::string& contentType);
  void reload();
  void playSound(const std::string& url);
  // Calls a native command of the desktop bridge; `onAnswer(ok, value)` gets its answer. Without
  // a bridge (browsers, phones) the answer is (false, "no desktop bridge").
  void callBridge(const std::string& command, const nlohmann::json& args,
                  std::function<void(bool ok, const nlohmann::json& value)> onAnswer);
  // Asks the page something only the browser knows ("permission" of the camera, ...);
  // `onAnswer(ok, value)` gets its answer, or (false, "offline") without a client.
  void askClient(const std::string& question, const nlohmann::json& args,
                 std::function<void(bool ok, const nlohmann::json& value)> onAnswer);
  // Lets the user take a picture or choose a file (`accept` as in a file input; `capture` asks
  // the camera on phones); `onFile` gets its bytes and type. `onCancel`, when given, runs when the
  // user closes the chooser without a file (the browser then sends an empty file).
  void chooseFile(const std::string& accept, bool capture,
                  std::function<void(std::string bytes, std::string contentType)> onFile,
                  std::function<void()> onCancel = {});

  const std::string& id() const { return id_; }
  const ClientInfo& client() const { return client_; }
  Clock& clock() { return clock_; }
  Router& router() { return router_; }
  Overlays& overlays() { return *overlays_; }
  SessionHost* host() const { return host_; }
  Component* root() const { return root_.get(); }
  bool hasBridge() const { return hasBridge_; }
  int windowWidth() const { return windowWidth_; }
  std::int64_t lastActivity() const { return lastActivity_; }
  // Listeners of user activity (mouse, scroll, keys), for the idle lock.
  void onActivity(std::function<void()> listener) { activityListeners_.push_back(std::move(listener)); }

  // Renders now and returns the page's HTML (root and overlays).
  std::string renderHtml();
  // Runs a named handler of a component as if the client sent it; false when unknown.
  bool dispatch(const std::string& componentId, const std::string& handler, const Event& event);
  // Finds the component of the last render by id, or null.
  Component* component(const std::string& id) const;
  // Ids of the components of the last render that bound a handler of this name to an element.
  std::vector<std::string> componentsWithHandler(const std::string& handler) const;
  // Closes every pop-over the last render showed, as a tap on its backdrop would.
  void closePopovers();

 private:
  // A component of the last render and the handlers its elements named: the only events it
  // accepts.
  struct Shown {
    Component* component;
    std::vector<std::string> handlers;  // sorted, unique
    std::vector<std::string> popoverClosers;
  };

  void flush();
  // Renders root and overlays, and records what each component showed.
  Html render();
  // The message that brings the client from what it was sent last to this render: the whole
  // page, the changed parts, or nothing.
  std::optional<nlohmann::json> update(Html& html);
  // Messages of one turn of the loop (commands, then the page's update) go out together, as one
  // write: a JSON array when there are several.
  void sendJson(const nlohmann::json& message);
  void postFlush();
  // A command for the client: {"t":"cmd","cmd":name, ...fields}.
  void sendCommand(const std::string& name, nlohmann::json fields = nlohmann::json::object());
  void handleMessage(const nlohmann::json& message);

  std::string id_;
  ClientInfo client_;
  Clock& clock_;
  SessionHost* host_;
  Router router_;
  std::unique_ptr<Overlays> overlays_;
  std::unique_ptr<Component> root_;
  Sender send_;
  std::vector<std::string> outgoing_;
  std::unordered_map<std::string, Shown> shown_;
  // Every component and row as the client holds it; empty when it needs the whole page.
  SentFragments sent_;
  int patchesSinceFullPage_ = 0;
  std::size_t lastRenderBytes_ = 0;
  bool dirty_ = false;
  bool flushPosted_ = false;
  bool hasBridge_ = false;
  int windowWidth_ = 0;
  std::int64_t lastActivity_ = 0;
  int nextBridgeCall_ = 1;
  std::map<int, std::function<void(bool, const nlohmann::json&)>> bridgeCalls_;
  std::vector<std::function<void()>> activityListeners_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vendrika::runtime
