/*
 * Writes files so that readers see either no new file or a complete one, and reads files whole.
 * writeFileAtomically() fills a temporary file through writeAll(), then renames or links it to the
 * final name. Failures go through fileError(), which reads errno, so each path saves errno before
 * cleaning up and restores it before throwing.
 */
#include "ui/cloud/atomic_file.h"

#include "ui/cloud/crypto.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vendrika::cloud {

namespace {

std::runtime_error fileError(const std::filesystem::path& file, const char* what) {
  return std::runtime_error(std::string("The file ") + file.string() + " " + what + ": " +
                            std::strerror(errno));
}

// write() may take only part of the bytes, so the loop goes on from where it stopped. The fsync
// comes last, so the content is flushed before the file gets its final name.
bool writeAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return ::fsync(fd) == 0;
}

}  // namespace

bool writeFileAtomically(const std::filesystem::path& file, std::string_view bytes, Existing existing) {
  std::error_code ec;
  // The error code is ignored: if the folder is still missing, the open below fails and reports
  // it.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  // The same folder means the same file system, which rename() and link() require. The random part
  // keeps concurrent writers of one file apart.
  std::filesystem::path temp = file.parent_path() / ("." + file.filename().string() + "." + randomToken(9) + ".tmp");
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw fileError(file, "cannot be created");
  bool written = writeAll(fd, bytes);
  int writeErrno = errno;
  ::close(fd);
  if (!written) {
    ::unlink(temp.c_str());
    errno = writeErrno;
    throw fileError(file, "cannot be written");
  }
  // link() refuses to replace, which is what keeps the first of two concurrent writers.
  bool placed = existing == Existing::Replace ? ::rename(temp.c_str(), file.c_str()) == 0
                                              : ::link(temp.c_str(), file.c_str()) == 0;
  int placeErrno = errno;
  // link() leaves the temporary name beside the new one, so Keep removes it even on success; a
  // successful rename() has already consumed it.
  if (existing == Existing::Keep || !placed) ::unlink(temp.c_str());
  if (!placed && existing == Existing::Keep && placeErrno == EEXIST) return false;
  if (!placed) {
    errno = placeErrno;
    throw fileError(file, "cannot be written");
  }
  return true;
}

std::string readWholeFile(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw fileError(file, "cannot be read");
  std::string out;
  char buffer[64 * 1024];
  // Reads until read() returns 0, so the size need not be known beforehand and an empty file gives
  // an empty string.
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int readErrno = errno;
      ::close(fd);
      errno = readErrno;
      throw fileError(file, "cannot be read");
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

}  // namespace vendrika::cloud
