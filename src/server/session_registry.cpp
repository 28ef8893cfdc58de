/*
 * Keeps the live sessions in a map by random id, and the transfer addresses they hand out in two
 * more maps by random token. A connecting client either takes back its own detached session or
 * gets a new one, which is stored, attached and then started. A disconnect detaches the session
 * and sets a timer that ends it, and ending it drops its offers before the session itself. Serving
 * a transfer takes its entry out of the map, so an address works once, and a timer removes an
 * offer that nobody used.
 */
#include "src/server/session_registry.h"

#include "src/server/http_policy.h"
#include "ui/cloud/crypto.h"

namespace vendrika::server {

using cloud::randomToken;

namespace {
constexpr std::int64_t kTransferLifetimeMs = 10 * 60 * 1000;

// The name goes inside a quoted header value, where a quote would close the value early and a line
// break would end the header. Each such character becomes one underscore, so `a"b.txt` is sent as
// `a_b.txt`; other bytes pass unchanged.
std::string attachmentName(const std::string& name) {
  std::string safe;
  for (char c : name) safe += (c == '"' || c == '\\' || c == '\r' || c == '\n') ? '_' : c;
  return safe;
}
}  // namespace

SessionRegistry::SessionRegistry(runtime::Clock& clock, std::string origin, std::int64_t graceMs)
    : clock_(clock), origin_(std::move(origin)), graceMs_(graceMs) {}

// Members are destroyed in reverse order of declaration, which would take the offers and their
// timers away before the sessions.
SessionRegistry::~SessionRegistry() {
  // Sessions first: their components may still cancel timers held here.
  sessions_.clear();
}

runtime::Session& SessionRegistry::connect(const std::string& resumeId, const runtime::ClientInfo& client,
                                           const std::string& url, int width, runtime::Session::Sender sender) {
  auto it = sessions_.find(resumeId);
  // Only the same device may resume a session, and only one that is waiting for its client.
  if (it != sessions_.end() && it->second.session->client().deviceId == client.deviceId &&
      !it->second.session->attached()) {
    // Without this the timer set by disconnect() would still end the session its client has just
    // resumed. `url` and `width` play no part here, as the page is already running.
    it->second.expiry.cancel();
    it->second.session->attach(std::move(sender));
    return *it->second.session;
  }
  std::string id = randomToken(16);
  auto session = std::make_unique<runtime::Session>(id, client, clock_, this);
  // Taken before the pointer moves into the map. The session itself stays where it is, so the
  // reference remains good.
  auto& ref = *session;
  sessions_[id] = Entry{std::move(session), {}};
  ref.attach(std::move(sender));
  if (rootFactory_) ref.start(url, width, rootFactory_);
  return ref;
}

void SessionRegistry::disconnect(const std::string& sessionId) {
  auto it = sessions_.find(sessionId);
  if (it == sessions_.end()) return;
  it->second.session->detach();
  // The id is captured by value, because the caller's string may be gone when the timer fires.
  // Until then find() still returns the detached session.
  it->second.expiry = clock_.after(graceMs_, [this, sessionId] { end(sessionId); });
}

void SessionRegistry::end(const std::string& sessionId) {
  // A file that arrives later finds no address, rather than a page that is gone.
  std::erase_if(uploads_, [&](const auto& entry) { return entry.second.sessionId == sessionId; });
  std::erase_if(downloads_, [&](const auto& entry) { return entry.second.sessionId == sessionId; });
  // Destroyed outside the map first, so the session's own teardown can't reach a half-erased entry.
  auto node = sessions_.extract(sessionId);
}

runtime::Session* SessionRegistry::find(const std::string& sessionId) {
  auto it = sessions_.find(sessionId);
  return it == sessions_.end() ? nullptr : it->second.session.get();
}

std::string SessionRegistry::offerUpload(const std::string& sessionId,
                                         std::function<void(std::string, std::string)> onFile) {
  std::string token = randomToken();
  uploads_[token] = Upload{sessionId, std::move(onFile),
                           clock_.after(kTransferLifetimeMs, [this, token] { uploads_.erase(token); })};
  return std::string(kUploadPrefix) + token;
}

std::string SessionRegistry::offerDownload(const std::string& sessionId, std::string bytes, std::string fileName,
                                           std::string contentType) {
  std::string token = randomToken();
  downloads_[token] = Download{sessionId, std::move(bytes), std::move(fileName), std::move(contentType),
                               clock_.after(kTransferLifetimeMs, [this, token] { downloads_.erase(token); })};
  return std::string(kDownloadPrefix) + token;
}

// The method is checked before the token, so a GET on an expired address gets 405, not 404. The
// offer stays in the map, which lets serveTransfer() ask again once the body is in.
std::optional<http::HttpResponse> SessionRegistry::uploadRefusal(const std::string& method,
                                                                 const std::string& path) const {
  if (!path.starts_with(kUploadPrefix)) return std::nullopt;
  if (method != "POST") return http::HttpResponse::error(405, "uploads are POSTed");
  if (!uploads_.count(path.substr(kUploadPrefix.size())))
    return http::HttpResponse::error(404, "this upload address is no longer valid");
  return std::nullopt;
}

std::optional<http::HttpResponse> SessionRegistry::serveTransfer(const http::HttpRequest& request) {
  const std::string uploadPrefix(kUploadPrefix), downloadPrefix(kDownloadPrefix);
  if (request.path.rfind(uploadPrefix, 0) == 0) {
    // The address may have expired while the body came.
    if (auto refused = uploadRefusal(request.method, request.path)) return refused;
    // The check above found the token, so the node is not empty. Taking it out before the call
    // uses the address up, while the node keeps the callback alive as it runs.
    auto node = uploads_.extract(request.path.substr(uploadPrefix.size()));
    node.mapped().onFile(request.body, request.header("content-type"));
    return http::HttpResponse::json(200, Json{{"ok", true}});
  }
  if (request.path.rfind(downloadPrefix, 0) == 0) {
    auto node = downloads_.extract(request.path.substr(downloadPrefix.size()));
    if (node.empty()) return http::HttpResponse::error(404, "this download address is no longer valid");
    // The bytes can be moved rather than copied, since the node is dropped on return.
    http::HttpResponse response{200, node.mapped().contentType, std::move(node.mapped().bytes), {}};
    response.headers.emplace_back("Content-Disposition",
                                  "attachment; filename=\"" + attachmentName(node.mapped().fileName) + "\"");
    return response;
  }
  return std::nullopt;
}

}  // namespace vendrika::server
