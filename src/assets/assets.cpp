/*
 * Turns a request target into a decompressed UI file. resolve cleans and decodes the target, then
 * tries candidate paths through find, which looks up the generated table and unpacks the matching
 * slice of the blob. Nothing is cached, so each hit decompresses again and returns its own copy of
 * the body.
 */
#include "src/assets/assets.h"

#include <brotli/decode.h>

#include <cstring>

#include "asset_index.inc"

extern "C" const unsigned char vendrika_assets_blob[];

namespace vendrika::assets {

namespace {
// `rawSize` must be the exact unpacked length, since the output buffer does not grow. A decoder
// failure or a different length gives an empty string.
std::string decompress(const unsigned char* data, size_t size, size_t rawSize) {
  std::string out(rawSize, '\0');
  size_t outSize = rawSize;
  if (BrotliDecoderDecompress(size, data, &outSize, reinterpret_cast<uint8_t*>(out.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      outSize != rawSize)
    return {};
  return out;
}

// Returns 0 to 15, or -1 for a character that is not a hex digit.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Strict decoding: a malformed escape or an encoded NUL makes the path unusable.
std::optional<std::string> decodePath(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // Two characters must follow the percent sign: "%4" has size 2, so 0 + 2 >= 2 refuses it,
    // while "%41" passes.
    if (i + 2 >= s.size()) return std::nullopt;
    int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
    if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
    // For "%2F" this gives 2 * 16 + 15 = 47, the slash.
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}
}  // namespace

std::string contentTypeFor(std::string_view path) {
  // The comparison is case-sensitive: "a.PNG", like a name without a dot, falls through to
  // application/octet-stream.
  auto dot = path.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? "" : path.substr(dot + 1);
  if (ext == "html") return "text/html; charset=utf-8";
  if (ext == "js" || ext == "mjs") return "text/javascript; charset=utf-8";
  if (ext == "css") return "text/css; charset=utf-8";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "png") return "image/png";
  if (ext == "ico") return "image/x-icon";
  if (ext == "mp3") return "audio/mpeg";
  if (ext == "xlsx") return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
  if (ext == "json" || ext == "webmanifest") return "application/json";
  if (ext == "woff2") return "font/woff2";
  if (ext == "woff") return "font/woff";
  if (ext == "ttf") return "font/ttf";
  if (ext == "txt") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

std::optional<Asset> find(std::string_view path) {
  const AssetSlot* slot = AssetIndex::find(path.data(), path.size());
  if (!slot) return std::nullopt;
  return Asset{slot->name, contentTypeFor(slot->name),
               decompress(vendrika_assets_blob + slot->offset, slot->size, slot->rawSize)};
}

std::optional<Asset> resolve(std::string_view target) {
  // The query or fragment is cut before decoding, so an encoded "%3F" stays part of the path
  // instead of starting a query.
  auto q = target.find_first_of("?#");
  auto decoded = decodePath(target.substr(0, q));
  if (!decoded) return std::nullopt;
  std::string path = *decoded;
  while (!path.empty() && path.back() == '/') path.pop_back();
  if (path.empty() || path == "/") path = "/index.html";
  if (path[0] != '/') path = "/" + path;
  // For "/stock/" the candidates are "/stock", "/stock.html" and "/stock/index.html"; the first
  // one in the table wins.
  for (const std::string& candidate : {path, path + ".html", path + "/index.html"}) {
    if (auto asset = find(candidate)) return asset;
  }
  return find("/index.html");
}

}  // namespace vendrika::assets
