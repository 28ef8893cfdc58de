/*
 * Keeps one weak reference per document to its latest parsed version, together with a fingerprint
 * of the text it came from. Reads, writes and reloads all pass through intern, which hands back
 * the held version when the fingerprint matches and otherwise parses, replaces the entry and
 * reports the change. Since the references are weak, a version lives only as long as someone
 * outside holds it, and the entries left behind are swept out as the map grows.
 */
#include "ui/cloud/document_cache.h"

#include <sodium.h>

#include <algorithm>

namespace vendrika::cloud {

namespace {
constexpr std::size_t kMinimumSweep = 1024;
// Ties the sizes written out elsewhere to the library: the 16-byte key array in the header and the
// 8 hash bytes that fill a std::uint64_t.
static_assert(crypto_shorthash_KEYBYTES == 16 && crypto_shorthash_BYTES == 8);

std::string keyOf(const std::string& collection, const std::string& id) { return collection + '/' + id; }
}  // namespace

Json parseStoredDocument(const std::string& collection, const std::string& id, std::string_view text) {
  try {
    return Json::parse(text);
  } catch (const Json::parse_error&) {
    throw StoreError("The stored document " + keyOf(collection, id) + " is damaged");
  }
}

DocumentCache::DocumentCache(DocumentChanged onChange)
    : onChange_(std::move(onChange)), sweepAt_(kMinimumSweep) {
  if (sodium_init() < 0) throw StoreError("The secure random source is unavailable");
  crypto_shorthash_keygen(fingerprintKey_.data());
}

DocumentData DocumentCache::read(const std::string& collection, const std::string& id,
                                 std::string_view text) {
  return intern(collection, id, text, false, [&] { return parseStoredDocument(collection, id, text); });
}

DocumentData DocumentCache::written(const std::string& collection, const std::string& id, Json&& fields,
                                    std::string_view text) {
  return intern(collection, id, text, true, [&] { return std::move(fields); });
}

DocumentData DocumentCache::reloaded(const std::string& collection, const std::string& id,
                                     std::string_view text) {
  return intern(collection, id, text, true, [&] { return parseStoredDocument(collection, id, text); });
}

void DocumentCache::removed(const std::string& collection, const std::string& id) {
  DocumentData before;
  if (auto it = versions_.find(keyOf(collection, id)); it != versions_.end()) {
    // Locked before the erase, which destroys the weak reference. The entry is gone by the time
    // onChange_ runs, and the change is reported even when nobody held the document.
    before = it->second.fields.lock();
    versions_.erase(it);
  }
  onChange_(collection, id, before, nullptr);
}

template <class Parse>
DocumentData DocumentCache::intern(const std::string& collection, const std::string& id,
                                   std::string_view text, bool isChange, Parse parse) {
  // Sweeping has to precede taking the reference below, as it could erase the very entry referred
  // to.
  if (versions_.size() >= sweepAt_) sweepExpired();
  const auto print = fingerprint(text);
  Version& version = versions_[keyOf(collection, id)];
  DocumentData before = version.fields.lock();
  // On a match `parse` never runs, so `written` leaves the caller's fields unmoved.
  if (before && version.fingerprint == print) return before;
  // Parsing comes before the entry is touched: if damaged text throws, the version held until now
  // stays known.
  DocumentData after = std::make_shared<const Json>(parse());
  version = {after, print};
  // A `before` that gets this far differs from the new text. Without one, a plain read stays
  // silent, while a write or reload is still reported.
  if (before || isChange) onChange_(collection, id, before, after);
  return after;
}

std::uint64_t DocumentCache::fingerprint(std::string_view text) const {
  unsigned char hash[crypto_shorthash_BYTES];
  crypto_shorthash(hash, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                   fingerprintKey_.data());
  std::uint64_t value = 0;
  for (unsigned char byte : hash) value = (value << 8) | byte;
  return value;
}

// Versions nobody holds any more are dropped now and then, so the map follows what is held.
void DocumentCache::sweepExpired() {
  std::erase_if(versions_, [](const auto& entry) { return entry.second.fields.expired(); });
  // Doubling spreads the cost of sweeps: with 3000 entries left the next comes at 6000, with 100
  // left at 1024.
  sweepAt_ = std::max(kMinimumSweep, versions_.size() * 2);
}

}  // namespace vendrika::cloud
