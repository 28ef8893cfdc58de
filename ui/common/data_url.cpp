/*
 * Splits a data URL at its first comma into header and content, and builds one from the same
 * parts.
 */
#include "ui/common/data_url.h"

#include "ui/common/base64.h"

namespace vendrika::util {

std::optional<File> dataURLtoFile(std::string_view dataUrl, std::string name) {
  const auto comma = dataUrl.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::string_view header = dataUrl.substr(0, comma);
  const auto colon = header.find(':');
  // A missing colon passes its npos on, so one test covers both marks. From
  // "data:image/png;base64" the part between them is "image/png".
  const auto semicolon = colon == std::string_view::npos ? colon : header.find(';', colon + 1);
  if (semicolon == std::string_view::npos) return std::nullopt;
  auto bytes = decodeBase64(dataUrl.substr(comma + 1));
  if (!bytes) return std::nullopt;
  return File{std::string(header.substr(colon + 1, semicolon - colon - 1)), std::move(*bytes), std::move(name)};
}

std::string toDataURL(std::string_view mediaType, std::string_view bytes) {
  return "data:" + std::string(mediaType) + ";base64," + encodeBase64(bytes);
}

}  // namespace vendrika::util
