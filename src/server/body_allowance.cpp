/*
 * Counts the body bytes held in total and per client, and grants handles whose release gives the
 * bytes back.
 */
#include "src/server/body_allowance.h"

#include "src/server/on_release.h"

namespace vendrika::server {

std::shared_ptr<void> BodyAllowance::take(const std::string& client, std::size_t bytes) {
  // A request without a body takes nothing, whatever the client holds.
  if (bytes == 0) return onRelease([] {});
  const std::size_t mine = heldBy(client);
  const std::size_t leftByOthers = capacity_ - (held_ - mine);
  // With a capacity of 1600 and 800 held by others, a client may reach 200: holding 100, it gets
  // 100 more but not 101.
  if (mine + bytes > leftByOthers / 4) return nullptr;
  held_ += bytes;
  byClient_[client] += bytes;
  return onRelease([this, client, bytes] {
    held_ -= bytes;
    auto it = byClient_.find(client);
    if ((it->second -= bytes) == 0) byClient_.erase(it);
  });
}

std::size_t BodyAllowance::heldBy(const std::string& client) const {
  auto it = byClient_.find(client);
  return it == byClient_.end() ? 0 : it->second;
}

}  // namespace vendrika::server
