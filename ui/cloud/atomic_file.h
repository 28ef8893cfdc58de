#pragma once
// Files that appear whole: written under a temporary name in the same folder, flushed to disk,
// then moved into place. New files are readable by their owner only (mode 0600), because what
// the cloud layer writes (secrets, outgoing mail, uploaded pictures) is nobody else's business.
#include <filesystem>
#include <string>
#include <string_view>

namespace vendrika::cloud {

enum class Existing { Replace, Keep };

// Writes `bytes` to `file`, making its folder when missing. With Existing::Keep an existing file
// is left as it is and false is returned. Throws std::runtime_error on failure.
bool writeFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                         Existing existing = Existing::Replace);

// The whole content of a file; throws std::runtime_error when it cannot be read.
std::string readWholeFile(const std::filesystem::path& file);

}  // namespace vendrika::cloud
