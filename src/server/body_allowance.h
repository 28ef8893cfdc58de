#pragma once
// Room for the request bodies a server is receiving at once, shared between its clients. One
// client holds at most a quarter of what the other clients leave: however many slow bodies one
// client starts, most of the room stays for others, and each further address holds less.
#include <cstddef>
#include <map>
#include <memory>
#include <string>

namespace vendrika::server {

class BodyAllowance {
 public:
  explicit BodyAllowance(std::size_t bytes) : capacity_(bytes) {}
  BodyAllowance(const BodyAllowance&) = delete;
  BodyAllowance& operator=(const BodyAllowance&) = delete;

  // Room for a body of `bytes` from `client`, held until the last copy of the handle goes; null
  // when the client already holds its part. The allowance must outlive its handles.
  std::shared_ptr<void> take(const std::string& client, std::size_t bytes);

  std::size_t held() const { return held_; }
  std::size_t heldBy(const std::string& client) const;

 private:
  std::size_t capacity_;
  std::size_t held_ = 0;
  std::map<std::string, std::size_t> byClient_;
};

}  // namespace vendrika::server
