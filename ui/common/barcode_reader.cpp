/*
 * Turns an encoded picture into the text of a barcode: the bytes become grey pixels, which ZXing
 * then searches. A data URL is unpacked to bytes first, and a failed step gives nullopt.
 */
#include "ui/common/barcode_reader.h"

#include "ui/common/data_url.h"
#include "ui/common/image_pixels.h"

// This ZXing release answers texts as UTF-8 only when asked to.
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

namespace vendrika::util {

std::optional<std::string> decodeBarcodeFromImageBytes(std::string_view bytes) {
  const auto image = decodeGreyImage(bytes);
  if (!image) return std::nullopt;
  // The view only points at the pixels, so the image must stay alive until ReadBarcode returns.
  const ZXing::ImageView view(image->pixels.data(), image->width, image->height, ZXing::ImageFormat::Lum);
  const ZXing::Result result = ZXing::ReadBarcode(view);
  if (!result.isValid()) return std::nullopt;
  return result.text();
}

std::optional<std::string> decodeQRCodeFromDataURL(std::string_view dataUrl) {
  const auto file = dataURLtoFile(dataUrl, "");
  if (!file) return std::nullopt;
  return decodeBarcodeFromImageBytes(file->bytes);
}

}  // namespace vendrika::util
