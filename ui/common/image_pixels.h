#pragma once
// Pictures decoded into grey pixels, for reading barcodes from them.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vendrika::util {

struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // one byte per pixel, rows top to bottom
};

// Decodes a PNG or JPEG picture; transparent parts count as white. Nothing for other formats,
// broken pictures, or pictures too large to decode safely.
std::optional<GreyImage> decodeGreyImage(std::string_view bytes);

}  // namespace vendrika::util
