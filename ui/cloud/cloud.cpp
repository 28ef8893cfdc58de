#include "ui/cloud/cloud.h"

#include "ui/cloud/store_factory.h"
#include "ui/cloud/wall_clock.h"

#include <stdexcept>

namespace vendrika::cloud {

std::unique_ptr<Cloud> openCloud(const CloudOptions& options, boost::asio::io_context& io) {
  std::error_code ec;
  std::filesystem::create_directories(options.dataDir, ec);
  if (ec) throw std::runtime_error("The data folder " + options.dataDir.string() + " cannot be made: " + ec.message());

  auto cloud = std::make_unique<Cloud>();
  cloud->store = openDocumentStore(options.databaseUrl, options.dataDir, io);
  cloud->devices = std::make_unique<DeviceStorage>(*cloud->store);
  if (options.smtpUrl.empty())
    cloud->mailer = std::make_unique<OutboxMailer>(options.dataDir / "outbox", options.mailFrom);
  else
    cloud->mailer = std::make_unique<SmtpMailer>(options.smtpUrl, options.smtpUser, options.smtpPassword, options.mailFrom);
  cloud->idTokens = std::make_unique<IdTokens>(options.dataDir / "id-token.key");
  cloud->accounts = std::make_unique<Accounts>(*cloud->store, *cloud->mailer, options.publicUrl, wallClockMs);
  cloud->files = std::make_unique<FileStorage>(*cloud->store, options.dataDir / "files", wallClockMs);
  return cloud;
}


}  // namespace vendrika::cloud
