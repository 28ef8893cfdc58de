/*
 * Keeps file bytes on disk under a storage path and a record of each file in the document store,
 * whose id is the token in the download address. An upload writes the bytes first, then replaces
 * the path's records with one under a new token. Downloads go the other way: the route takes the
 * token from the address, the record gives the path and content type, and the disk gives the
 * bytes. Deleting accepts either an address or a path and ends at the same records.
 */
#include "ui/cloud/file_storage.h"

#include "ui/cloud/atomic_file.h"
#include "ui/cloud/crypto.h"
#include "ui/common/data_url.h"

#include <algorithm>

namespace vendrika::cloud {

namespace {

constexpr const char* kFiles = "storageFiles";
constexpr std::size_t kMaxPathLength = 512;

FileStorageError tooLarge(std::size_t maxBytes) {
  return FileStorageError("The file is larger than the limit of " + std::to_string(maxBytes / (1024 * 1024)) + " MiB.");
}

FileStorageError notFound(const std::string& what) {
  return FileStorageError("Object '" + what + "' does not exist.");
}

bool isTokenChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || std::string_view("!#$&^_.+-").find(c) != std::string_view::npos;
}

// "type/subtype" of token characters; anything else is served as plain bytes, since the type
// goes into a response header.
std::string safeContentType(const std::string& type) {
  auto slash = type.find('/');
  // The slash is not a token character, so a second one fails the type, as does a parameter:
  // "text/html; charset=utf-8" stops at the semicolon and is stored as application/octet-stream.
  bool ok = slash != std::string::npos && slash > 0 && slash + 1 < type.size() &&
            std::all_of(type.begin(), type.begin() + slash, isTokenChar) &&
            std::all_of(type.begin() + slash + 1, type.end(), isTokenChar);
  return ok ? type : "application/octet-stream";
}

// Pictures the page shows inline; everything else downloads as an attachment, so a stored HTML
// or SVG file never runs as a page of this site.
bool showsInline(const std::string& contentType) {
  static const std::string_view kInline[] = {"image/png", "image/jpeg", "image/gif", "image/webp", "image/bmp", "image/avif"};
  return std::find(std::begin(kInline), std::end(kInline), contentType) != std::end(kInline);
}

// The token of a download address, or empty when `text` is not one.
std::string tokenOf(const std::string& text) {
  std::string_view rest = text;
  if (rest.rfind("http://", 0) == 0 || rest.rfind("https://", 0) == 0) {
    // The search starts past the "//" of the scheme, so it finds the slash that begins the path
    // and drops the site name before it.
    auto pathStart = rest.find('/', rest.find("//") + 2);
    if (pathStart == std::string_view::npos) return "";
    rest = rest.substr(pathStart);
  }
  if (rest.rfind(kDownloadPrefix, 0) != 0) return "";
  rest = rest.substr(kDownloadPrefix.size());
  return isBase64UrlText(rest) ? std::string(rest) : "";
}

}  // namespace

bool isValidStoragePath(std::string_view path) {
  if (path.empty() || path.size() > kMaxPathLength) return false;
  bool allowed = std::all_of(path.begin(), path.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '/' || c == '-';
  });
  if (!allowed) return false;
  std::size_t start = 0;
  for (;;) {
    auto end = path.find('/', start);
    auto segment = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // An empty segment covers a leading, doubled or trailing slash: in "a//b" the second segment
    // starts at 2 and ends at 2. Refusing a leading slash matters because joining an absolute path
    // to the folder would replace the folder, and ".." would climb out of it.
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

FileStorage::FileStorage(DocumentStore& store, std::filesystem::path dir, Clock clock, std::size_t maxBytes)
    : store_(store), dir_(std::move(dir)), clock_(std::move(clock)), maxBytes_(maxBytes) {}

std::vector<Document> FileStorage::recordsOf(const std::string& path) {
  return store_.query(Query(kFiles).where("path", "==", path));
}

void FileStorage::removeRecords(const std::vector<Document>& records) {
  for (const auto& record : records) store_.remove(kFiles, record.id);
}

std::string FileStorage::upload(const std::string& path, const std::string& dataUrl) {
  if (!isValidStoragePath(path)) throw FileStorageError("Invalid file path: " + path);
  // A data URL is a third longer than its content; a far longer one need not be decoded.
  if (dataUrl.size() > maxBytes_ / 3 * 4 + 1024) throw tooLarge(maxBytes_);
  auto file = util::dataURLtoFile(dataUrl, path);
  if (!file) throw FileStorageError("The file is not a valid data URL.");
  // The length test before decoding is loose: for the default limit of 10485760 bytes it passes up
  // to 3495253 * 4 + 1024 = 13982036 characters. The exact limit is therefore tested on the
  // decoded bytes.
  if (file->bytes.size() > maxBytes_) throw tooLarge(maxBytes_);
  std::string contentType = safeContentType(file->mediaType);
  try {
    // Written before the records change, so a failed write throws while the old records and their
    // address are still in place.
    writeFileAtomically(dir_ / path, file->bytes);
  } catch (const std::runtime_error& e) {
    throw FileStorageError(std::string("The file could not be stored: ") + e.what());
  }
  // Dropping the path's earlier records makes their tokens unknown to open, and leaves the new
  // record as the one downloadUrl finds.
  removeRecords(recordsOf(path));
  std::string token = randomToken();
  // The token serves as the document id, so open reaches the record by a direct get, without a
  // query.
  store_.set(kFiles, token,
             Json{{"path", path}, {"contentType", contentType}, {"size", file->bytes.size()}, {"uploadedAt", clock_()}});
  return std::string(kDownloadPrefix) + token;
}

std::string FileStorage::downloadUrl(const std::string& path) {
  auto records = isValidStoragePath(path) ? recordsOf(path) : std::vector<Document>{};
  if (records.empty()) throw notFound(path);
  return std::string(kDownloadPrefix) + records.front().id;
}

void FileStorage::remove(const std::string& urlOrPath) {
  std::vector<Document> records;
  if (std::string token = tokenOf(urlOrPath); !token.empty()) {
    // A token leads to its path and from there to the path's records, so that no other address is
    // left pointing at the deleted bytes.
    Document record = store_.get(kFiles, token);
    if (record.exists) records = recordsOf(text(record.data(), "path"));
  } else if (isValidStoragePath(urlOrPath)) {
    records = recordsOf(urlOrPath);
  }
  if (records.empty()) throw notFound(urlOrPath);
  std::error_code ignored;  // a file already gone from the disk is what was asked for
  std::filesystem::remove(dir_ / text(records.front().data(), "path"), ignored);
  removeRecords(records);
}

std::optional<StoredFile> FileStorage::open(const std::string& token) {
  if (!isBase64UrlText(token)) return std::nullopt;
  Document record = store_.get(kFiles, token);
  // Reading the field before testing exists is harmless, because a document without fields reads
  // as an empty object. The path is then validated again before it is joined to the folder.
  std::string path = text(record.data(), "path");
  if (!record.exists || !isValidStoragePath(path)) return std::nullopt;
  try {
    return StoredFile{text(record.data(), "contentType"), readWholeFile(dir_ / path)};
  } catch (const std::runtime_error&) {
    // A record whose bytes cannot be read answers like an unknown token, which the route turns
    // into a 404.
    return std::nullopt;
  }
}

void FileStorage::mountRoutes(http::HttpRouter& router) {
  // The handler captures this object, so it must outlive the router's use of the route.
  router.addPrefix("GET", std::string(kDownloadPrefix), [this](const http::HttpRequest& request) {
    auto file = open(request.path.substr(kDownloadPrefix.size()));
    if (!file) return http::HttpResponse::text(404, "Not found");
    http::HttpResponse response{200, file->contentType, std::move(file->bytes), {}};
    // The address changes whenever the content does, so a copy may be kept for good.
    response.headers = {{"Cache-Control", "private, max-age=31536000, immutable"},
                        {"X-Content-Type-Options", "nosniff"},
                        {"Content-Security-Policy", "default-src 'none'; sandbox"},
                        {"Content-Disposition", showsInline(file->contentType) ? "inline" : "attachment"}};
    return response;
  });
}

}  // namespace vendrika::cloud
