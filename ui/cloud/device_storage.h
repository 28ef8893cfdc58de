#pragma once
// Each device's own key-value storage: device settings per store, the preferred store, the
// signed-in account's refresh token. A device is known by the long random id of its cookie;
// since that id works like a password, the store keeps only its hash.
//
// Secrets (the refresh token) are stored sealed: encrypted with a key derived from the device
// id itself, which the store never holds, so reading the database does not give them away and
// every server process sharing the database can still open them for the device that asks.
#include "ui/cloud/document_store.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vendrika::cloud {

class DeviceStorage {
 public:
  explicit DeviceStorage(DocumentStore& store) : store_(store) {}

  // nullopt when the device holds nothing under the key. Throw StoreError as the store does.
  std::optional<Json> get(const std::string& deviceId, const std::string& key);
  void set(const std::string& deviceId, const std::string& key, const Json& value);
  void remove(const std::string& deviceId, const std::string& key);
  // Follows what the device holds under the key: `onChange` gets it at once and after every
  // change (nullopt while nothing is held), on the event thread, until the subscription ends.
  // Every page of the device that listens sees a write made by any of them.
  Subscription listen(const std::string& deviceId, const std::string& key,
                      std::function<void(const std::optional<Json>&)> onChange, ErrorCallback onError = {});
  // The device's keys in text order.
  std::vector<std::string> keys(const std::string& deviceId);

  // A secret stored sealed under `key`. getSealed answers nullopt when the key holds nothing,
  // or nothing this device's id opens.
  void setSealed(const std::string& deviceId, const std::string& key, const std::string& secret);
  std::optional<std::string> getSealed(const std::string& deviceId, const std::string& key);

 private:
  DocumentStore& store_;
};

}  // namespace vendrika::cloud
