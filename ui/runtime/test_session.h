#pragma once
// A session without a browser, for page tests: fire named handlers, type into bound fields,
// move a manual clock, and read the rendered HTML, the overlays and the commands sent.
#include "ui/runtime/session.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace vendrika::runtime {

// What a test session's page offers: uploads wait for chooseFile, downloads are kept.
class TestHost : public SessionHost {
 public:
  struct Download {
    std::string bytes;
    std::string fileName;
    std::string contentType;
  };
  std::string offerUpload(const std::string& sessionId,
                          std::function<void(std::string bytes, std::string contentType)> onFile) override;
  std::string offerDownload(const std::string& sessionId, std::string bytes, std::string fileName,
                            std::string contentType) override;
  std::string origin() const override { return "http://127.0.0.1"; }

  std::vector<std::function<void(std::string, std::string)>> uploads;  // offered, not yet used
  std::vector<Download> downloads;
};

// The messages of one write of a session: one message, or the array of one turn's messages.
std::vector<nlohmann::json> unpackMessages(const std::string& written);

class TestSession {
 public:
  explicit TestSession(ClientInfo client = {"test-device", "127.0.0.1", "test"});
  // Starts the page at `url` with the root the factory builds, and settles.
  void start(const std::string& url, const Session::RootFactory& makeRoot, int width = 1024);

  // Fires `handler` on the only rendered component that has it (throws when none or several
  // have it; give the component id then).
  void fire(const std::string& handler, const std::string& arg = "", const std::string& value = "");
  void fireOn(const std::string& componentId, const std::string& handler, const Event& event);
  // Types into the bound field `name` (as the client sends after its debounce).
  void type(const std::string& name, const std::string& value);
  // The user picks a file in the chooser the page opened last (throws when none is open).
  void chooseFile(std::string bytes, std::string contentType);
  const std::vector<TestHost::Download>& downloads() const { return host_.downloads; }
  // The browser's back button or address change.
  void browse(const std::string& url);
  void advance(std::int64_t ms);
  void settle();

  std::string html();
  // Everything the session sent since the last call (parsed), html messages included.
  std::vector<nlohmann::json> takeSent();
  // Commands ({"t":"cmd"}) sent since the start, in order.
  const std::vector<nlohmann::json>& commands() const { return commands_; }

  Session& session() { return *session_; }
  ManualClock& clock() { return clock_; }
  Overlays& overlays() { return session_->overlays(); }
  std::string url() { return session_->router().url(); }

 private:
  std::string findComponent(const std::string& handler);
  void renderNow();
  ManualClock clock_;
  TestHost host_;
  std::unique_ptr<Session> session_;
  std::vector<nlohmann::json> sent_;
  std::vector<nlohmann::json> commands_;
};

}  // namespace vendrika::runtime
