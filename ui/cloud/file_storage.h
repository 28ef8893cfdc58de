#pragma once
// Stored files (item pictures, receipts, logos, profile photos), in the role of cloud storage.
// The bytes live under the data folder at their storage path ("store_items/abc.png"); each file
// has one unguessable download address "/files/<token>", recorded with its content type in the
// document store (collection "storageFiles", one document per file, its id the token).
// Replacing a file gives it a new address, so pictures cached under the old one are not stale.
#include "src/http/http_types.h"
#include "ui/cloud/document_store.h"
#include "ui/cloud/wall_clock.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vendrika::cloud {

class FileStorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr std::size_t kMaxStoredFileBytes = 10 * 1024 * 1024;
inline constexpr std::string_view kDownloadPrefix = "/files/";

// Relative, made of [A-Za-z0-9_./-], no empty, "." or ".." segment, at most 512 characters.
bool isValidStoragePath(std::string_view path);

struct StoredFile {
  std::string contentType;
  std::string bytes;
};

class FileStorage {
 public:
  FileStorage(DocumentStore& store, std::filesystem::path dir, Clock clock,
              std::size_t maxBytes = kMaxStoredFileBytes);

  // Stores the content of a Base64 data URL under `path`, its content type taken from the URL,
  // and returns the download address. Throws FileStorageError for a bad path, a bad data URL, a
  // file over the size limit, or a disk failure.
  std::string upload(const std::string& path, const std::string& dataUrl);
  // Throws FileStorageError when nothing is stored under `path`.
  std::string downloadUrl(const std::string& path);
  // Deletes by download address ("/files/<token>", also with the site in front) or by storage
  // path. Throws FileStorageError when there is no such file.
  void remove(const std::string& urlOrPath);
  // The file behind a download token; nullopt for an unknown token.
  std::optional<StoredFile> open(const std::string& token);

  // GET /files/<token>: the bytes with their content type.
  void mountRoutes(http::HttpRouter& router);

 private:
  std::vector<Document> recordsOf(const std::string& path);
  void removeRecords(const std::vector<Document>& records);

  DocumentStore& store_;
  std::filesystem::path dir_;
  Clock clock_;
  std::size_t maxBytes_;
};

}  // namespace vendrika::cloud
