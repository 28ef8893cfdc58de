/*
 * Exercises file storage end to end: a data URL goes in through upload, and the bytes come back by
 * calling the routed GET handler directly, with no server or socket. The fixture joins an
 * in-memory SQLite store for the records, a temporary directory for the bytes, and a router that
 * the storage mounts its routes on. Uploads return a "/files/" address that download resolves, so
 * a test must upload before it can fetch or remove.
 */
#include "ui/cloud/file_storage.h"

#include "ui/cloud/crypto.h"
#include "ui/cloud/store_factory.h"
#include "ui/common/base64.h"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <filesystem>

namespace vendrika::cloud {
namespace {

namespace fs = std::filesystem;

// "data:image/png;base64,..." of the bytes.
std::string dataUrl(const std::string& type, const std::string& bytes) {
  return "data:" + type + ";base64," + util::encodeBase64(bytes);
}

class FileStorageTest : public ::testing::Test {
 protected:
  // The random directory name keeps runs apart, the clock is fixed, and the last argument caps a
  // file at 1024 bytes. The directory is not created here, which BadPathsAndDataAreRefused relies
  // on.
  FileStorageTest()
      : dir(fs::temp_directory_path() / ("vendrika-files-" + randomToken(6))),
        store(openDocumentStore("sqlite::memory:", {}, io)),
        files(*store, dir, [] { return int64_t{1'700'000'000'000}; }, 1024) {
    files.mountRoutes(router);
  }
  // remove_all accepts a directory that was never created, so tests whose uploads all fail still
  // tear down quietly.
  ~FileStorageTest() override { fs::remove_all(dir); }

  // A path with no route and a handler that finds no file both end as 404, so a 404 alone doesn't
  // tell which one refused.
  http::HttpResponse download(const std::string& url) {
    http::HttpRequest request{"GET", url, {}, {}, "", "127.0.0.1"};
    const http::HttpHandler* handler = router.find("GET", url);
    return handler ? (*handler)(request) : http::HttpResponse::text(404, "no route");
  }
  // Names are compared case-sensitively and the first match wins; a missing header reads as an
  // empty string.
  static std::string header(const http::HttpResponse& response, const std::string& name) {
    for (const auto& [key, value] : response.headers)
      if (key == name) return value;
    return "";
  }

  // Declaration order matters: store is built from io, and files from store and dir, so each must
  // come after what it uses.
  boost::asio::io_context io;
  fs::path dir;
  std::unique_ptr<DocumentStore> store;
  FileStorage files;
  http::HttpRouter router;
};

TEST_F(FileStorageTest, UploadedPictureIsServedAtItsDownloadAddress) {
  // The explicit length of 16 keeps the two NUL bytes, where a plain C string would stop, so the
  // body check covers binary data.
  std::string png("\x89PNG\r\n\x1a\n\0\0binary", 16);
  std::string url = files.upload("store_items/abc.png", dataUrl("image/png", png));
  EXPECT_EQ(url.rfind("/files/", 0), 0u);
  // "/files/" is 7 characters, and 32 bytes in unpadded base64 take 43 (256 bits at 6 per
  // character, rounded up).
  EXPECT_GE(url.size(), 7u + 43u);  // 32 random bytes
  EXPECT_EQ(files.downloadUrl("store_items/abc.png"), url);
  EXPECT_TRUE(fs::exists(dir / "store_items" / "abc.png"));

  auto response = download(url);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.contentType, "image/png");
  EXPECT_EQ(response.body, png);
  EXPECT_EQ(header(response, "X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(header(response, "Content-Disposition"), "inline");

  EXPECT_EQ(download("/files/unknownTokenXYZ").status, 404);
  EXPECT_EQ(download("/files/../store_items/abc.png").status, 404);
}

TEST_F(FileStorageTest, ReplacingAFileGivesItANewAddress) {
  std::string first = files.upload("logos/s1.png", dataUrl("image/png", "one"));
  // The type comes from the data URL and not the file name, so a .png path is later served as
  // image/jpeg.
  std::string second = files.upload("logos/s1.png", dataUrl("image/jpeg", "two"));
  EXPECT_NE(first, second);
  EXPECT_EQ(download(first).status, 404);
  EXPECT_EQ(download(second).body, "two");
  EXPECT_EQ(download(second).contentType, "image/jpeg");
}

TEST_F(FileStorageTest, ActiveContentDownloadsAsAnAttachmentInASandbox) {
  std::string url = files.upload("receipts/r.html", dataUrl("text/html", "<script>alert(1)</script>"));
  auto response = download(url);
  EXPECT_EQ(header(response, "Content-Disposition"), "attachment");
  EXPECT_NE(header(response, "Content-Security-Policy").find("sandbox"), std::string::npos);

  // The type carries a line break that could start a new response header. The upload is still
  // accepted, but is served under a neutral type.
  std::string odd = files.upload("receipts/r.bin", "data:text/html\r\nX-Evil: 1;base64,aGk=");
  EXPECT_EQ(download(odd).contentType, "application/octet-stream");
}

TEST_F(FileStorageTest, BadPathsAndDataAreRefused) {
  std::string ok = dataUrl("image/png", "x");
  for (const std::string& path : std::vector<std::string>{"", "/etc/passwd", "../x.png", "a/../../x.png", "a/./b.png", "a//b.png", "a/",
                           "a b.png", "a\\b.png", "a%2e%2e/b", "ñ.png", std::string(513, 'a')}) {
    EXPECT_FALSE(isValidStoragePath(path)) << path;
    EXPECT_THROW(files.upload(path, ok), FileStorageError) << path;
  }
  EXPECT_TRUE(isValidStoragePath("store_items/Ab-1_2.v3.png"));
  EXPECT_THROW(files.upload("a.png", "not a data url"), FileStorageError);
  EXPECT_THROW(files.upload("a.png", "data:image/png;base64,***"), FileStorageError);
  // Neither construction nor a refused upload leaves even the root directory behind.
  EXPECT_FALSE(fs::exists(dir));
}

TEST_F(FileStorageTest, FilesOverTheSizeLimitAreRefused) {
  // The limit is inclusive and counts decoded bytes: 1024 bytes pass although their base64 text is
  // 1368 characters long.
  EXPECT_NO_THROW(files.upload("a.png", dataUrl("image/png", std::string(1024, 'x'))));
  EXPECT_THROW(files.upload("b.png", dataUrl("image/png", std::string(1025, 'x'))), FileStorageError);
  // 100,000 base64 characters decode to 75,000 bytes, far past the limit.
  EXPECT_THROW(files.upload("c.png", "data:image/png;base64," + std::string(100'000, 'A')), FileStorageError);
  EXPECT_THROW(files.downloadUrl("b.png"), FileStorageError);
}

TEST_F(FileStorageTest, DeleteByAddressOrByPath) {
  std::string byUrl = files.upload("store_items/one.png", dataUrl("image/png", "1"));
  std::string byPath = files.upload("store_items/two.png", dataUrl("image/png", "2"));
  std::string bySiteUrl = files.upload("store_items/three.png", dataUrl("image/png", "3"));

  files.remove(byUrl);
  files.remove("store_items/two.png");
  // A full site URL works as well as the bare address.
  files.remove("https://pos.example.ke" + bySiteUrl);
  for (const auto& url : {byUrl, byPath, bySiteUrl}) EXPECT_EQ(download(url).status, 404);
  EXPECT_FALSE(fs::exists(dir / "store_items" / "one.png"));
  EXPECT_FALSE(fs::exists(dir / "store_items" / "two.png"));
  EXPECT_THROW(files.downloadUrl("store_items/one.png"), FileStorageError);

  // Removing is not idempotent: a second removal throws, as does a path that was never stored.
  EXPECT_THROW(files.remove(byUrl), FileStorageError);
  EXPECT_THROW(files.remove("store_items/never.png"), FileStorageError);
  EXPECT_THROW(files.remove("../../etc/passwd"), FileStorageError);
}

}  // namespace
}  // namespace vendrika::cloud
