#pragma once
// Files carried as data URLs ("data:image/png;base64,...") between the page and the program.
#include <optional>
#include <string>
#include <string_view>

namespace vendrika::util {

struct File {
  std::string mediaType;  // "image/png"
  std::string bytes;      // the decoded content, binary
  std::string name;
};

// The file in a Base64 data URL: the media type between ":" and ";" of the header and the
// content after the first ",". Nothing when the URL has no such header or the content is not
// Base64.
std::optional<File> dataURLtoFile(std::string_view dataUrl, std::string name);

// The Base64 data URL of content of the given media type: what the file store takes to upload.
std::string toDataURL(std::string_view mediaType, std::string_view bytes);

}  // namespace vendrika::util
