#pragma once
// The UI's files, built into the program Brotli-compressed and found through a perfect hash.
#include <optional>
#include <string>
#include <string_view>

namespace vendrika::assets {

struct Asset {
  std::string path;         // the table path that matched, e.g. "/index.html"
  std::string contentType;
  std::string body;         // decompressed
};

// Exact lookup of a table path ("/index.html"); nullopt when absent.
std::optional<Asset> find(std::string_view path);

// The file served for a request path: query dropped, percent-decoded, trailing "/" dropped,
// the empty path meaning "index.html"; then the path, path + ".html", path + "/index.html",
// and finally the entry document. nullopt only for a path that cannot be decoded.
std::optional<Asset> resolve(std::string_view requestTarget);

// Content type by file extension.
std::string contentTypeFor(std::string_view path);

}  // namespace vendrika::assets
