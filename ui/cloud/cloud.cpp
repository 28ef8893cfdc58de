/*
 * Builds a Cloud step by step, each part made from the options and from parts already opened, with
 * slow work kept off the event loop by a worker pool. If a step throws, the unique_ptr destroys
 * what was opened so far and the caller gets no half-built Cloud.
 */
#include "ui/cloud/cloud.h"

#include "ui/cloud/private_files.h"
#include "ui/cloud/store_factory.h"
#include "ui/cloud/wall_clock.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <stdexcept>

namespace vendrika::cloud {

std::unique_ptr<Cloud> openCloud(const CloudOptions& options, boost::asio::io_context& io) {
  // It holds the ID-token key, outgoing mail and, by default, the database.
  makePrivateFolder(options.dataDir);

  auto cloud = std::make_unique<Cloud>();
  cloud->store = openDocumentStore(options.databaseUrl, options.dataDir, io);
  // Whatever the pool hands to this function runs on the thread that runs `io`. The lambda keeps a
  // reference, so `io` must outlive the Cloud.
  cloud->workers = std::make_unique<runtime::WorkerPool>(
      options.workers, [&io](std::function<void()> fn) { boost::asio::post(io, std::move(fn)); });
  cloud->devices = std::make_unique<DeviceStorage>(*cloud->store);
  if (options.smtpUrl.empty())
    cloud->mailer = std::make_unique<OutboxMailer>(options.dataDir / "outbox", options.mailFrom);
  else
    cloud->mailer = std::make_unique<SmtpMailer>(options.smtpUrl, options.smtpUser, options.smtpPassword, options.mailFrom);
  cloud->idTokens = std::make_unique<IdTokens>(options.dataDir / "id-token.key");
  cloud->accounts =
      std::make_unique<Accounts>(*cloud->store, *cloud->mailer, *cloud->workers, options.publicUrl, wallClockMs);
  cloud->files = std::make_unique<FileStorage>(*cloud->store, options.dataDir / "files", wallClockMs);
  return cloud;
}

}  // namespace vendrika::cloud
