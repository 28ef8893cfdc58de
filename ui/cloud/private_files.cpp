/*
 * Creates a folder or file that only its owner can open, then sets the mode again so that one that
 * already existed ends up just as closed.
 */
#include "ui/cloud/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vendrika::cloud {

namespace fs = std::filesystem;

void makePrivateFolder(const fs::path& dir) {
  std::error_code ec;
  if (!fs::exists(dir, ec)) {
    // Parents get the process's default mode. An error here is not checked, as mkdir then fails
    // and reports it.
    if (!dir.parent_path().empty()) fs::create_directories(dir.parent_path(), ec);
    // Made private from the start: no moment in which others may look in.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
      throw std::runtime_error("The data folder " + dir.string() + " cannot be made: " + std::strerror(errno));
  }
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (ec) throw std::runtime_error("The data folder " + dir.string() + " cannot be made private: " + ec.message());
}

void makePrivateFile(const fs::path& file) {
  // Without O_TRUNC an existing file keeps its contents.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("The file " + file.string() + " cannot be made: " + std::strerror(errno));
  // open applies its mode only to a file it creates.
  const bool restricted = ::fchmod(fd, 0600) == 0;
  ::close(fd);
  if (!restricted) throw std::runtime_error("The file " + file.string() + " cannot be made private");
}

}  // namespace vendrika::cloud
