/*
 * Maps each pair of device id and key to one document in a single collection, so reading, writing,
 * removing and listening all address the document directly by a computed id. Only listing the keys
 * needs a query, over the device hash kept in each document. The sealed calls are a layer over
 * plain get and set: they encrypt with a key recomputed from the device id on each call, and store
 * the result as base64url text in a small JSON object.
 */
#include "ui/cloud/device_storage.h"

#include "ui/cloud/crypto.h"

#include <sodium.h>

#include <algorithm>
#include <array>

namespace vendrika::cloud {

namespace {
// One document per device and key: {"device": hash of the device id, "key", "value"}.
constexpr const char* kCollection = "deviceStorage";

std::string deviceHash(const std::string& deviceId) { return sha256Hex(deviceId); }

// The device hash has a fixed length of 64 hex characters, so two different pairs never join into
// the same text. The same pair gives the same id each time, which makes a second set land on the
// first one's document.
std::string documentId(const std::string& deviceId, const std::string& key) {
  return sha256Hex(deviceHash(deviceId) + '/' + key);
}

// A keyed BLAKE2b of the device id: nothing stored (the id's SHA-256 included) leads to it.
std::array<unsigned char, crypto_secretbox_KEYBYTES> sealKey(const std::string& deviceId) {
  // Serves as the BLAKE2b key, whose length must be 16 to 64 bytes; this text has 32. Changing it
  // changes the sealing key, and values sealed before would no longer open.
  static constexpr std::string_view kPurpose = "vendrika device storage seal key";
  std::array<unsigned char, crypto_secretbox_KEYBYTES> key{};
  crypto_generichash(key.data(), key.size(), reinterpret_cast<const unsigned char*>(deviceId.data()),
                     deviceId.size(), reinterpret_cast<const unsigned char*>(kPurpose.data()), kPurpose.size());
  return key;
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

Subscription DeviceStorage::listen(const std::string& deviceId, const std::string& key,
                                  std::function<void(const std::optional<Json>&)> onChange, ErrorCallback onError) {
  return store_.listenDocument(
      kCollection, documentId(deviceId, key),
      [onChange = std::move(onChange)](const Document& document) {
        onChange(document.exists ? std::optional<Json>(field(document.data(), "value")) : std::nullopt);
      },
      std::move(onError));
}

std::vector<std::string> DeviceStorage::keys(const std::string& deviceId) {
  std::vector<std::string> keys;
  // The document id is a hash and cannot be turned back into a key, which is why set also stores
  // the key as a field.
  for (const auto& document : store_.query(Query(kCollection).where("device", "==", deviceHash(deviceId))))
    keys.push_back(text(document.data(), "key"));
  // The query asks for no order, so the text order is made here.
  std::sort(keys.begin(), keys.end());
  return keys;
}

void DeviceStorage::setSealed(const std::string& deviceId, const std::string& key, const std::string& secret) {
  initCrypto();
  const auto sealingKey = sealKey(deviceId);
  // The box is laid out as nonce (24 bytes), MAC (16), then ciphertext as long as the secret: a
  // secret of 10 bytes makes a box of 50.
  std::string box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + secret.size(), '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(box.data());
  // All secrets of a device share one sealing key, so each sealing needs a fresh nonce; a repeated
  // one would reveal how two secrets relate.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(secret.data()),
                        secret.size(), nonce, sealingKey.data());
  set(deviceId, key, Json{{"sealed", base64UrlEncode(box)}});
}

std::optional<std::string> DeviceStorage::getSealed(const std::string& deviceId, const std::string& key) {
  const auto value = get(deviceId, key);
  if (!value) return std::nullopt;
  const auto box = base64UrlDecode(text(*value, "sealed"));
  // Must come before the subtractions below, which would wrap around on a shorter box. Exactly 40
  // bytes is valid and holds an empty secret.
  if (!box || box->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;
  const auto sealingKey = sealKey(deviceId);
  const auto* nonce = reinterpret_cast<const unsigned char*>(box->data());
  const std::size_t sealedSize = box->size() - crypto_secretbox_NONCEBYTES;
  std::string secret(sealedSize - crypto_secretbox_MACBYTES, '\0');
  // The MAC is checked before anything is decrypted, so a box altered in storage or sealed under
  // another device id ends as nullopt instead of garbage.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(secret.data()), nonce + crypto_secretbox_NONCEBYTES,
                                 sealedSize, nonce, sealingKey.data()) != 0)
    return std::nullopt;
  return secret;
}

}  // namespace vendrika::cloud
