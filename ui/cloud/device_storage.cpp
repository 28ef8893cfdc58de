#include "ui/cloud/device_storage.h"

#include "ui/cloud/crypto.h"

#include <algorithm>

namespace vendrika::cloud {

namespace {
// One document per device and key: {"device": hash of the device id, "key", "value"}.
constexpr const char* kCollection = "deviceStorage";

std::string deviceHash(const std::string& deviceId) { return sha256Hex(deviceId); }

std::string documentId(const std::string& deviceId, const std::string& key) {
  return sha256Hex(deviceHash(deviceId) + '/' + key);
}
}  // namespace

std::optional<Json> DeviceStorage::get(const std::string& deviceId, const std::string& key) {
  Document document = store_.get(kCollection, documentId(deviceId, key));
  if (!document.exists) return std::nullopt;
  return field(document.data(), "value");
}

void DeviceStorage::set(const std::string& deviceId, const std::string& key, const Json& value) {
  store_.set(kCollection, documentId(deviceId, key),
             {{"device", deviceHash(deviceId)}, {"key", key}, {"value", value}});
}

void DeviceStorage::remove(const std::string& deviceId, const std::string& key) {
  store_.remove(kCollection, documentId(deviceId, key));
}

std::vector<std::string> DeviceStorage::keys(const std::string& deviceId) {
  std::vector<std::string> keys;
  for (const auto& document : store_.query(Query(kCollection).where("device", "==", deviceHash(deviceId))))
    keys.push_back(text(document.data(), "key"));
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace vendrika::cloud
