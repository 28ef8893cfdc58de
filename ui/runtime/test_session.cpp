/*
 * Drives a real session the way a client would and records what it sends back. The user actions
 * (fire, type, browse, choosing a file) pass through the session's own entry points and then
 * settle the manual clock, so a test can check the outcome right after the call. What the session
 * writes comes back through the attached sender into two lists, one drained by takeSent and one
 * that keeps the commands.
 */
#include "ui/runtime/test_session.h"

#include <stdexcept>

namespace vendrika::runtime {

std::string TestHost::offerUpload(const std::string&, std::function<void(std::string, std::string)> onFile) {
  uploads.push_back(std::move(onFile));
  return "/upload/" + std::to_string(uploads.size());
}

std::string TestHost::offerDownload(const std::string&, std::string bytes, std::string fileName, std::string contentType) {
  downloads.push_back({std::move(bytes), std::move(fileName), std::move(contentType)});
  return "/download/" + std::to_string(downloads.size());
}

// Throws when the text is not valid JSON. An empty array gives an empty list.
std::vector<nlohmann::json> unpackMessages(const std::string& written) {
  auto parsed = nlohmann::json::parse(written);
  if (!parsed.is_array()) return {std::move(parsed)};
  return std::vector<nlohmann::json>(std::make_move_iterator(parsed.begin()), std::make_move_iterator(parsed.end()));
}

TestSession::TestSession(ClientInfo client)
    : session_(std::make_unique<Session>("test-session", std::move(client), clock_, &host_)) {
  // The callback holds `this`, so the TestSession must stay at its address while the session can
  // send.
  session_->attach([this](std::string message) {
    for (auto& one : unpackMessages(message)) {
      // A command lands in both lists, and is copied here before the next line moves it away.
      if (one.value("t", "") == "cmd") commands_.push_back(one);
      sent_.push_back(std::move(one));
    }
  });
}

void TestSession::chooseFile(std::string bytes, std::string contentType) {
  if (host_.uploads.empty()) throw std::runtime_error("no file chooser is open");
  // Taken off the list before it runs: the handler may offer another upload, and a pop afterwards
  // would remove that new one.
  auto onFile = std::move(host_.uploads.back());
  host_.uploads.pop_back();
  onFile(std::move(bytes), std::move(contentType));
  settle();
}

void TestSession::start(const std::string& url, const Session::RootFactory& makeRoot, int width) {
  session_->start(url, width, makeRoot);
  settle();
}

std::string TestSession::findComponent(const std::string& handler) {
  // The lookup reads the last render, so state a test changed directly must be rendered first.
  renderNow();
  auto ids = session_->componentsWithHandler(handler);
  if (ids.size() != 1)
    throw std::runtime_error("handler " + handler + " is on " + std::to_string(ids.size()) + " components");
  return ids.front();
}

void TestSession::fire(const std::string& handler, const std::string& arg, const std::string& value) {
  Event event;
  event.arg = arg;
  event.value = value;
  fireOn(findComponent(handler), handler, event);
}

void TestSession::fireOn(const std::string& componentId, const std::string& handler, const Event& event) {
  renderNow();
  if (!session_->dispatch(componentId, handler, event))
    throw std::runtime_error("no handler " + handler + " on " + componentId);
  settle();
}

void TestSession::type(const std::string& name, const std::string& value) {
  Event event;
  event.value = value;
  const std::string handler = bindingHandler(name);
  fireOn(findComponent(handler), handler, event);
}

void TestSession::browse(const std::string& url) {
  session_->receive(nlohmann::json{{"t", "nav"}, {"url", url}}.dump());
  settle();
}

void TestSession::advance(std::int64_t ms) { clock_.advance(ms); }
void TestSession::settle() { clock_.settle(); }

void TestSession::renderNow() {
  // A test may have changed state directly: the user acts on the page as it looks now.
  session_->invalidate();
  settle();
}

std::string TestSession::html() {
  settle();
  return session_->renderHtml();
}

std::vector<nlohmann::json> TestSession::takeSent() {
  settle();
  // Leaves `sent_` empty for the next call; `commands_` is untouched.
  return std::exchange(sent_, {});
}

}  // namespace vendrika::runtime
