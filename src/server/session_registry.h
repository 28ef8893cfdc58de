#pragma once
// The live sessions of one server, and the one-time upload and download addresses they offer.
// A session whose client goes away waits a grace period for it to reconnect, then ends.
#include "ui/runtime/session.h"

#include "src/http/http_types.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vendrika::server {

class SessionRegistry : public runtime::SessionHost {
 public:
  SessionRegistry(runtime::Clock& clock, std::string origin, std::int64_t graceMs = 30000);
  ~SessionRegistry() override;

  void setRootFactory(runtime::Session::RootFactory factory) { rootFactory_ = std::move(factory); }
  // The client's first message: resumes the session `resumeId` when it waits for this device,
  // otherwise starts a new session at `url`. Returns the session, attached to `sender`.
  runtime::Session& connect(const std::string& resumeId, const runtime::ClientInfo& client, const std::string& url,
                            int width, runtime::Session::Sender sender);
  // The client went away: the session waits for it the grace period, then ends with everything
  // it handed out.
  void disconnect(const std::string& sessionId);
  // The live session of this id, or null.
  runtime::Session* find(const std::string& sessionId);
  std::size_t size() const { return sessions_.size(); }
  std::size_t transfers() const { return uploads_.size() + downloads_.size(); }

  std::string offerUpload(const std::string& sessionId, std::function<void(std::string, std::string)> onFile) override;
  std::string offerDownload(const std::string& sessionId, std::string bytes, std::string fileName,
                            std::string contentType) override;
  std::string origin() const override { return origin_; }
  void setOrigin(std::string origin) { origin_ = std::move(origin); }

  // The answer a request for an upload address gets from its method and path alone, before its
  // body is read: a method other than POST, an address never offered, expired or used. nullopt
  // when the upload may go ahead, and for other paths.
  std::optional<http::HttpResponse> uploadRefusal(const std::string& method, const std::string& path) const;
  // Serves /upload/<token> (POST) and /download/<token> (GET); nullopt for other paths.
  std::optional<http::HttpResponse> serveTransfer(const http::HttpRequest& request);

 private:
  struct Entry {
    std::unique_ptr<runtime::Session> session;
    runtime::Timer expiry;
  };
  struct Download {
    std::string sessionId;
    std::string bytes, fileName, contentType;
    runtime::Timer expiry;
  };
  struct Upload {
    std::string sessionId;
    std::function<void(std::string, std::string)> onFile;
    runtime::Timer expiry;
  };
  void end(const std::string& sessionId);
  runtime::Clock& clock_;
  std::string origin_;
  std::int64_t graceMs_;
  runtime::Session::RootFactory rootFactory_;
  std::map<std::string, Entry> sessions_;
  std::map<std::string, Download> downloads_;
  std::map<std::string, Upload> uploads_;
};

}  // namespace vendrika::server
